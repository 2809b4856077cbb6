#!/bin/bash
# usage: trace.sh PROGRAM EXPECTED [gcc|clang [OPTION...] [-- ARG...]]
# Traces PROGRAM, an unoptimised build with debug information, with
# trace/trace and compares the trace with EXPECTED, written out beforehand;
# shows where they part.  The source text of the code columns is there for
# the reader and is not compared.  clang gives a function's closing brace no
# line of its own when the function returns a value, so with "clang" the
# rows of such braces are not expected.
set -u
dir=$(dirname "$0")
. "$dir/report.sh"
prog=$1 expected=$2 compiler=${3:-gcc}
shift $(($# < 3 ? $# : 3))
options=() args=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    options+=("$1")
    shift
done
[ $# -gt 0 ] && shift
args=("$@")

want=$(cat "$expected")
if [ "$compiler" = clang ]; then
    want=$(grep -v '^| [0-9.]* | [0-9]* | `}` |' <<<"$want")
fi
if ! got=$("$dir/../trace/trace" "${options[@]}" "$prog" "${args[@]}"); then
    fail "the tracer failed on $prog"
elif [ "$("$dir/trace_mask.py" <<<"$want")" = "$("$dir/trace_mask.py" <<<"$got")" ]; then
    pass "$prog runs as $(basename "$expected") says"
else
    diff -u --label expected --label traced <(cat <<<"$want") - <<<"$got"
    fail "$prog runs otherwise than $(basename "$expected") says"
fi
exit $failed
