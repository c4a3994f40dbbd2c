#!/bin/sh
# Builds the suite with AddressSanitizer and UndefinedBehaviorSanitizer into build/
# and runs every test (unit tests and the black-box tests of the real programs).
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=address
cmake --build build -j2
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd build
ctest --output-on-failure -j2 --timeout 900
