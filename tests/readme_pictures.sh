#!/bin/bash
# usage: readme_pictures.sh STORESTEP TABLEWALK
# Checks that the pictures the README shows are what trace/trace draws now:
# storestep inside funkcja after ++a, and tablewalk inside foo.
set -u
dir=$(dirname "$0")
. "$dir/report.sh"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
check() {
    local name=$1 prog=$2 step=$3
    if ! "$dir/../trace/trace" --svg "$out/$name" "$prog" >/dev/null; then
        fail "the tracer failed on $prog"
    elif cmp -s "$dir/../doc/$name.svg" "$out/$name/$step.svg"; then
        pass "doc/$name.svg is the tracer's picture of step $step"
    else
        fail "doc/$name.svg is not the tracer's picture of step $step: draw it anew with
    trace/trace --svg DIR $prog && cp DIR/$step.svg doc/$name.svg"
    fi
}
check storestep "$1" 4.2
check tablewalk "$2" 6.1
grep -q '(doc/storestep.svg)' "$dir/../README.md" &&
    grep -q '(doc/tablewalk.svg)' "$dir/../README.md" ||
    fail "README.md does not show both pictures"
exit $failed
