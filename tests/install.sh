#!/bin/bash
# usage: install.sh BUILD_DIR PROGRAM...
# Installs BUILD_DIR under a scratch prefix and checks that each PROGRAM lands
# in its bin/ and runs there.
set -u
. "$(dirname "$0")/report.sh"

build=$1
shift
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null || exit 1
for program in "$@"; do
    expect "bin/$program runs and exits 0" "$prefix/bin/$program"
done
exit $failed
