#!/bin/bash
# usage: elf_shape.sh PROGRAM dynamic|static
# Checks the hardened shape of a release binary: position-independent, full
# RELRO, a stack that is not executable, and the shared libraries it loads
# (only libc.so.6 when dynamic, none when static).
set -u
. "$(dirname "$0")/report.sh"

prog=$1 linkage=$2

header=$(readelf -hW "$prog")
segments=$(readelf -lW "$prog")
dynamic=$(readelf -dW "$prog")
needed=$(printf '%s\n' "$dynamic" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')

expect "position-independent" grep -q 'Type:[[:space:]]*DYN' <<<"$header"
expect "GNU_RELRO segment" grep -q 'GNU_RELRO' <<<"$segments"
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
exit $failed
