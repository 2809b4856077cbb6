#!/bin/bash
# usage: tests/all.sh
# Checks the start-up cost, builds and tests every preset, runs the README's
# run command without GoogleTest, then checks that the tests kill every
# mutant; stops at the first failure.  Prints each stage's seconds as it
# ends and all of them at the end, so that a slow stage shows.
set -eu
cd "$(dirname "$0")/.."
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

times=()
# stage NAME COMMAND...: runs COMMAND under a heading, and keeps its time.
stage() {
    local name=$1 began=$SECONDS
    shift
    echo "== $name"
    "$@"
    times+=("$(printf '%6d s  %s' $((SECONDS - began)) "$name")")
    echo "== $name took $((SECONDS - began)) s"
}

stage "start-up cost" bench/run.sh
for preset in $(cmake --list-presets=workflow | sed -n 's/^  "\(.*\)".*/\1/p'); do
    stage "$preset" cmake --workflow --preset "$preset"
done
stage "without test tools" tests/no_test_tools.sh
# Every preset's whole suite has just passed on this tree.
stage "mutants" env MUTANTS_BASELINE=done tests/mutants.py
echo "== seconds by stage, on $(nproc) CPUs"
printf '%s\n' "${times[@]}"
printf '%6d s  in all\n' "$SECONDS"
