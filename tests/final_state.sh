#!/bin/bash
# usage: final_state.sh PROGRAM SOURCE NAME=VALUE...
# Stops PROGRAM (an unoptimised build with debug information) under gdb at
# the last "return 0;" of SOURCE, main's return, and compares each local NAME
# as gdb prints it with VALUE.
set -u

prog=$1 src=$2
shift 2

line=$(grep -n 'return 0;' "$src" | tail -n 1 | cut -d: -f1)
if [ -z "$line" ]; then
    echo "FAIL: no 'return 0;' in $src"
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

failed=0
for pair in "$@"; do
    name=${pair%%=*} want=${pair#*=}
    have=$(printf '%s\n' "$got" | sed -n "s/^@@$name=//p")
    # A reference prints with its type in front: "(int &) 10".
    have=${have#(*&) }
    if [ "$have" = "$want" ]; then
        echo "ok   $name = $want"
    else
        echo "FAIL $name: want '$want', have '$have'"
        failed=1
    fi
done
if [ "$failed" -ne 0 ]; then
    printf 'gdb printed:\n%s\n' "$got"
fi
exit $failed
