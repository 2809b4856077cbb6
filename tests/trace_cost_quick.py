#!/usr/bin/python3
"""usage: tests/trace_cost_quick.py

Runs bench/trace_cost.py --quick --strict and checks the shape of what it
prints, not its figures: every case in order, each with its sizes, the
tracer's rows as the programs of bench/rows/ make them (worked out by hand),
slopes above 0, ratios that are the slopes' own, the accesses line, a check
line for each bound that agrees with the table, and an exit status that
agrees with the check lines.  Prints "ok   WHAT" or "FAIL WHAT" for each
check and exits 1 if any failed.
"""
import os
import re
import subprocess
import sys
from pathlib import Path

TOP = Path(__file__).resolve().parent.parent
HEADER = ("| case | sizes | rows (tracer) | tracer ms/row | gdb ms/row "
          "| tracer / gdb | tracer / loop |")
NUMBER = r"(-?[0-9]+\.[0-9]{2})"
ROW = re.compile(r"\| (loop|depth [0-9]+|array [0-9]+) \| ([0-9]+), ([0-9]+) "
                 r"\| ([0-9]+), ([0-9]+) \| %s \| %s \| %s \| %s \|$"
                 % ((NUMBER,) * 4))
ACCESSES = re.compile(r"accesses: (array [0-9]+), ([0-9]+) passes: ([0-9]+) "
                      r"in the table of ([0-9]+) made$")
CHECK = re.compile(r"check: (.*?) (-?[0-9]+\.[0-9]{2}) within "
                   r"([0-9.]+): (holds|fails)$")
failed = False


def expect(what, ok):
    global failed
    print("%s %s" % ("ok  " if ok else "FAIL", what))
    failed = failed or not ok
    if failed and os.environ.get("TESTS_FAIL_FAST"):
        sys.exit(1)  # the mutant runner's kill; the rest only costs time


def rows_made(label, size):
    """Rows of the tracer's trace, by hand from bench/rows/: main's two
    declarations, its loop line once a pass and once more to leave, the
    body's two lines a pass, return and the closing brace; a recursion's
    call down(DEPTH - 1) runs DEPTH calls of three rows each (the test,
    the return, the closing brace), its loop a line of one statement."""
    if label.startswith("depth"):
        depth = int(label.split()[1])
        return 2 + (size + 1) + size + 2 + 3 * depth * size
    return 2 + (size + 1) + 2 * size + 2


def is_ratio(shown, top, bottom):
    """Whether shown, rounded to two places, can be the ratio of two
    slopes that were rounded to two places as top and bottom: a small
    bottom's rounding moves the ratio by a lot."""
    half = 0.005
    if bottom <= half:
        return True  # any ratio at all
    corners = [t / b for t in (top - half, top + half)
               for b in (bottom - half, bottom + half)]
    return min(corners) - half <= shown <= max(corners) + half


def check_table(lines):
    """The case rows: their shape, rows, slopes and ratios."""
    found = [ROW.match(line) for line in lines]
    table = [m for m in found if m]
    labels = [m.group(1) for m in table]
    depths = [int(label.split()[1]) for label in labels
              if label.startswith("depth")]
    expect("the header", HEADER in lines)
    expect("the cases in order: %s" % ", ".join(labels),
           len(labels) == 7 and labels[0] == "loop" and len(depths) == 3
           and labels[1:4] == ["depth %d" % d for d in depths]
           and depths == sorted(set(depths))
           and labels[4:] == ["array 10", "array 1000", "array 10000"])
    expect("no row of another shape", len(table) == sum(
        1 for line in lines if line.startswith("| ") and
        not line.startswith("| case ")))
    ratios = {}
    rising = []
    loop = float(table[0].group(6)) if table else 0
    for m in table:
        label = m.group(1)
        sizes = (int(m.group(2)), int(m.group(3)))
        rows = (int(m.group(4)), int(m.group(5)))
        tracer, gdb, by_gdb, by_loop = map(float, m.group(6, 7, 8, 9))
        expect("%s: sizes rise" % label, 0 <= sizes[0] < sizes[1])
        expect("%s: rows %s as the program makes them" % (label, rows),
               rows == tuple(rows_made(label, s) for s in sizes))
        # A slow spell of a loaded machine can swamp one slope, so only
        # the ratios' arithmetic is checked row by row.
        expect("%s: tracer / gdb is the slopes'" % label,
               gdb != 0 and is_ratio(by_gdb, tracer, gdb))
        expect("%s: tracer / loop is the slopes'" % label,
               loop != 0 and is_ratio(by_loop, tracer, loop))
        ratios[label] = (by_gdb, by_loop, sizes)
        rising.append(tracer > 0)
    expect("the tracer's slopes above 0, most of them",
           sum(rising) > len(rising) / 2)
    return ratios, depths


def check_rest(lines, ratios, depths):
    """The accesses line and the check lines; whether a bound failed."""
    got = [ACCESSES.match(line) for line in lines]
    got = [m for m in got if m]
    expect("one accesses line", len(got) == 1)
    every = None
    if got:
        label, passes, held, made = got[0].groups()
        expect("accesses: of the largest array at its larger size",
               label == "array 10000" and label in ratios and
               int(passes) == ratios[label][2][1])
        expect("accesses: two a pass made, no more held",
               int(made) == 2 * int(passes) and int(held) <= int(made))
        every = int(held) == int(made)
    said = [line for line in lines if line.startswith("check: ")]
    checks = [CHECK.match(line) for line in said[:3]]
    expect("four check lines", len(said) == 4 and all(checks))
    if len(said) != 4 or not all(checks):
        return True
    deepest = "depth %d" % depths[-1] if depths else "?"
    wanted = [("loop: tracer / gdb", "loop", 0, 1.5),
              ("%s: tracer / loop" % deepest, deepest, 1, 2.0),
              ("array 10000: tracer / loop", "array 10000", 1, 2.0)]
    fails = False
    for m, (what, label, which, bound) in zip(checks, wanted):
        ratio = ratios.get(label, (None, None))[which]
        expect("check %r: the table's ratio, its bound, its verdict" % what,
               m.group(1) == what and ratio is not None and
               float(m.group(2)) == ratio and float(m.group(3)) == bound
               and (m.group(4) == "holds") == (ratio <= bound))
        fails = fails or m.group(4) == "fails"
    expect("check: every access", said[3] == "check: array 10000: every "
           "access in the table: %s" % ("holds" if every else "fails"))
    return fails or not every


def main():
    done = subprocess.run(
        [sys.executable, str(TOP / "bench" / "trace_cost.py"), "--quick",
         "--strict"], capture_output=True, text=True)
    lines = done.stdout.splitlines()
    expect("no error: %s" % done.stderr.strip()[-200:], done.stderr == "")
    ratios, depths = check_table(lines)
    fails = check_rest(lines, ratios, depths)
    expect("exit status %d with --strict" % done.returncode,
           done.returncode == (1 if fails else 0))
    if failed:
        sys.stdout.write("what it printed:\n" + done.stdout)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
