#!/bin/bash
# usage: trace_program.sh SOURCE
# Builds SOURCE, a small program of tests/programs, C with cc and C++ with
# c++, -g -O0, and compares its trace with the one written beside it.  A
# first line "// trace: OPTION... [-- ARG...]" gives the tracer options and
# the program's arguments; it runs in tests/programs, where its input files
# are.
set -u
dir=$(cd "$(dirname "$0")" && pwd)
. "$dir/report.sh"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$dir/programs" || exit 1
source=$(basename "$1")
name=${source%.*}
read -ra options <<<"$(sed -n '1s|^// trace: ||p' "$source")"
case $source in
*.c) build=(cc) ;;
*) build=(c++ -std=c++17) ;;
esac
if ! "${build[@]}" -g -O0 -o "$out/$name" "$source"; then
    fail "$name does not build"
    exit 1
fi
"$dir/trace.sh" "$out/$name" "$name.trace.md" gcc "${options[@]}"
