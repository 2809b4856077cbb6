#!/bin/bash
# usage: install_fresh.sh BUILD
# Installs BUILD with install.cmake over a prefix that an earlier install
# left a stray page and program in, and checks that the prefix then holds
# the programs, the tracer, its modules and the pages, and nothing else.
set -u
dir=$(dirname "$0")
. "$dir/report.sh"
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

mkdir -p "$prefix/bin" "$prefix/share/man/man1"
touch "$prefix/bin/stray" "$prefix/share/man/man1/stray.1"
cmake -D "BUILD=$build" -D "PREFIX=$prefix" -P "$dir/install.cmake" >/dev/null ||
    { fail "install.cmake failed"; exit 1; }
# The modules are the tree's, however many it has.
want=$( (printf '%s\n' bin/storestep bin/tablewalk bin/trace-memory \
             share/man/man1/storestep.1 share/man/man1/tablewalk.1 \
             share/man/man1/trace-memory.1
         cd "$dir/../trace" && find . -name '*.py' | sed 's|^\./|share/storestep-tablewalk/trace/|') |
       LC_ALL=C sort)
got=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
expect "the prefix holds the programs, the tracer and the pages, nothing else" test "$got" = "$want"
[ "$got" = "$want" ] || printf '%s\n' "$got"
exit $failed
