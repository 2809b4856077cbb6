#!/bin/bash
# usage: trace.sh PROGRAM [EXPECTED]
# Prints what main of PROGRAM, an unoptimised build with debug information,
# does line by line (tests/trace.py under gdb).  With EXPECTED, a trace
# written out beforehand, compares the two instead and shows where they part.
# The source text in backticks is there for the reader and is not compared:
# a line reworded is not a failure, and a failure is a change in what ran.
set -u
dir=$(dirname "$0")
. "$dir/report.sh"
prog=$1

trace() {
    gdb -nx -batch -ex "directory $dir/.." -x "$dir/trace.py" "$prog" </dev/null
}

mask() {
    sed 's/`[^`]*`/`...`/g'
}

if [ $# -lt 2 ]; then
    trace
    exit
fi
if ! got=$(trace); then
    fail "the tracer failed on $prog"
elif [ "$(mask <"$2")" = "$(mask <<<"$got")" ]; then
    pass "$prog runs as $(basename "$2") says"
else
    diff -u --label expected --label traced "$2" - <<<"$got"
    fail "$prog runs otherwise than $(basename "$2") says"
fi
exit $failed
