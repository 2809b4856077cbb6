#!/bin/bash
# usage: trace_mask_check.sh
# Checks that trace_mask.py hides the code columns of a trace and nothing
# else, escaped "|" inside a cell included.
set -u
dir=$(dirname "$0")
. "$dir/report.sh"
got=$("$dir/trace_mask.py" <<'IN'
# t

| step | line | code | x |
|---:|---:|---|---|
| 1 | 3 | `x = a \| b;` | `7` |

| local | type |
|---|---|
| x | `int` |
IN
)
want='# t

| step | line | code | x |
|---:|---:|---|---|
| 1 | 3 | ... | `7` |

| local | type |
|---|---|
| x | `int` |'
expect "code cells hidden, the rest kept" test "$got" = "$want"
[ "$got" = "$want" ] || diff <(echo "$want") <(echo "$got")
exit $failed
