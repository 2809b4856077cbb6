#!/bin/bash
# usage: trace_callers.sh
# Checks that each step's picture draws a caller as its callee has left it:
# set stores 7, then 8, into main's x through a pointer; a caller's local
# in scope at its call, inner_call's t, whose block ends with the call; and
# under --function, main, which has no rows, drawn at each call of sort as
# it was then: sorted as the first returned, before main stores 5.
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
# main's frame comes first: the text after the local's name is its value.
check() { # DIRECTORY NAME STEP:VALUE...
    local where=$1 name=$2 step_value step want got what
    shift 2
    for step_value; do
        step=${step_value%:*} want=${step_value#*:}
        got=$(grep -o '<text[^>]*>[^<]*</text>' "$where/$step.svg" |
            sed 's/<[^>]*>//g' |
            awk -v name="$name" 'seen { print; exit } $0 == name { seen = 1 }')
        what="as ${want:-nothing, out of scope}"
        if [ "$got" = "$want" ]; then
            pass "step $step draws main's $name $what"
        else
            fail "step $step draws main's $name as '$got', not $what"
        fi
    done
}
check "$out" x 2.1:7 2.2:8 2.3:8
mkdir "$out/inner"
if ! "$dir/../trace/trace" --svg "$out/inner" "$dir/programs/inner_call.c" \
    >/dev/null; then
    fail "the tracer failed on inner_call.c"
    exit $failed
fi
check "$out/inner" t 3:2 3.1:2 3.2:2 4:
mkdir "$out/focus"
if ! "$dir/../trace/trace" --function sort --svg "$out/focus" \
    "$dir/programs/focus.c" >/dev/null; then
    fail "the tracer failed on focus.c"
    exit $failed
fi
# main's frame: its title, then v's cells, an index and a value each.
for step_want in "5:main, line 21|v|0|1|1|2|" "6:main, line 23|v|0|5|1|2|"; do
    step=${step_want%%:*} want=${step_want#*:}
    got=$(grep -o '<text[^>]*>[^<]*</text>' "$out/focus/$step.svg" |
        sed 's/<[^>]*>//g' | head -6 | tr '\n' '|')
    expect "focus step $step draws main as $want, got $got" test "$got" = "$want"
done
exit $failed
