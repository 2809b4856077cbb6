#!/bin/bash
# usage: process.sh PROGRAM
# Runs PROGRAM as a whole process under ordinary and hostile conditions and
# checks that each run exits 0 and writes nothing.
set -u
. "$(dirname "$0")/report.sh"

prog=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# check NAME STATUS: the run must have exited 0, left both captures empty and
# made none of the write system calls that strace logged, if it ran.
check() {
    local name=$1 status=$2
    if [ "$status" -ne 0 ]; then
        fail "$name: exit status $status"
    elif [ -s "$out/stdout" ] || [ -s "$out/stderr" ]; then
        fail "$name: wrote output"
    elif [ -s "$out/calls" ]; then
        fail "$name:"$'\n'"$(cat "$out/calls")"
    else
        pass "$name"
    fi
    : >"$out/stdout"
    : >"$out/stderr"
    : >"$out/calls"
}

"$prog" >"$out/stdout" 2>"$out/stderr" </dev/null
check "no arguments" $?

# Two thousand arguments: empty ones, tabs, newlines, bytes above 127.
args=()
for i in $(seq 500); do
    args+=("" $'a\tb' $'line\nbreak' $'\xff\x80\xc3\xa9'"$i")
done
"$prog" "${args[@]}" >"$out/stdout" 2>"$out/stderr" </dev/null
check "2000 arguments" $?

env -i "$prog" >"$out/stdout" 2>"$out/stderr" </dev/null
check "empty environment" $?

"$prog" <&- >&- 2>&-
check "standard streams closed" $?

"$prog" >/dev/full 2>/dev/full </dev/null
check "output on /dev/full" $?

# Nothing written to any descriptor, not only to the two captured above.
# LeakSanitizer cannot run under ptrace, and is not what this run looks for.
ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o "$out/calls" \
    -e trace=write,writev,pwrite64,pwritev,pwritev2,sendto,sendmsg,sendmmsg \
    "$prog" >"$out/stdout" 2>"$out/stderr" </dev/null
check "no write system call" $?

exit $failed
