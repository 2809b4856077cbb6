#!/bin/bash
# usage: process.sh PROGRAM static|dynamic LAUNCH
# Runs PROGRAM as a whole process under each condition of the table below
# and checks the outcome that its kind of build must show: "holds" (exit
# status 0, nothing written to any descriptor), "writes" (exit status 0 and
# something written), or "exit N".  LAUNCH is tests/launch.cpp, built.
set -u
. "$(dirname "$0")/report.sh"

prog=$1 kind=$2 launch=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The dynamic loader runs before anything of the program's, and its own
# documented behaviour fails the rows marked: it cannot map libc in 2 MiB or
# open it without a descriptor, and it obeys the LD_ variables.  The
# sanitized build is dynamic and fails the same rows the same way.
#
# condition               static  dynamic
table='
no-arguments              holds   holds
odd-arguments             holds   holds
empty-environment         holds   holds
huge-environment          holds   holds
streams-closed            holds   holds
output-on-full            holds   holds
no-write-system-call      holds   holds
argc-0                    holds   holds
signals-ignored-blocked   holds   holds
stack-16k                 holds   holds
address-space-2m          holds   exit-127
no-descriptors            holds   exit-127
descriptors-all-taken     holds   exit-127
ld-debug                  holds   writes
ld-show-auxv              holds   writes
ld-trace-loaded-objects   holds   writes
ld-preload-junk           holds   writes
ld-library-path-junk      holds   exit-127'

# Fixtures for the rows that need them.
printf 'not an ELF file\n' >"$out/junk.so"
mkdir "$out/lib"
cp "$out/junk.so" "$out/lib/libc.so.6"
odd_args=()
for i in $(seq 500); do
    odd_args+=("" $'a\tb' $'line\nbreak' $'\xff\x80\xc3\xa9'"$i")
done
# Variables of up to 100 KiB each (one string may hold 128 KiB), their
# strings and pointers filling all but 64 KiB of ARG_MAX.
room=$(($(getconf ARG_MAX) - 65536))
huge_env=()
while [ "$room" -gt 16 ]; do
    size=$((room - 16 < 102400 ? room - 16 : 102400))
    huge_env+=("V${#huge_env[@]}=$(head -c "$size" /dev/zero | tr '\0' x)")
    room=$((room - size - 16))
done

# run CONDITION: runs the program under CONDITION, its standard output and
# error captured where they are open, and its write system calls logged
# where strace watches.
run() {
    case $1 in
    no-arguments) "$prog" ;;
    odd-arguments) "$prog" "${odd_args[@]}" ;;
    empty-environment) env -i "$prog" ;;
    huge-environment) env -i "${huge_env[@]}" "$prog" ;;
    streams-closed) "$prog" <&- >&- 2>&- ;;
    output-on-full) "$prog" >/dev/full 2>/dev/full ;;
    no-write-system-call)
        # LeakSanitizer cannot run under ptrace, and is not what this row
        # looks for.
        ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o "$out/calls" \
            -e trace=write,writev,pwrite64,pwritev,pwritev2,sendto,sendmsg,sendmmsg \
            "$prog" ;;
    argc-0) "$launch" argc0 "$prog" ;;
    signals-ignored-blocked) "$launch" signals "$prog" ;;
    # The environment's strings lie on the same stack, and below them the
    # kernel drops up to 8 KiB at random: with an environment of a few KiB
    # glibc's start-up then runs out now and again.
    stack-16k) env -i bash -c 'ulimit -s 16 && exec "$0"' "$prog" ;;
    address-space-2m) prlimit --as=2097152 "$prog" ;;
    no-descriptors) prlimit --nofile=0 "$prog" ;;
    descriptors-all-taken) "$launch" descriptors "$prog" ;;
    ld-debug) LD_DEBUG=all "$prog" ;;
    ld-show-auxv) LD_SHOW_AUXV=1 "$prog" ;;
    ld-trace-loaded-objects) LD_TRACE_LOADED_OBJECTS=1 "$prog" ;;
    ld-preload-junk) LD_PRELOAD=$out/junk.so "$prog" ;;
    ld-library-path-junk) LD_LIBRARY_PATH=$out/lib "$prog" ;;
    *) echo "no such condition: $1" >&2; return 126 ;;
    esac </dev/null >"$out/stdout" 2>"$out/stderr"
}

case $kind in
static) column=2 ;;
dynamic) column=3 ;;
*) fail "unknown kind '$kind'"; exit 1 ;;
esac
while read -r condition expected; do
    : >"$out/stdout" >"$out/stderr" >"$out/calls"
    run "$condition"
    status=$?
    if [ "$status" -ne 0 ]; then
        seen=exit-$status
    elif [ -s "$out/stdout" ] || [ -s "$out/stderr" ] || [ -s "$out/calls" ]; then
        seen=writes
    else
        seen=holds
    fi
    if [ "$seen" = "$expected" ]; then
        pass "$condition: $seen"
    else
        fail "$condition: want $expected, saw $seen"
        cat "$out/stderr" "$out/calls" | head -n 5 | sed 's/^/     /'
    fi
done < <(awk -v c="$column" 'NF { print $1, $c }' <<<"$table")
exit $failed
