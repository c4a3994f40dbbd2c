#!/bin/sh
# Builds the Debian package quorvane-mailserver into build-package/ (programs for /usr, without
# tests or benchmarks) with CPack, then checks it with lintian where lintian is installed: an
# error fails the script, warnings are shown. Prints the package's full path last.
# Extra arguments go to cmake's configure step.
set -eu
cd "$(dirname "$0")/.."
dir=build-package
# The same objects as in build/: ccache may reuse them although the build directory differs.
export CCACHE_NOHASHDIR=true
# Debian's hardening flags (fortified functions, PIE, immediate binding).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE= \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_INSTALL_PREFIX=/usr -DQV_UNIT_DIR=/lib/systemd/system \
    -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCHMARKS=OFF \
    -DQV_BUILD_FUZZERS=OFF "$@" > /dev/null
cmake --build "$dir" -j2
(cd "$dir" && cpack -G DEB > cpack.log) || { cat "$dir/cpack.log"; exit 1; }
package=$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' "$dir/cpack.log")
if command -v lintian > /dev/null; then
    lintian --fail-on error "$package" >&2
fi
echo "$package"
