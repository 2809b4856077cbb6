#!/bin/bash
# usage: tests/all.sh
# Checks the start-up cost, then builds and tests every preset; stops at the
# first failure.
set -eu
cd "$(dirname "$0")/.."
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

echo "== start-up cost"
bench/run.sh
for preset in $(cmake --list-presets=workflow | sed -n 's/^  "\(.*\)".*/\1/p'); do
    echo "== $preset"
    cmake --workflow --preset "$preset"
done
