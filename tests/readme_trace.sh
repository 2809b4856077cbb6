#!/bin/bash
# usage: readme_trace.sh PROGRAM
# Checks the trace that the README shows against what trace/trace prints
# for PROGRAM, a program or its source file, now, so that the README cannot
# go stale.
set -u
dir=$(dirname "$0")
shown=$(mktemp)
trap 'rm -f "$shown"' EXIT
awk '/^## See what a program computes/ { section = 1 }
     section && /^```$/ { exit }
     inside { print }
     section && /^```text$/ { inside = 1 }' "$dir/../README.md" >"$shown"
[ -s "$shown" ] || { echo "FAIL no trace in README.md"; exit 1; }
exec "$dir/trace.sh" "$1" "$shown" gcc
