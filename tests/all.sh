#!/bin/bash
# usage: tests/all.sh
# Builds and tests every preset, then checks the start-up cost.
set -eu
cd "$(dirname "$0")/.."
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

for preset in dev clang asan release release-static; do
    echo "== $preset"
    cmake --workflow --preset "$preset"
done
echo "== start-up cost"
bench/run.sh
