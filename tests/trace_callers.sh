#!/bin/bash
# usage: trace_callers.sh
# Checks that each step's picture draws a caller as its callee has left it:
# set stores 7, then 8, into main's x through a pointer.
set -u
dir=$(dirname "$0")
. "$dir/report.sh"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if ! "$dir/../trace/trace" --svg "$out" "$dir/programs/outparam.c" >/dev/null
then
    fail "the tracer failed on outparam.c"
    exit $failed
fi
for step_value in 2.1:7 2.2:8 2.3:8; do
    step=${step_value%:*} want=${step_value#*:}
    # main's frame comes first: the text after the name x is its value.
    got=$(grep -o '<text[^>]*>[^<]*</text>' "$out/$step.svg" |
        sed 's/<[^>]*>//g' | awk 'seen { print; exit } $0 == "x" { seen = 1 }')
    if [ "$got" = "$want" ]; then
        pass "step $step draws main's x as $want"
    else
        fail "step $step draws main's x as '$got', not $want"
    fi
done
exit $failed
