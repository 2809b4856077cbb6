#!/bin/bash
# usage: trace_source.sh
# Checks that trace/trace, given a C or C++ source file, builds it and
# traces the program: C as C with its maths library, C++ with its own
# library, the arguments after the file passed on, the compiler's own
# messages on standard error and before the trace, one line of its own
# and status 1 when the file does not build, $CC and $CXX, the options as
# for a program, and no temporary file left however it ends.
set -u
dir=$(cd "$(dirname "$0")" && pwd)
. "$dir/report.sh"
trace=$dir/../trace/trace
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
src="$out/my progs"  # given as it is, space and all
mkdir "$src" "$out/tmp"

# traced NAME STATUS ARGS...: trace/trace ARGS exits STATUS, with its
# standard output in $out/stdout and error in $out/stderr (both in
# $out/stdout when $merged is set), no traceback, and nothing left in its
# temporary directory.
traced() {
    local name=$1 status=$2
    shift 2
    if [ -n "${merged-}" ]; then
        TMPDIR=$out/tmp timeout 60 "$trace" "$@" >"$out/stdout" 2>&1 </dev/null
    else
        TMPDIR=$out/tmp timeout 60 "$trace" "$@" >"$out/stdout" 2>"$out/stderr" \
            </dev/null
    fi
    local got=$?
    if [ "$got" -ne "$status" ]; then
        fail "$name: exit $got, want $status"
        head -n 5 "$out/stderr"
    elif grep -q Traceback "$out/stdout" "$out/stderr"; then
        fail "$name: a traceback"
    elif [ -n "$(ls -A "$out/tmp")" ]; then
        fail "$name: left $(ls -A "$out/tmp") in its temporary directory"
    else
        pass "$name"
    fi
    rm -rf "${out:?}/tmp/"*
}

# same NAME EXPECTED: the trace in $out/stdout is EXPECTED, the code
# columns aside.
same() {
    if [ "$("$dir/trace_mask.py" <"$2")" = "$("$dir/trace_mask.py" <"$out/stdout")" ]; then
        pass "$1: the trace expected"
    else
        diff -u --label expected --label traced "$2" "$out/stdout"
        fail "$1: another trace"
    fi
}

# First: a tracer that fails to stop its build fails these only after waits.
printf '%s\n' 'int main(void)' '{' '    return ANSWER;' '}' >"$src/answer.c"
# building: the tracer started on a compiler that runs until it is
# stopped, the passes it starts a sleep, once it has begun; $tracer.
printf '%s\n' '#!/bin/sh' 'sleep 30 &' "echo \$! >'$out/pass'" \
    "trap 'touch \"$out/stopped\"; exit 1' TERM" "touch '$out/began'" 'wait' >"$out/slow-cc"
chmod +x "$out/slow-cc"
building() {
    rm -f "$out/began" "$out/stopped" "$out/pass"
    CC=$out/slow-cc TMPDIR=$out/tmp "$trace" "$src/answer.c" >"$out/stdout" 2>"$out/stderr" \
        </dev/null &
    tracer=$!
    for _ in $(seq 100); do
        [ -e "$out/began" ] && break
        sleep 0.1
    done
}
# passes_left: the sleep the compiler started, unless ended (if not yet
# reaped).
passes_left() {
    ps -o stat= -p "$(cat "$out/pass")" | grep -v '^Z'
}

# Stopped while it builds: the compiler stopped too, with the passes it
# started, and nothing left.
building
kill -TERM "$tracer"
wait "$tracer"
expect "stopped while it builds: exit 1" test $? = 1
expect "stopped while it builds: says so" test "$(cat "$out/stderr")" = "trace: interrupted"
expect "stopped while it builds: the compiler stopped" test -e "$out/stopped"
expect "stopped while it builds: its passes too" test -z "$(passes_left)"
expect "stopped while it builds: nothing left" test -z "$(ls -A "$out/tmp")"

# Killed while it builds: its watcher ends the compiler and its passes,
# and takes the build away.
building
kill -KILL "$tracer"
wait "$tracer"
for _ in $(seq 50); do
    [ -z "$(passes_left)" ] && [ -z "$(ls -A "$out/tmp")" ] && break
    sleep 0.1
done
expect "killed while it builds: its passes end" test -z "$(passes_left)"
expect "killed while it builds: nothing left" test -z "$(ls -A "$out/tmp")"
# C, which a C++ compiler would refuse (a variable called new), with a
# function of the maths library, and its arguments, one like an option.
cat >"$src/root.c" <<'END'
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
    int new = argc - 1;
    double root = sqrt(atoi(argv[1]));
    printf("%d %s %g\n", new, argv[2], root);
    return new;
}
END
cat >"$out/root.trace.md" <<'END'
# root.c

## Locals of main

| local | type |
|---|---|
| argc | `int` |
| argv | `char **` |
| new | `int` |
| root | `double` |

## Steps of main

| step | line | code | argc | argv | new | root |
|---:|---:|---|---|---|---|---|
| 1 | 7 | `int new = argc - 1;` | `3` | `elsewhere` | `2` | - |
| 2 | 8 | `double root = sqrt(atoi(argv[1]));` | `3` | `elsewhere` | `2` | `4.0` |
| 3 | 9 | `printf("%d %s %g\n", new, argv[2], root);` | `3` | `elsewhere` | `2` | `4.0` |
| 4 | 10 | `return new;` | `3` | `elsewhere` | `2` | `4.0` |
| 5 | 11 | `}` | `3` | `elsewhere` | `2` | `4.0` |

## Output

| step | stream | text |
|---:|---|---|
| 3 | stdout | `"2 --steps 4\n"` |

## End

main returned 2; exit status 2.
END
traced "a C file" 0 "$src/root.c" 16 --steps
same "a C file" "$out/root.trace.md"
expect "a C file: the compiler silent, the tracer too" test ! -s "$out/stderr"

# C++ with std::vector, which needs the C++ library linked.
cat >"$src/vec.cpp" <<'END'
#include <vector>

int main()
{
    std::vector<int> v{3, 4};
    v.push_back(5);
    int sum = 0;
    for (int x : v)
        sum += x;
    return sum;
}
END
cat >"$out/vec.trace.md" <<'END'
# vec.cpp

## Locals of main

| local | type |
|---|---|
| v | `std::vector<int, std::allocator<int> >` |
| sum | `int` |
| x | `int` |

## Steps of main

| step | line | code | v | sum | x |
|---:|---:|---|---|---|---|
| 1 | 5 | `std::vector<int> v{3, 4};` | `{3, 4}` | - | - |
| 2 | 6 | `v.push_back(5);` | `{3, 4, 5}` | - | - |
| 3 | 7 | `int sum = 0;` | `{3, 4, 5}` | `0` | - |
| 4 | 8 | `for (int x : v)` | `{3, 4, 5}` | `0` | `3` |
| 5 | 9 | `sum += x;` | `{3, 4, 5}` | `3` | `3` |
| 6 | 8 | `for (int x : v)` | `{3, 4, 5}` | `3` | `4` |
| 7 | 9 | `sum += x;` | `{3, 4, 5}` | `7` | `4` |
| 8 | 8 | `for (int x : v)` | `{3, 4, 5}` | `7` | `5` |
| 9 | 9 | `sum += x;` | `{3, 4, 5}` | `12` | `5` |
| 10 | 8 | `for (int x : v)` | `{3, 4, 5}` | `12` | `5` |
| 11 | 10 | `return sum;` | `{3, 4, 5}` | `12` | - |
| 12 | 11 | `}` | `{3, 4, 5}` | `12` | - |

## End

main returned 12; exit status 12.
END
traced "a C++ file" 0 "$src/vec.cpp"
same "a C++ file" "$out/vec.trace.md"
expect "a C++ file: the compiler silent, the tracer too" test ! -s "$out/stderr"

# An error: the compiler's message as it writes it, naming the file as
# given, then one line of the tracer's own.
printf '%s\n' 'int main(void)' '{' '    return y;' '}' >"$src/bad.c"
traced "a file that does not build" 1 "$src/bad.c"
expect "does not build: the compiler's error, at the file as given" \
    grep -qF "$src/bad.c:3:12: error: " "$out/stderr"
expect "does not build: one line of the tracer's own, the last" \
    test "$(grep -c '^trace: ' "$out/stderr")" = 1 -a \
    "$(tail -n 1 "$out/stderr")" = "trace: $src/bad.c does not build: cc exited with status 1"
expect "does not build: no trace" test ! -s "$out/stdout"

# A warning: shown before the trace, which still follows.
printf '%s\n' 'int main(void)' '{' '    int n;' '    int twice = n * 2;' \
    '    return twice - twice;' '}' >"$src/warn.c"
merged=1 traced "a file that warns" 0 "$src/warn.c"
warning=$(grep -nF "$src/warn.c:4:" "$out/stdout" | grep -m 1 'warning: .*uninitialized' | cut -d: -f1)
heading=$(grep -nx '# warn.c' "$out/stdout" | cut -d: -f1)
expect "a file that warns: the warning, before the trace" \
    test -n "$warning" -a -n "$heading" -a "${warning:-0}" -lt "${heading:-0}"
expect "a file that warns: the trace" grep -qx 'main returned 0; exit status 0.' "$out/stdout"
expect "a file that warns: nothing of the tracer's own" test -z "$(grep '^trace: ' "$out/stdout")"

# $CC and $CXX, split into words; the options as for a program.
cp "$src/answer.c" "$src/answer.cc"
CC="cc -DANSWER=42" traced "\$CC with an argument" 0 "$src/answer.c"
expect "\$CC: the build it made" grep -qx 'main returned 42; exit status 42.' "$out/stdout"
CXX="c++ -DANSWER=43" traced "\$CXX with an argument" 0 "$src/answer.cc"
expect "\$CXX: the build it made" grep -qx 'main returned 43; exit status 43.' "$out/stdout"
CC="$out/no-cc" traced "\$CC not installed" 1 "$src/answer.c"
expect "\$CC not installed: says so, in one line" test "$(cat "$out/stderr")" = \
    "trace: cannot build $src/answer.c: $out/no-cc, the C compiler that \$CC names, is not installed"
printf '#!/bin/sh\ntouch "%s/started"\n' "$out" >"$out/cc-started"
chmod +x "$out/cc-started"
CC=$out/cc-started traced "-o where it cannot be written" 1 -o "$out/missing/trace.md" \
    "$src/answer.c"
expect "-o where it cannot be written: refused before the build, in one line" \
    test ! -e "$out/started" -a "$(wc -l <"$out/stderr")" = 1

printf '%s\n' '#include <stdio.h>' 'int main(void)' '{' '    return getchar();' '}' \
    >"$src/getchar.c"
printf A >"$out/A"
traced "--input, --svg, --html and -o" 0 --input "$out/A" --svg "$out/svg" \
    --html "$out/page.html" -o "$out/trace.md" "$src/getchar.c"
expect "--input: the program reads it" grep -qx 'main returned 65; exit status 65.' "$out/trace.md"
expect "--svg: a picture a step" test -s "$out/svg/1.svg" -a -s "$out/svg/2.svg"
expect "--html: the page" grep -q 'getchar\.c' "$out/page.html"
traced "--steps" 0 --steps 1 "$src/vec.cpp"
expect "--steps: the cap" grep -qx 'trace: stopped after 1 row; --steps N raises the cap' "$out/stderr"

traced "--source with a source file" 1 --source "$out" "$src/answer.c"
expect "--source with a source file: one line" test "$(wc -l <"$out/stderr")" = 1

exit $failed
