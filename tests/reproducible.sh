#!/bin/bash
# usage: reproducible.sh PRESET PROGRAM...
# Builds PRESET's programs from two copies of the tree in different places
# and checks that each PROGRAM comes out byte for byte the same.
set -u
dir=$(dirname "$0")
. "$dir/report.sh"
preset=$1
shift
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT

for copy in a "a path of another length"; do
    copy_tree "$top/$copy"
    (cd "$top/$copy" &&
        cmake --preset "$preset" -D BUILD_TESTING=OFF >/dev/null &&
        cmake --build --preset "$preset" >/dev/null) ||
        { fail "$preset does not build in $top/$copy"; exit 1; }
done
for program in "$@"; do
    expect "$program the same from both places" \
        cmp "$top/a/build/$preset/$program" "$top/a path of another length/build/$preset/$program"
done
exit $failed
