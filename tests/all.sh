#!/bin/bash
# usage: tests/all.sh
# Checks the start-up cost, builds and tests every preset, runs the README's
# run command without GoogleTest, then checks that the tests kill every
# mutant; stops at the first failure.
set -eu
cd "$(dirname "$0")/.."
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

echo "== start-up cost"
bench/run.sh
for preset in $(cmake --list-presets=workflow | sed -n 's/^  "\(.*\)".*/\1/p'); do
    echo "== $preset"
    cmake --workflow --preset "$preset"
done
echo "== without test tools"
tests/no_test_tools.sh
echo "== mutants"
# Every preset's whole suite has just passed on this tree.
MUTANTS_BASELINE=done tests/mutants.py
