#!/bin/bash
# usage: final_state.sh PROGRAM SOURCE NAME=VALUE...
# Stops PROGRAM (an unoptimised build with debug information) under gdb at
# the last "return 0;" of SOURCE, main's return, and compares each local NAME
# as gdb prints it with VALUE.
set -u
. "$(dirname "$0")/report.sh"

prog=$1 src=$2
shift 2

line=$(grep -n 'return 0;' "$src" | tail -n 1 | cut -d: -f1)
if [ -z "$line" ]; then
    fail "no 'return 0;' in $src"
    exit 1
fi

cmds=(-ex 'set debuginfod enabled off' -ex 'set print address off'
      -ex "break $(basename "$src"):$line" -ex run)
for pair in "$@"; do
    name=${pair%%=*}
    cmds+=(-ex "echo @@$name=" -ex "output $name" -ex 'echo \n')
done

# gdb's exit status says nothing about the values; only the lines it printed
# for the locals count.
got=$(gdb -nx -batch "${cmds[@]}" "$prog" 2>&1 </dev/null)

for pair in "$@"; do
    name=${pair%%=*} want=${pair#*=}
    have=$(printf '%s\n' "$got" | sed -n "s/^@@$name=//p")
    # A reference prints with its type in front: "(int &) 10".
    have=${have#(*&) }
    if [ "$have" = "$want" ]; then
        pass "$name = $want"
    else
        fail "$name: want '$want', have '$have'"
    fi
done
if [ "$failed" -ne 0 ]; then
    printf 'gdb printed:\n%s\n' "$got"
fi
exit $failed
