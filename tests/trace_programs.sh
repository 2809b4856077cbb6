#!/bin/bash
# usage: trace_programs.sh
# Builds each small program of tests/programs with cc -g -O0 and compares
# its trace with the one written beside it.  A first line "// trace: ..."
# gives the tracer options.
set -u
dir=$(dirname "$0")
. "$dir/report.sh"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for source in "$dir"/programs/*.c; do
    name=$(basename "$source" .c)
    read -ra options <<<"$(sed -n '1s|^// trace: ||p' "$source")"
    if ! cc -g -O0 -o "$out/$name" "$source"; then
        fail "$name does not build"
        continue
    fi
    "$dir/trace.sh" "$out/$name" "$dir/programs/$name.trace.md" gcc "${options[@]}" ||
        failed=1
done
exit $failed
