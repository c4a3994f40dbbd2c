#!/bin/sh
# Release build of the whole suite into build/ (programs in build/bin/).
# Extra arguments go to cmake's configure step, e.g. -DQV_SANITIZE=address.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE= "$@"
cmake --build build -j2
