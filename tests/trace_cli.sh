#!/bin/bash
# usage: trace_cli.sh PROGRAM
# Checks that trace/trace answers misuse with a usage text or one line of
# error, never a traceback, that its timeout holds over a busy program, and
# that killed it leaves nothing running: PROGRAM is any traceable build.
set -u
dir=$(dirname "$0")
. "$dir/report.sh"
trace=$dir/../trace/trace
prog=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf 'int main(void) { return 0; }\n' >"$out/prog.c"
printf 'not a program\n' >"$out/text"
cp "$prog" "$out/noexec" && chmod -x "$out/noexec"

# run NAME STATUS LINES ARGS...: trace/trace ARGS must exit STATUS and
# print LINES lines on standard error (any number when LINES is "any"),
# none of them a Python traceback.
run() {
    local name=$1 status=$2 lines=$3
    shift 3
    "$trace" "$@" >"$out/stdout" 2>"$out/stderr" </dev/null
    local got=$? count
    count=$(wc -l <"$out/stderr")
    if [ "$got" -ne "$status" ]; then
        fail "$name: exit $got, want $status"
    elif grep -q Traceback "$out/stderr" "$out/stdout"; then
        fail "$name: a traceback"
    elif [ "$lines" != any ] && [ "$count" -ne "$lines" ]; then
        fail "$name: $count lines on standard error, want $lines"
        head -n 5 "$out/stderr"
    else
        pass "$name"
    fi
}

run "--help" 0 0 --help
expect "--help prints the usage" grep -q '^usage: trace' "$out/stdout"
run "no program" 2 any
expect "no program: usage on standard error" grep -q '^usage: trace' "$out/stderr"
run "an unknown option" 2 any --bogus "$prog"
run "--steps without a number" 2 any --steps x "$prog"
run "a missing file" 1 1 "$out/missing"
run "a directory" 1 1 "$out"
expect "a directory: says it is not a program" grep -q 'not a program' "$out/stderr"
run "a source file" 1 1 "$out/prog.c"
expect "a source file: says to build it" grep -q 'build it' "$out/stderr"
run "not a program" 1 1 "$out/text"
run "not executable" 1 1 "$out/noexec"
cc -O2 -o "$out/optimised" "$out/prog.c" && cc -g -O2 -o "$out/optimised-g" "$out/prog.c"
run "no debug information" 1 1 "$out/optimised"
expect "no debug information: says -g -O0" grep -q -- '-g -O0' "$out/stderr"
run "an optimised build" 1 1 "$out/optimised-g"
expect "an optimised build: says so" grep -q 'optimised' "$out/stderr"
run "a program traced" 0 0 "$prog"
expect "the trace goes to standard output" grep -q '^## End' "$out/stdout"

printf '%s\n' 'int main(void)' '{' '    unsigned n = 0;' '    for (;;)' \
    '        n++;' '}' >"$out/busy.c"
printf '%s\n' '#include <unistd.h>' 'int main(void)' '{' '    pause();' '}' \
    >"$out/sleeper.c"
cc -g -O0 -o "$out/busy" "$out/busy.c" && cc -g -O0 -o "$out/sleeper" "$out/sleeper.c"
start=$(date +%s)
run "a busy program past the timeout" 0 0 --steps 1000000 --timeout 2 "$out/busy"
expect "the timeout: says where it stopped" \
    grep -qx 'Stopped after 2 seconds; the program was still running.' "$out/stdout"
expect "the timeout: within seconds of it" test $(($(date +%s) - start)) -lt 15
timeout 3 "$trace" "$out/sleeper" >/dev/null 2>&1
sleep 1
expect "killed, it leaves neither the program nor gdb running" \
    test -z "$(pgrep -f "$out/sleeper")"
pkill -9 -f "$out/sleeper"
exit $failed
