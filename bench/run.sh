#!/bin/bash
# usage: bench/run.sh [ROUNDS [RUNS]]
# Builds the release programs and measures, in one run, what a whole run of
# each costs beside /bin/true and the floor (bench/floor.cpp, a program with
# no C runtime): instructions (valgrind's callgrind), wall time (hyperfine,
# RUNS runs a round after a warm-up, ROUNDS rounds taken in turn, the median
# of the rounds' medians), minor page faults and peak resident memory
# (/usr/bin/time, the median of five runs).  Every run gets an empty
# environment: start-up scans it, so a fixed one keeps the counts repeatable.
# Exits 1 when a program takes more instructions than /bin/true allows: 1.0
# times for release, 0.5 for release-static, 0.02 for release-musl.  Wall
# time is too noisy on a shared machine to gate anything; it is reported.
set -eu
cd "$(dirname "$0")/.."
rounds=${1:-5} runs=${2:-1000}
out=build/bench
mkdir -p "$out"

g++ -std=c++17 -Wall -Wextra -Wpedantic -Werror -O2 -static-pie -nostdlib \
    -fno-stack-protector -o "$out/floor" bench/floor.cpp
declare -A limit=([release]=1.0 [release-static]=0.5 [release-musl]=0.02)
binaries=(/bin/true "$out/floor")
for preset in release release-static release-musl; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" >/dev/null
    binaries+=("build/$preset/storestep" "build/$preset/tablewalk")
done

instructions() {
    env -i valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# Prints "faults peak_kib", each the median of five runs.
faults_and_peak() {
    local runs
    runs=$(for _ in 1 2 3 4 5; do env -i /usr/bin/time -f '%R %M' "$1" 2>&1; done)
    echo "$(cut -d' ' -f1 <<<"$runs" | median) $(cut -d' ' -f2 <<<"$runs" | median)"
}

# Wall time: the rounds take the binaries in turn, so that a slow spell of
# the machine falls on all of them alike.
# Its warnings of outliers are the noise that the rounds are there for.
for round in $(seq "$rounds"); do
    env -i /usr/bin/hyperfine -N --style none --warmup 100 --runs "$runs" \
        --export-csv "$out/round$round.csv" "${binaries[@]}" >/dev/null 2>"$out/hyperfine.log" ||
        { cat "$out/hyperfine.log" >&2; exit 1; }
done
wall_us() {
    for round in $(seq "$rounds"); do
        awk -F, -v cmd="$1" '$1 == cmd { printf "%.1f\n", $4 * 1e6 }' "$out/round$round.csv"
    done | median
}

true_ir=$(instructions /bin/true)
true_wall=$(wall_us /bin/true)
floor_wall=$(wall_us "$out/floor")
failed=0
echo "| binary | instructions | x /bin/true | wall (µs) | x floor | x /bin/true | page faults | peak RSS (KiB) |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|"
for exe in "${binaries[@]}"; do
    ir=$(instructions "$exe")
    wall=$(wall_us "$exe")
    read -r faults peak <<<"$(faults_and_peak "$exe")"
    name=${exe#build/}
    preset=${name%/*}
    awk -v name="$name" -v ir="$ir" -v tir="$true_ir" -v wall="$wall" \
        -v fw="$floor_wall" -v tw="$true_wall" -v faults="$faults" -v peak="$peak" \
        -v limit="${limit[$preset]:-}" 'BEGIN {
        r = ir / tir
        printf "| %s | %d | %.4f | %.1f | %.2f | %.2f | %d | %d |\n",
               name, ir, r, wall, wall / fw, wall / tw, faults, peak
        exit limit != "" && r > limit
    }' || { echo "over ${limit[$preset]} times /bin/true's instructions: $name" >&2; failed=1; }
done
exit $failed
