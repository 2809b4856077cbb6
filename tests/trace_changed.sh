#!/bin/bash
# usage: trace_changed.sh
# A program whose source was rewritten after the build: the tracer finds
# the file, says it has changed, and shows the run without its lines,
# which are no longer the ones that ran; the same program before the
# rewrite shows them.
set -u
dir=$(dirname "$0")
. "$dir/report.sh"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$out" || exit 1
printf '%s\n' '#include <stdio.h>' '' 'static int twice(int x)' '{' \
    '    return 2 * x;' '}' '' 'int main(void)' '{' '    int x = twice(1);' \
    '    printf("%d\n", x);' '    return 0;' '}' >hello.c
cc -g -O0 -o hello hello.c || exit 1
touch -d '1 minute ago' hello.c
trace() { "$dir/../trace/trace" ./hello >"$out/trace.md" 2>"$out/stderr"; }

expect "before the rewrite: traced" trace
expect "before the rewrite: its lines shown" \
    grep -qxF '| 1 | 10 | `int x = twice(1);` | `2` |' "$out/trace.md"
expect "before the rewrite: no note" test ! -s "$out/stderr"

printf 'int main(void) { return 0; }\n' >hello.c
touch -d '1 minute' hello.c
expect "after the rewrite: traced" trace
expect "after the rewrite: one line on standard error" \
    test "$(grep -c . "$out/stderr")" -eq 1
diff -u --label expected --label traced - "$out/trace.md" <<'END' &&
# hello

`hello.c` has changed since `hello` was built: its lines are not shown.

## Locals of main

| local | type |
|---|---|
| x | `int` |

## Locals of twice

| local | type |
|---|---|
| x | `int` |

## Steps of main

| step | line | code | x |
|---:|---:|---|---|
| 1 | 10 | - | `2` |
| 2 | 11 | - | `2` |
| 3 | 12 | - | `2` |
| 4 | 13 | - | `2` |

## Calls

| step | call | on entry | on return | result |
|---:|---|---|---|---|
| 1 | `twice(x = 1)` | - | - | `2` |

### Step 1: `twice(x = 1)`

| step | line | code | x |
|---:|---:|---|---|
| 1.1 | 5 | - | `1` |
| 1.2 | 6 | - | `1` |

## Output

| step | stream | text |
|---:|---|---|
| 2 | stdout | `"2\n"` |

## End

main returned 0; exit status 0.
END
    pass "after the rewrite: the run without its lines" ||
    fail "after the rewrite: the run without its lines"
exit $failed
