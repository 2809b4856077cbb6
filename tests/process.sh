#!/bin/bash
# usage: process.sh PROGRAM
# Runs PROGRAM as a whole process under ordinary and hostile conditions and
# checks that each run exits 0 and writes nothing.
set -u

prog=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failed=0

# check NAME STATUS: the run must have exited 0 and left both captures empty.
check() {
    local name=$1 status=$2
    if [ "$status" -ne 0 ]; then
        echo "FAIL $name: exit status $status"
        failed=1
    elif [ -s "$out/stdout" ] || [ -s "$out/stderr" ]; then
        echo "FAIL $name: wrote output"
        failed=1
    else
        echo "ok   $name"
    fi
    : >"$out/stdout"
    : >"$out/stderr"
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
status=$?
if [ -s "$out/calls" ]; then
    echo "FAIL no write system call:"
    cat "$out/calls"
    failed=1
else
    check "no write system call" $status
fi

exit $failed
