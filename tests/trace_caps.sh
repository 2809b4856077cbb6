#!/bin/bash
# usage: trace_caps.sh
# Checks that a program that allocates more blocks than the trace shows is
# traced to its end with the first blocks shown and the rest counted.
set -u
dir=$(dirname "$0")
. "$dir/report.sh"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cat >"$out/many.c" <<'C'
#include <stdlib.h>

int main(void)
{
    for (int i = 0; i < 105; i++)
        free(malloc(1));
    return 0;
}
C
cc -g -O0 -o "$out/many" "$out/many.c" || exit 1
if ! "$dir/../trace/trace" --steps 10000 --timeout 120 "$out/many" >"$out/trace"; then
    fail "the tracer failed on a program of 105 blocks"
    exit 1
fi
shown=$(grep -c '^| `heap6#[0-9]*` |' "$out/trace")
expect "100 of the 105 blocks shown" test "$shown" -eq 100
expect "the other 5 counted" \
    grep -qx '5 more blocks were allocated; they are not shown.' "$out/trace"
expect "the last shown is the 100th" grep -q '^| `heap6#100` |' "$out/trace"
expect "the run traced to its end" \
    grep -qx 'main returned 0; exit status 0.' "$out/trace"
exit $failed
