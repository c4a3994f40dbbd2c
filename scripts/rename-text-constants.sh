#!/bin/sh
# Renames text constants to the kReply/kCommand/kLog/kText convention over the whole tree.
# Usage: scripts/rename-text-constants.sh scripts/text-constant-renames.txt [DIR]; the list
# holds "old new" per line. Safe to run again: renamed constants are no longer found.
set -eu
list=$(realpath "$1")
cd "${2:-.}"
# The formatting step below takes every changed file: start from a clean tree.
git diff --quiet -- '*.cpp' '*.h' || { echo "uncommitted changes in *.cpp/*.h" >&2; exit 1; }
script=$(mktemp)
words=$(mktemp)
awk '{ printf "s/\\<%s\\>/%s/g\n", $1, $2 }' "$list" > "$script"
awk '{ print $1 }' "$list" > "$words"
git grep -lwF -f "$words" -- '*.cpp' '*.h' | xargs -r sed -i -f "$script"
rm -f "$script" "$words"
# Longer names can push a line past the column limit.
git diff --name-only -- '*.cpp' '*.h' | xargs -r clang-format -i
