#!/bin/bash
# usage: tests/no_test_tools.sh
# Runs the README's command that builds and runs the programs, in a scratch
# copy of the tree, where GoogleTest cannot be found, and checks that both
# programs ran and exited 0.
set -u
cd "$(dirname "$0")/.."
. tests/report.sh

run=$(sed -n '/^## Build and run the programs/,/^## /{/^    /{s/^    //p;q}}' README.md)
[ -n "$run" ] || { fail "no run command in README.md"; exit 1; }
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
copy_tree "$top"

got=$(cd "$top" && without_googletest bash -c "$run" 2>&1)
for program in storestep tablewalk; do
    if grep -qx "$program: exit status 0" <<<"$got"; then
        pass "$program built and ran without GoogleTest"
    else
        fail "$program did not build and run without GoogleTest:"
        printf '%s\n' "$got" | tail -n 20
    fi
done
exit $failed
