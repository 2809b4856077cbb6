#!/bin/bash
# usage: elf_shape.sh PROGRAM dynamic|static glibc|musl OBJECT
# Checks the hardened shape of a release binary and that it holds in the
# running process: position-independent, bound now, a stack that is not
# executable, the shared libraries it loads (only libc.so.6 when dynamic,
# none when static), and RELRO, which glibc's builds must claim and which,
# wherever it is claimed, must be read-only once main runs.  OBJECT, the
# program's own object file, must carry the CET properties that the linked
# program cannot (see HACKING.md).
set -u
. "$(dirname "$0")/report.sh"

prog=$1 linkage=$2 libc=$3 object=$4

header=$(readelf -hW "$prog")
segments=$(readelf -lW "$prog")
dynamic=$(readelf -dW "$prog")
needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic")

expect "position-independent" grep -q 'Type:[[:space:]]*DYN' <<<"$header"
expect "bound now" grep -Eq '\(BIND_NOW\)|\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic"
expect "stack not executable" grep -Eq 'GNU_STACK([[:space:]]+0x[0-9a-f]+){5}[[:space:]]+RW[[:space:]]' <<<"$segments"

case $linkage in
dynamic)
    expect "loads only libc.so.6" test "$needed" = "libc.so.6"
    ;;
static)
    expect "loads no shared library" test -z "$needed"
    expect "has no interpreter" test -z "$(grep INTERP <<<"$segments")"
    ;;
*)
    fail "unknown linkage '$linkage'"
    ;;
esac

# relro_read_only VADDR MEMSZ: stops the program at main and checks in
# /proc/PID/maps that every whole page of the RELRO range, as the C library
# protects it, is mapped and not writable.
relro_read_only() {
    local vaddr=$(($1)) memsz=$(($2)) path base='' start end covered=0
    local range perms offset rest lo hi
    path=$(realpath "$prog")
    maps=$(gdb -nx -batch -ex 'set debuginfod enabled off' -ex 'break main' -ex run \
               -ex 'python print(open("/proc/%d/maps" % gdb.selected_inferior().pid).read())' \
               "$prog" 2>/dev/null </dev/null | grep -E '^[0-9a-f]+-[0-9a-f]+ ')
    while read -r range perms offset _ _ rest; do
        if [ -z "$base" ] && [ "$rest" = "$path" ] && [ $((16#$offset)) -eq 0 ]; then
            base=$((16#${range%-*}))
        fi
    done <<<"$maps"
    [ -n "$base" ] || { echo "no mapping of $path at main"; return 1; }
    start=$(((base + vaddr) & ~4095))
    end=$(((base + vaddr + memsz) & ~4095))
    [ "$end" -gt "$start" ] || { echo "RELRO covers no whole page"; return 1; }
    while read -r range perms _; do
        lo=$((16#${range%-*})) hi=$((16#${range#*-}))
        [ "$hi" -le "$start" ] || [ "$lo" -ge "$end" ] && continue
        if [[ $perms == *w* ]]; then
            echo "writable at main: $range $perms"
            return 1
        fi
        covered=$((covered + (hi < end ? hi : end) - (lo > start ? lo : start)))
    done <<<"$maps"
    [ "$covered" -eq $((end - start)) ] || { echo "RELRO range not all mapped"; return 1; }
}

relro=$(awk '$1 == "GNU_RELRO" { print $3, $6 }' <<<"$segments")
if [ -n "$relro" ]; then
    expect "RELRO read-only at main" relro_read_only $relro
elif [ "$libc" = glibc ]; then
    fail "no GNU_RELRO segment"
else
    pass "claims no RELRO"
fi

cet='x86 feature: IBT, SHSTK'
expect "own object carries IBT and SHSTK" grep -q "$cet" <<<"$(readelf -nW "$object")"
# Debian 12's start files and libc.a carry no CET note, so the linker drops
# it; were that to change, the account in HACKING.md would be out of date.
expect "linked program claims no CET" test -z "$(readelf -nW "$prog" | grep 'x86 feature:.*IBT')"
exit $failed
