#!/bin/bash
# usage: trace_cli.sh PROGRAM [misuse|options|time|stalls|busy|ends|ends.forks|ends.signals|ends.watcher]
# Checks that trace/trace answers misuse with a usage text or one line of
# error, never a traceback, and outputs it cannot write before it starts
# valgrind; its options for input, output and exit status; that its
# timeout holds over a busy program, which shows its progress on a terminal
# only, and over whatever holds a run up, keeping the rows gdb saved when
# it is still busy at the end; and that however it ends it leaves nothing
# running: PROGRAM is any traceable build.
set -u
dir=$(dirname "$0")
. "$dir/report.sh"
trace=$dir/../trace/trace
prog=$1
part=${2-}  # one part of the checks, so that ctest runs them side by side
in_part() { [ -z "$part" ] || [ "$part" = "$1" ]; }
out=$(mktemp -d)
# Whatever a check that failed left running goes too.
trap 'pkill -9 -f "$out/"; rm -rf "$out"' EXIT
printf 'int main(void) { return 0; }\n' >"$out/prog.c"
printf 'int twice(int);\n' >"$out/prog.h"
# Built by the parts that run them: one that runs on, one that waits.
printf '%s\n' 'int main(void)' '{' '    unsigned n = 0;' '    for (;;)' \
    '        n++;' '}' >"$out/busy.c"
printf '%s\n' '#include <unistd.h>' 'int main(void)' '{' '    pause();' '}' \
    >"$out/sleeper.c"
# slow_gdb DIR SECONDS: a gdb in $out/DIR that takes SECONDS to start.
slow_gdb() {
    mkdir "$out/$1"
    printf '#!/bin/sh\nsleep %d\nexec %q "$@"\n' "$2" "$(command -v gdb)" >"$out/$1/gdb"
    chmod +x "$out/$1/gdb"
}
slow_gdb slow 3
printf 'not a program\n' >"$out/text"
cp "$prog" "$out/noexec" && chmod -x "$out/noexec"

# Tools that only say they were started, for the checks made before.
mkdir "$out/tools"
for tool in gdb valgrind vgdb; do
    printf '#!/bin/sh\ntouch "%s/started"\nexit 1\n' "$out" >"$out/tools/$tool"
    chmod +x "$out/tools/$tool"
done

# run NAME STATUS LINES ARGS...: trace/trace ARGS must exit STATUS and
# print LINES lines on standard error (any number when LINES is "any"),
# none of them a Python traceback, within $limit seconds (60 if not set).
# The command is $cmd, if set; standard
# input $stdin, /dev/null if not; standard output $stdout, closed if
# "closed".
run() {
    local name=$1 status=$2 lines=$3
    shift 3
    if [ "${stdout-}" = closed ]; then
        timeout "${limit:-60}" "${cmd:-$trace}" "$@" >&- 2>"$out/stderr" <"${stdin:-/dev/null}"
    else
        timeout "${limit:-60}" "${cmd:-$trace}" "$@" >"${stdout:-$out/stdout}" 2>"$out/stderr" \
            <"${stdin:-/dev/null}"
    fi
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

if in_part misuse; then
# First the checks that the slowest mutants fail, as a failure ends the
# part for them.
ln -s "$(cd "$(dirname "$trace")" && pwd)/trace" "$out/link"
cp "$trace" "$out/copy"
cmd=$out/link run "a link finds its modules" 1 1 "$out/missing"
expect "a link: goes on to the program" grep -q 'no such file' "$out/stderr"
cmd=$out/copy run "a copy without its modules, named as it was run" 1 1 "$out/missing"
expect "a copy: says so" grep -q '^copy: cannot find its modules' "$out/stderr"
printf 'int main;\n' >"$out/novar.c"
run "main a variable" 1 any "$out/novar.c"
expect "main a variable: says the source has no function main" \
    grep -q "$out/novar.c has no function main" "$out/stderr"
run "--function of none in the source" 1 1 --function nosuch "$prog"
expect "--function of none: says so" grep -q "has no function nosuch in its source" "$out/stderr"
run "--help" 0 0 --help
expect "--help prints the usage" grep -q '^usage: trace' "$out/stdout"
cp "$out/prog.c" "$out/kept.c"
run "-o the source file itself" 1 1 -o "$out/prog.c" "$out/prog.c"
expect "-o the source file itself: left as it was" cmp -s "$out/prog.c" "$out/kept.c"
run "no program" 2 any
expect "no program: usage on standard error" grep -q '^usage: trace' "$out/stderr"
expect "no program: names PROGRAM alone, ARGS being optional" \
    grep -qx 'trace: error: the following argument is required: PROGRAM' "$out/stderr"
run "an unknown option" 2 any --bogus "$prog"
run "--steps without a number" 2 any --steps x "$prog"
# Each a usage error: the usage and one line that names the option.
nines=$(printf '9%.0s' $(seq 5000))
while IFS='|' read -r name option value; do
    run "$name" 2 2 "$option" "$value" "$prog"
    expect "$name: names the option" grep -q "^trace: error: argument $option: takes " "$out/stderr"
done <<END
--steps 0|--steps|0
--steps a superscript two|--steps|²
--steps of 5000 nines|--steps|$nines
--steps past a billion|--steps|1000000001
--timeout past what the clock can wait|--timeout|2147424
--timeout negative|--timeout|-5
--error-exitcode 0|--error-exitcode|0
--error-exitcode 256|--error-exitcode|256
END
run "a missing file" 1 1 "$out/missing"
run "a directory" 1 1 "$out"
expect "a directory: says it is one" grep -q 'is a directory, not a program' "$out/stderr"
run "a header" 1 1 "$out/prog.h"
expect "a header: says so" grep -q 'is a header' "$out/stderr"
mkfifo "$out/fifo-program"
run "a FIFO, not waited on" 1 1 "$out/fifo-program"
expect "a FIFO: says it is not a program" grep -q 'not a program' "$out/stderr"
run "not a program" 1 1 "$out/text"
run "not executable" 1 1 "$out/noexec"
cc -O2 -o "$out/optimised" "$out/prog.c" && cc -g -O2 -o "$out/optimised-g" "$out/prog.c"
run "no debug information" 1 1 "$out/optimised"
expect "no debug information: says -g -O0" grep -q -- '-g -O0' "$out/stderr"
run "an optimised build" 1 1 "$out/optimised-g"
expect "an optimised build: says so" grep -q 'optimised' "$out/stderr"
run "a program traced" 0 0 "$prog"
expect "the trace goes to standard output" grep -q '^## End' "$out/stdout"

run "--version" 0 0 --version
expect "--version: the name and one version" grep -Eqx 'trace [0-9]+(\.[0-9]+)+' "$out/stdout"
# What it prints itself fails as the trace does: one line, exit 1.
stdout=closed run "--version, standard output closed" 1 1 --version
stdout=/dev/full run "--help, standard output full" 1 1 --help
expect "--help, standard output full: says so" grep -q '^trace: standard output: ' "$out/stderr"

# Each one line and exit 1, before any tool starts: at once (the bound
# is loose for a loaded machine), and with tools that tell of being
# started first on PATH.
touch "$out/file"
while IFS='|' read -r name args; do
    read -ra args <<<"$args"
    rm -f "$out/started"
    begun=$(date +%s%N)
    PATH=$out/tools:$PATH run "$name" 1 1 "${args[@]}" "$prog"
    took=$((($(date +%s%N) - begun) / 1000000))
    expect "$name: no tool started, $took ms" test ! -e "$out/started" -a "$took" -lt 3000
    expect "$name: names the path" grep -qF "trace: ${args[-1]}: " "$out/stderr"
done <<END
--html in a missing directory|--html $out/missing/page.html
--html a directory|--html $out
--html without permission|--html /sys/page.html
--svg a file|--svg $out/file
--svg under a file|--svg $out/file/svg
--svg without permission|--svg /sys/svg
-o in a missing directory|-o $out/missing/trace.md
--output a directory|--output $out
-o without permission|-o /sys/trace.md
--input missing|--input $out/missing
END
expect "a file that was there is left as it was" test -f "$out/file" -a ! -s "$out/file"
rm -f "$out/started"
stdout=closed PATH=$out/tools:$PATH run "standard output closed" 1 1 "$prog"
expect "standard output closed: no tool started" test ! -e "$out/started"
# Buffered, as it is unless PYTHONUNBUFFERED says otherwise, so that the
# write fails at the flush and what is left must not fail again at exit.
stdout=/dev/full PYTHONUNBUFFERED='' run "standard output full" 1 1 "$prog"
expect "standard output full: says so" grep -q '^trace: standard output: ' "$out/stderr"

fi

if in_part options; then
# A recursion 21 calls deep: past eight numbers a step is named by its
# call and its row there, and the pictures' names stay short at any depth.
printf '%s\n' 'int down(int n)' '{' '    if (n == 0)' '        return 0;' \
    '    return down(n - 1);' '}' 'int main(void)' '{' '    return down(20);' '}' \
    >"$out/down.c"
cc -g -O0 -o "$out/down" "$out/down.c"
run "--svg of a recursion 21 calls deep" 0 0 --svg "$out/deep" "$out/down"
expect "deep: a picture a row, 65" test "$(ls "$out/deep" | wc -l)" -eq 65
expect "deep: the longest name is of eight numbers" \
    test "$(ls "$out/deep" | awk '{ if (length > n) n = length } END { print n }')" -eq 19
expect "deep: the last row, c21.3" test -f "$out/deep/c21.3.svg"
expect "deep: the deepest call, made in step c20.2" \
    grep -qxF '### Step c20.2: `down(n = 0)`' "$out/stdout"
expect "deep: the last call numbered by its path" \
    grep -qxF '### Step 1.2.2.2.2.2.2.2: `down(n = 13)`' "$out/stdout"
run "-o, and --error-exitcode for a clean run" 0 0 --error-exitcode 6 -o "$out/trace.md" "$prog"
expect "-o: nothing on standard output" test ! -s "$out/stdout"
expect "-o: the trace in the file" grep -qx 'main returned 0; exit status 0.' "$out/trace.md"

printf '%s\n' '#include <stdio.h>' 'int main(void)' '{' '    return getchar();' '}' \
    >"$out/getchar.c"
printf '%s\n' 'int main(void)' '{' '    int *p = 0;' '    return *p;' '}' >"$out/null.c"
printf '%s\n' '#include <stdlib.h>' 'int main(void)' '{' '    abort();' '}' >"$out/abort.c"
printf '%s\n' '#include <stdlib.h>' 'int main(void)' '{' \
    '    int *p = malloc(4 * sizeof *p);' '    int x = p[4];' '    free(p);' \
    '    return x & 0;' '}' >"$out/overrun.c"
for c in getchar null abort overrun; do cc -g -O0 -o "$out/$c" "$out/$c.c"; done
run "memory errors without --error-exitcode" 0 0 "$out/overrun"
expect "memory errors: the trace counts them" \
    grep -qx 'main returned 0; exit status 0. memcheck found 1 memory error.' "$out/stdout"
printf A >"$out/A"
stdin=$out/A run "--input -" 0 0 --input - "$out/getchar"
expect "--input -: the program reads the tracer's input" \
    grep -qx 'main returned 65; exit status 65.' "$out/stdout"
mkfifo "$out/fifo"
begun=$(date +%s)
run "--input a FIFO nobody writes" 0 any --timeout 2 --input "$out/fifo" "$out/getchar"
expect "--input a FIFO: within seconds of the timeout" test $(($(date +%s) - begun)) -lt 8
# A writer waiting on the FIFO that writes once the program is reading:
# the program's read waits for it.
{ sleep 3; printf B; } >"$out/fifo" &
writer=$!
run "--input a FIFO written late" 0 0 --input "$out/fifo" "$out/getchar"
expect "--input a FIFO written late: the program waits for it" \
    grep -qx 'main returned 66; exit status 66.' "$out/stdout"
kill "$writer" 2>/dev/null
wait "$writer"

# --error-exitcode N: N for a crash, with a memory error and without, the
# cap and memory errors (0 for a clean run, above); memory errors without
# it exit 0.
while IFS='|' read -r name status lines args; do
    read -ra args <<<"$args"
    run "--error-exitcode, $name" "$status" "$lines" "${args[@]}"
done <<END
a crash|3|0|--error-exitcode 3 $out/null
abort|8|0|--error-exitcode 8 $out/abort
memory errors|5|0|--error-exitcode 5 $out/overrun
0|2|any|--error-exitcode 0 $prog
256|2|any|--error-exitcode 256 $prog
END
# A picture that cannot be written: one line, exit 1, and the trace whole.
mkdir -p "$out/taken/1.svg"
run "--svg where a picture cannot be written" 1 1 --svg "$out/taken" "$prog"
expect "a picture not written: says which" \
    grep -qxF "trace: cannot write the pictures: $out/taken/1.svg: Is a directory" "$out/stderr"
expect "a picture not written: the trace still written" \
    grep -qx 'main returned 0; exit status 0.' "$out/stdout"

run "--error-exitcode, the cap" 4 1 --error-exitcode 4 --steps 1 "$prog"
expect "the cap: says which option raises it" \
    grep -qx 'trace: stopped after 1 row; --steps N raises the cap' "$out/stderr"

fi

if in_part time; then
cc -g -O0 -o "$out/busy" "$out/busy.c" && cc -g -O0 -o "$out/sleeper" "$out/sleeper.c"
start=$(date +%s)
# Long enough for the progress to be due, on a terminal.
run "a busy program past the timeout" 0 1 --steps 1000000 --timeout 5 "$out/busy"
expect "the timeout: says where it stopped" \
    grep -qx 'Stopped after 5 seconds; the program was still running.' "$out/stdout"
expect "the timeout: within seconds of it" test $(($(date +%s) - start)) -lt 18
expect "the timeout: says which option raises it" \
    grep -qx 'trace: stopped after 5 seconds; --timeout S raises the limit' "$out/stderr"
expect "off a terminal: no progress" test -z "$(grep 'so far' "$out/stderr")"
# On a terminal: the rows so far, rewritten in place on one line, a few
# times a second at most, then cleared.
script -qefc "$(printf '%q ' "$trace" --timeout 6 --steps 100000000 --error-exitcode 7 \
    "$out/busy") >/dev/null" "$out/terminal" >/dev/null
expect "on a terminal: --error-exitcode for the timeout" test $? -eq 7
shown=$(grep -ao 'trace: [0-9]* rows so far' "$out/terminal" | wc -l)
expect "on a terminal: the progress shown $shown times, on one line" \
    test "$shown" -ge 2 -a "$shown" -le 24 -a "$(grep -ac 'rows so far' "$out/terminal")" -eq 1
expect "on a terminal: the progress cleared before the last line" \
    grep -aq $'\r\e\\[Ktrace: stopped after 6 seconds' "$out/terminal"

timeout 3 "$trace" "$out/sleeper" >/dev/null 2>&1
sleep 1
expect "killed, it leaves neither the program nor gdb running" \
    test -z "$(pgrep -f "$out/sleeper")"
pkill -9 -f "$out/sleeper"
fi

if in_part stalls; then
cc -g -O0 -o "$out/busy" "$out/busy.c"
# Whatever holds the run up, it ends within the timeout and a few seconds
# (eight on a loaded machine; four or five on a quiet one),
# with the rows it has, status 0 and one line that says the timeout
# stopped it: a program that stops itself (valgrind, stopped, cannot stop
# for gdb), one whose 20,000 lines take gdb longer to set breakpoints on
# than the timeout, and a gdb that starts after the timeout has run out,
# which the command's start counts from.
cat >"$out/stopself.c" <<'END'
#include <signal.h>
#include <unistd.h>
int main(void)
{
    int n = 1;
    kill(getpid(), SIGSTOP);
    n = 2;
    return n;
}
END
{
    printf '%s\n' 'int main(void)' '{' '    volatile int n = 0;'
    for ((i = 0; i < 20000; i++)); do echo '    n++;'; done
    printf '%s\n' '    return n;' '}'
} >"$out/long.c"
cc -g -O0 -o "$out/stopself" "$out/stopself.c" && cc -g -O0 -o "$out/long" "$out/long.c"
# stalled NAME SECONDS ROWS PATH ARGS...: the case, in a directory of its
# own, as the cases run side by side.
stalled() {
    local name=$1 seconds=$2 rows=$3 path=$4 out=$out/stalled.$BASHPID begun took got
    shift 4
    mkdir "$out"
    begun=$(date +%s%N)
    PATH=$path:$PATH run "$name" 0 1 --timeout "$seconds" "$@"
    took=$((($(date +%s%N) - begun) / 1000000))
    expect "$name: within $seconds s and 8, $took ms" test "$took" -le $(((seconds + 8) * 1000))
    expect "$name: the timeout's line" grep -qx \
        "trace: stopped after $seconds seconds; --timeout S raises the limit" "$out/stderr"
    expect "$name: the trace's end" grep -qx \
        "Stopped after $seconds seconds; the program was still running." "$out/stdout"
    got=$(grep -Ec '^\| [0-9]+ \| [0-9]+ \|' "$out/stdout")
    expect "$name: $got rows, want $rows" test "$got" -eq "$rows"
    return $failed
}
# A gdb that never ends is ended past the timeout's grace: one line says
# that the timeout stopped the run before any trace.
stuck() {
    local out=$out/stuck.$BASHPID begun
    mkdir -p "$out/stuck"
    printf '#!/bin/sh\nexec sleep 1000\n' >"$out/stuck/gdb"
    chmod +x "$out/stuck/gdb"
    begun=$(date +%s)
    PATH=$out/stuck:$PATH limit=20 run "a gdb that never ends" 1 1 --timeout 2 "$busy"
    expect "a gdb that never ends: within 2 s and 10" test $(($(date +%s) - begun)) -le 12
    expect "a gdb that never ends: says the timeout stopped it" grep -qx \
        "trace: stopped by the timeout after 2 seconds, before gdb gave any trace; --timeout S raises the limit" \
        "$out/stderr"
    return $failed
}
busy=$out/busy
logs=()
while IFS='|' read -r name seconds rows path args; do
    read -ra args <<<"$args"
    logs+=("$out/stalled.${#logs[@]}.log")
    stalled "$name" "$seconds" "$rows" "$path" "${args[@]}" >"${logs[-1]}" 2>&1 &
done <<END
a program that stops itself|6|2|$out/none|$out/stopself
a main of 20,000 lines|3|0|$out/none|$out/long
gdb starting after the timeout|2|0|$out/slow|--steps 1000000 $out/busy
END
logs+=("$out/stuck.log")
stuck >"${logs[-1]}" 2>&1 &
# Side by side, each waiting on its clock; the first failure ends the
# part at once when that is asked for.
for ((i = 0; i < ${#logs[@]}; i++)); do
    wait -n || [ -z "${TESTS_FAIL_FAST-}" ] ||
        fail "$(grep -h '^FAIL' "${logs[@]}" | head -n 1 | cut -c6-)"
done
while IFS= read -r line; do
    case $line in
    "ok   "*) pass "${line#ok   }" ;;
    "FAIL "*) fail "${line#FAIL }" ;;
    *) echo "$line" ;;
    esac
done < <(cat "${logs[@]}")
fi

if in_part busy; then
# gdb still busy past the grace, reading the definedness of a union of
# 4 MiB on the heap to watch it, for the row after its malloc: the rows it
# recorded before, and an end that says so.  A union is watched whole (a
# struct's large array in its first 64 KiB alone).
cat >"$out/bigread.c" <<'END'
#include <stdlib.h>
union big { char bytes[1 << 22]; long words[1 << 19]; };
int main(void)
{
    int n = 0;
    for (int i = 0; i < 3; i++)
        n += i;
    union big *big = malloc(sizeof *big);
    n = 7;
    free(big);
    return n;
}
END
# The same in a function that --function names, side by side: the rows
# saved are said to be that function's alone.
{
    sed -n 1,2p "$out/bigread.c"
    echo 'static int work(void)'
    sed -n '4,$p' "$out/bigread.c"
    printf '%s\n' 'int main(void)' '{' '    return work();' '}'
} >"$out/bigwork.c"
cc -g -O0 -o "$out/bigread" "$out/bigread.c" && cc -g -O0 -o "$out/bigwork" "$out/bigwork.c"
timeout 60 "$trace" --timeout 5 --function work "$out/bigwork" >"$out/work.md" 2>/dev/null &
worker=$!
run "gdb busy past the grace" 0 1 --timeout 5 "$out/bigread"
expect "gdb busy past the grace: the timeout's line" grep -qx \
    "trace: stopped after 5 seconds; --timeout S raises the limit" "$out/stderr"
expect "gdb busy past the grace: the trace's end" grep -qx \
    "Stopped after 5 seconds; the program was still running. gdb was busy at that moment: the trace ends at the last row it had saved, and any rows after it are not shown." \
    "$out/stdout"
cat >"$out/first.md" <<'END'
| 1 | 5 | `int n = 0;` | `0` | - | - |
| 2 | 6 | `for (int i = 0; i < 3; i++)` | `0` | `0` | - |
| 3 | 7 | `n += i;` | `0` | `0` | - |
END
expect "gdb busy past the grace: its first rows" \
    cmp "$out/first.md" <(grep -E '^\| [0-9]+ \| [0-9]+ \|' "$out/stdout" | head -n 3)
wait "$worker"
expect "--function, gdb busy past the grace: exit 0" test $? -eq 0
expect "--function, gdb busy past the grace: only work traced" grep -qx \
    'Not traced: only work and the calls it makes are (--function).' "$out/work.md"
expect "--function, gdb busy past the grace: work's first rows" \
    cmp "$out/first.md" <(grep -E '^\| [0-9]+ \| [0-9]+ \|' "$out/work.md" | head -n 3)
fi

# The ends part in three groups, ends.forks, ends.signals and ends.watcher,
# each a ctest test of its own, so that a broken copy runs its group alone.
in_ends() {
    [ -z "$part" ] || [ "$part" = ends ] || [ "$part" = "ends.$1" ]
}
if in_ends forks || in_ends signals || in_ends watcher; then
# A program that forks: a child that sleeps on, a daemon (forked twice, in
# a session of its own), a child that runs another program; its parent
# sleeps for the seconds it is given, then returns.  The child makes the
# file $FORKED names, if set, once it runs.
cat >"$out/forks.c" <<'END'
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
int main(int argc, char **argv)
{
    if (fork() == 0) {
        if (getenv("FORKED"))
            close(creat(getenv("FORKED"), 0600));
        if (strcmp(argv[1], "daemon") == 0) {
            setsid();
            if (fork() != 0)
                _exit(0);
        }
        if (strcmp(argv[1], "exec") == 0)
            execl(argv[2], argv[2], "30", (char *)0);
        sleep(30);
        _exit(0);
    }
    sleep(atoi(argv[3]));
    return 0;
}
END
cc -g -O0 -o "$out/forks" "$out/forks.c" && cc -g -O0 -o "$out/sleeper" "$out/sleeper.c"
cp "$(command -v sleep)" "$out/nap"
# Longer than the bound below, so that a gdb left to start is seen.
slow_gdb slower 10

# returned CASE HOW: the tracer's exit status, the trace's last line and
# the processes of $out/CASE left once it has ended, the program, its
# copy of nap and their scratch directory all in $out/CASE, forking HOW.
returned() {
    local d=$out/$1 status
    mkdir -p "$d/tmp" && cp "$out/forks" "$out/nap" "$d"
    TMPDIR=$d/tmp timeout 60 "$trace" "$d/forks" "$2" "$d/nap" 1 >"$d/trace.md" 2>&1
    status=$?
    echo "$status $(pgrep -fc "$d/")"
    tail -n 1 "$d/trace.md"
}

# ended CASE SIGNAL WHOM READY PATH PROGRAM...: the tracer, its scratch
# directory in $out/CASE, tracing PROGRAM with PATH first on its PATH; once
# READY processes that name $out/CASE run (the keeper, valgrind, gdb,
# vgdb), or once the program's fork has made $out/CASE/forked when READY is
# "forked", SIGNAL is sent to WHOM: the tracer, its process group, or the
# tracer and its watcher; never ready within 30 s is a status of its own.
# Prints the tracer's exit status, the
# milliseconds from the signal until nothing of $out/CASE ran and, unless
# the watcher was killed, its scratch directory was empty,
# and the files left there.
ended() {
    local d=$out/$1 sig=$2 whom=$3 ready=$4 path=$5 pid i begun status watcher
    local unready=
    shift 5
    mkdir -p "$d/tmp"
    # In a group of its own, with SIGINT as a terminal gives it.
    PATH=$path:$PATH TMPDIR=$d/tmp FORKED=$d/forked setsid env --default-signal=INT "$trace" \
        --timeout 60 "$@" >/dev/null 2>"$d/stderr" &
    pid=$!
    for ((i = 0; i < 300; i++)); do
        if [ "$ready" = forked ]; then
            [ -e "$d/forked" ] && break
        else
            [ "$(pgrep -fc "$d/")" -ge "$ready" ] && break
        fi
        sleep 0.1
    done
    [ "$i" -lt 300 ] || unready=never-ready
    watcher=$(pgrep -P "$pid" -f guard.py)
    begun=$(date +%s%N)
    case $whom in
    group) kill -s "$sig" -- "-$pid" ;;
    watcher) kill -s "$sig" "$pid" $watcher ;;
    *) kill -s "$sig" "$pid" ;;
    esac
    # Past the bound below a tracer has failed: killed, not waited on,
    # and what it left looked for no longer.
    { sleep 6 && kill -9 "$pid"; } >/dev/null 2>&1 &
    local watchdog=$!
    wait "$pid"
    status=$?
    kill "$watchdog" 2>/dev/null
    # Killed with the tracer, the watcher leaves the directory.
    until [ -z "$(pgrep -f "$d/")" ] &&
        [ "$whom" = watcher -o -z "$(ls -A "$d/tmp")" ]; do
        [ $(($(date +%s%N) - begun)) -gt 5500000000 ] && break
        sleep 0.05
    done
    [ -n "$watcher" ] || status=no-watcher
    status=${unready:-$status}
    echo "$status $((($(date +%s%N) - begun) / 1000000)) $(ls -A "$d/tmp" | wc -l)"
}

# Side by side: the program returns, and then nothing that it started runs
# on; and however the tracer ends, within five seconds of the signal (well
# under one on a machine not loaded) nothing of the run is left, the
# program's child included, nor its scratch directory; killed with its
# watcher, valgrind, gdb (even before it has started) and vgdb still end
# by themselves.
if in_ends forks; then
    for how in child daemon exec; do
        returned "$how" "$how" >"$out/$how.returned" &
    done
fi
while IFS='|' read -r group name sig whom args; do
    read -ra args <<<"$args"
    in_ends "$group" || continue
    ended "$name" "$sig" "$whom" "${args[@]}" >"$out/$name.ended" &
done <<END
signals|TERM|TERM|tracer|forked $out/none $out/forks child $out/nap 30
signals|INT|INT|tracer|forked $out/none $out/forks child $out/nap 30
signals|HUP|HUP|tracer|forked $out/none $out/forks child $out/nap 30
signals|KILL|KILL|tracer|forked $out/none $out/forks child $out/nap 30
signals|KILL-group|KILL|group|forked $out/none $out/forks child $out/nap 30
watcher|KILL-watcher|KILL|watcher|4 $out/none $out/sleeper
watcher|KILL-watcher-gdb-starting|KILL|watcher|3 $out/slower $out/sleeper
END
wait
while IFS='|' read -r name how; do
    [ -e "$out/$how.returned" ] || continue
    { read -r status left && read -r end; } <"$out/$how.returned"
    expect "$name: the tracer's status $status, want 0" test "$status" -eq 0
    expect "$name: the trace's end" test "$end" = 'main returned 0; exit status 0.'
    expect "$name: $left processes of it left" test "$left" -eq 0
done <<END
a child that sleeps on|child
a daemon|daemon
a child that runs another program|exec
END
while IFS='|' read -r name want left; do
    [ -e "$out/$name.ended" ] || continue
    read -r status took files <"$out/$name.ended"
    expect "$name: the tracer's status $status, want $want" test "$status" = "$want"
    expect "$name: nothing of the run left after $took ms" test "$took" -le 5000
    [ "$left" = any ] || expect "$name: $files files left, want 0" test "$files" -eq 0
done <<END
TERM|1|0
INT|1|0
HUP|1|0
KILL|137|0
KILL-group|137|0
KILL-watcher|137|any
KILL-watcher-gdb-starting|137|any
END
fi
exit $failed
