#!/bin/bash
# usage: install.sh BUILD_DIR PROGRAM...
# Installs BUILD_DIR under a scratch prefix and checks that each PROGRAM lands
# in its bin/ and runs there.
set -u

build=$1
shift
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null || exit 1
failed=0
for program in "$@"; do
    if "$prefix/bin/$program"; then
        echo "ok   bin/$program"
    else
        echo "FAIL bin/$program: missing, or exit status $?"
        failed=1
    fi
done
exit $failed
