#!/bin/bash
# usage: trace.sh PROGRAM [EXPECTED]
# Prints what main of PROGRAM, an unoptimised build with debug information,
# does line by line (tests/trace.py under gdb).  With EXPECTED, a trace
# written out beforehand, compares the two instead and shows where they part.
set -u
dir=$(dirname "$0")
. "$dir/report.sh"
prog=$1

trace() {
    gdb -nx -batch -ex "directory $dir/.." -x "$dir/trace.py" "$prog" </dev/null
}

if [ $# -lt 2 ]; then
    trace
    exit
fi
if ! got=$(trace); then
    fail "the tracer failed on $prog"
elif diff -u --label expected --label traced "$2" - <<<"$got"; then
    pass "$prog runs as $(basename "$2") says"
else
    fail "$prog runs otherwise than $(basename "$2") says"
fi
exit $failed
