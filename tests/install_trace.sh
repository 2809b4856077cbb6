#!/bin/bash
# usage: install_trace.sh PREFIX BUILD PROGRAM EXPECTED
# Checks that the tracer that BUILD installed into PREFIX traces PROGRAM as
# EXPECTED, written by hand, says: run where it was installed, copied to
# another directory, and staged with DESTDIR as a package is, then moved to
# its prefix.  None of them may use the modules in the tree.
set -u
dir=$(cd "$(dirname "$0")" && pwd)
. "$dir/report.sh"
prefix=$1 build=$2 prog=$3 expected=$4
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
want=$("$dir/trace_mask.py" <"$expected")

# hidden COMMAND...: runs COMMAND in a directory of its own with the
# tree's trace/ hidden, so that only the installed modules can serve.
hidden() {
    bwrap --bind / / --dev /dev --proc /proc --tmpfs "$dir/../trace" \
        --chdir "$out" "$@"
}

# traces NAME COMMAND: COMMAND traces PROGRAM as EXPECTED says.
traces() {
    local got
    if ! got=$(hidden "$2" "$prog" 2>"$out/stderr"); then
        fail "$1: the tracer failed: $(head -n 1 "$out/stderr")"
    elif [ "$("$dir/trace_mask.py" <<<"$got")" = "$want" ]; then
        pass "$1: traces $(basename "$prog") as $(basename "$expected") says"
    else
        diff -u --label expected --label traced <(cat <<<"$want") \
            <("$dir/trace_mask.py" <<<"$got")
        fail "$1: traces $(basename "$prog") otherwise"
    fi
}

traces "installed" "$prefix/bin/trace-memory"
# A command is named as it is installed.
hidden "$prefix/bin/trace-memory" --version >"$out/said" 2>&1
expect "installed: --version names it trace-memory" grep -qx 'trace-memory [0-9.]*' "$out/said"
hidden "$prefix/bin/trace-memory" >"$out/said" 2>&1
expect "installed: its usage names it trace-memory" grep -q '^usage: trace-memory ' "$out/said"
hidden "$prefix/bin/trace-memory" "$out/none" >"$out/said" 2>&1
expect "installed: its messages name it trace-memory" \
    grep -qx "trace-memory: $out/none: no such file" "$out/said"
mkdir "$out/elsewhere"
cp "$prefix/bin/trace-memory" "$out/elsewhere/tm"
traces "a copy in another directory" "$out/elsewhere/tm"

# A package is built with DESTDIR and unpacked at its prefix.
mkdir "$out/final"
if DESTDIR="$out/stage" cmake --install "$build" --prefix "$out/final" >/dev/null; then
    rmdir "$out/final" && mv "$out/stage$out/final" "$out/final"
    traces "staged with DESTDIR, then moved to its prefix" "$out/final/bin/trace-memory"
else
    fail "cmake --install with DESTDIR failed"
fi
exit $failed
