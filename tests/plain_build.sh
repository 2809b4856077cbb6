#!/bin/bash
# usage: plain_build.sh SOURCE_DIR
# Builds the tree at SOURCE_DIR as a packager does, with no preset and no
# option, where GoogleTest cannot be found, and checks that both programs
# build and exit 0 and that no compile or link line carries a warning flag:
# which warnings to see is the developers' choice, made in the presets.
set -u
. "$(dirname "$0")/report.sh"
src=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

if ! log=$(without_googletest bash -c \
        'cmake -S "$1" -B "$2" && cmake --build "$2" -v' bash "$src" "$out/build" 2>&1); then
    fail "the plain build fails:"
    printf '%s\n' "$log" | tail -n 20
    exit 1
fi
# Any -W but the linker's -Wl, is a warning flag.
flags=$(grep -oE -- '(^| )-W([^l ]|l[^, ])[^ ]*' <<<"$log" | sort -u)
expect "no warning flag in the plain build" test -z "$flags"
[ -z "$flags" ] || printf '%s\n' "$flags"
for program in storestep tablewalk; do
    expect "$program built plainly exits 0" "$out/build/$program"
done
exit $failed
