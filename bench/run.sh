#!/bin/bash
# usage: bench/run.sh
# Builds the release and release-static programs and prints, for each and for
# /bin/true measured in the same run, the instructions of one whole run
# (valgrind's callgrind) and the peak resident memory (/usr/bin/time -v, the
# median of five runs), each also as a ratio of /bin/true's.  Every run gets
# an empty environment: start-up scans it, so a fixed one keeps the counts
# repeatable.  Exits 1 when a release program takes more instructions than
# /bin/true, or a release-static one more than half as many.
set -eu
cd "$(dirname "$0")/.."

instructions() {
    env -i valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

peak_kib() {
    for _ in 1 2 3 4 5; do
        env -i /usr/bin/time -v "$1" 2>&1 |
            sed -n 's/.*Maximum resident set size (kbytes): //p'
    done | sort -n | sed -n 3p
}

true_ir=$(instructions /bin/true)
true_rss=$(peak_kib /bin/true)
failed=0

# row NAME INSTRUCTIONS PEAK_KIB LIMIT: one table line, and the check of the
# instruction ratio against LIMIT.
row() {
    awk -v name="$1" -v ir="$2" -v rss="$3" -v limit="$4" \
        -v tir="$true_ir" -v trss="$true_rss" 'BEGIN {
        r = ir / tir
        printf "| %s | %d | %.2f | %d | %.2f |\n", name, ir, r, rss, rss / trss
        exit r > limit
    }' || { echo "over the limit of $4 times /bin/true: $1" >&2; failed=1; }
}

echo "| binary | instructions | ratio to /bin/true | peak RSS (KiB) | ratio to /bin/true |"
echo "|---|---:|---:|---:|---:|"
row /bin/true "$true_ir" "$true_rss" 1
for preset in release release-static; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" >/dev/null
    limit=1.0
    [ "$preset" = release-static ] && limit=0.5
    for program in storestep tablewalk; do
        exe=build/$preset/$program
        row "$preset/$program" "$(instructions "$exe")" "$(peak_kib "$exe")" "$limit"
    done
done
exit $failed
