#!/bin/sh
# Builds the suite and runs every test:
#   build/       release build (the programs in build/bin, as the run command builds them)
#   build-asan/  AddressSanitizer + UndefinedBehaviorSanitizer: every unit and black-box test
#   build-tsan/  ThreadSanitizer: the tests of the threaded code (common, Hollin, Pellar, Logmere)
#   build-fuzz/  clang with libFuzzer: a short run of every fuzz target
#   build-package/ the Debian package (scripts/package.sh, lintian), installed, removed and
#                purged in a Debian 12 root made by debootstrap (network: QV_DEBIAN_MIRROR)
# QV_TEST_QUICK=1 stops after the sanitizer run of every test.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
# dnsmasq, unshare and mount live in the system directories, which a non-login PATH may lack.
export PATH="$PATH:/usr/sbin:/sbin"

configure_and_build() {  # <dir> [--target <target>] <cmake options...>
    dir=$1
    shift
    target=""
    if [ "$1" = --target ]; then
        target="--target $2"
        shift 2
    fi
    cmake -S "$top" -B "$top/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > /dev/null
    # shellcheck disable=SC2086 # $target is empty or two words
    cmake --build "$top/$dir" -j2 $target
}

./scripts/build.sh

configure_and_build build-asan -DQV_SANITIZE=address -DQV_BUILD_BENCHMARKS=OFF
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir build-asan --output-on-failure -j2 --timeout 900

[ "${QV_TEST_QUICK:-0}" = 1 ] && exit 0

configure_and_build build-tsan -DQV_SANITIZE=thread -DQV_BUILD_BENCHMARKS=OFF
TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}" \
    ctest --test-dir build-tsan --output-on-failure -j2 --timeout 900 \
    -L '^(common_tests|hollin|hollin_tests|pellar|pellar_tests|logmere|logmere_tests)$'

CC=clang CXX=clang++ configure_and_build build-fuzz --target qv_fuzzers -DQV_BUILD_FUZZERS=ON \
    -DQV_SANITIZE=address -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCHMARKS=OFF
log=$(mktemp)
for fuzzer in build-fuzz/fuzz/*; do
    [ -x "$fuzzer" ] || continue
    name=$(basename "$fuzzer")
    echo "fuzzing $name for 20 s"
    # A target with seeds in <folder>/fuzz/corpus/<target>/ starts from a copy of them (the
    # fuzzer adds its finds to the directory it is given).
    corpus=$(mktemp -d)
    for seeds in */fuzz/corpus/"$name"; do
        if [ -d "$seeds" ]; then cp "$seeds"/* "$corpus"/; fi
    done
    if ! "$fuzzer" -max_total_time=20 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" \
        > "$log" 2>&1; then
        cat "$log"
        exit 1
    fi
    rm -rf "$corpus"
    grep -E "^stat::number_of_executed_units" "$log" || true
done
rm -f "$log"
echo "fuzz targets ran without a fault"

package=$(./scripts/package.sh | tail -n 1)
QV_PACKAGE="$package" python3 -m unittest -v dist/tests/test_package.py
