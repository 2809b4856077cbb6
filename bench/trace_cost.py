#!/usr/bin/env python3
"""usage: bench/trace_cost.py [--quick] [--passes P] [--runs R] [--strict]
                             [--cases KINDS]

The tracer's cost per row beside gdb's own breakpoint on every line and
continue, both under valgrind's gdbserver with the tracer's options, in one
run: a loop, recursions, arrays and large data (a grid local to main, a
global array of a million ints, a heap block of 40 MB; bench/rows/), each
run at two sizes, the
slope (t2 - t1) / (rows2 - rows1) taken so that start-up cancels; each size
run R times (default 1) in turn with the other tool, the median taken, and
the case measured again when a slope comes out at or below 0.  The tracer's
rows are counted in its trace, gdb's stops by its script.  Prints a table of
both slopes and their ratios, a row as each case is done, the accesses that
the largest array's trace holds against those its walk made, and whether
each bound holds; --strict exits 1 when one does not.  --quick takes the
smallest sizes, two cases side by side, whose figures mean nothing, and
no large data.  --cases takes only some kinds of case, among loop, depth,
array, grid, global and heap (say loop,array), the loop always among
them."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

TOP = Path(__file__).resolve().parent.parent
ROWS = TOP / "bench" / "rows"
sys.path.insert(0, str(TOP / "trace"))
sys.dont_write_bytecode = True
from command import launch  # noqa: E402 - valgrind as the tracer starts it

# The bounds: the tracer's loop slope against gdb's, the deepest recursion's
# and the largest array's against the tracer's own loop.
LOOP_BOUND = 1.5
CASE_BOUND = 2.0
ATTEMPTS = 3
# The kinds of case of large data, each bounded as the arrays are; not in
# --quick.
LARGE = ("grid", "global", "heap")


class Failure(Exception):
    pass


class Case:
    """A program of bench/rows/ built with one define, run with an
    argument at two sizes: passes of a loop, or descents of a recursion."""

    def __init__(self, label, source, define, sizes):
        self.label, self.source, self.define = label, source, define
        self.sizes = sizes
        self.binary = None


def cases(quick, passes):
    """The loop, to passes at the larger size; recursions of three depths,
    each made often enough for about as many rows, and at depth 1000 made
    once against not at all; arrays of three sizes, walked as the loop
    goes."""
    depths = (2, 4, 8) if quick else (10, 100, 1000)
    passes = 100 if quick else passes
    out = [Case("loop", "loop.c", None, (passes // 2, passes))]
    for depth in depths:
        times = max(1, passes // depth)  # three rows a call, three a pass
        out.append(Case("depth %d" % depth, "recursion.c",
                        "DEPTH=%d" % depth, (times // 2, times)))
    walk = (20, 40) if quick else (passes // 2, passes)  # the costliest
    for elements in (10, 1000, 10000):
        out.append(Case("array %d" % elements, "array.c",
                        "ELEMENTS=%d" % elements, walk))
    if not quick:
        # Large data: a grid's rows of 200 cells, three rows a cell; a
        # global array and a heap block, walked as the loop goes.
        out += [Case("grid 200x200", "grid.c", None,
                     (max(1, passes // 400), max(2, passes // 200))),
                Case("global 1000000", "global.c", None, walk),
                Case("heap 40MB", "heap.c", None, walk)]
    return out


def build(case, out):
    name = case.label.replace(" ", "-")
    case.binary = os.path.join(out, name)
    command = ["cc", "-g", "-O0", "-o", case.binary, str(ROWS / case.source)]
    if case.define:
        command.insert(1, "-D" + case.define)
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        raise Failure("cannot build %s: %s" % (
            case.source, done.stderr.strip().splitlines()[-1:]))


def table_rows(lines, start):
    """The body lines of the table that follows line start."""
    body = []
    for line in lines[start + 1:]:
        if line.startswith("#"):
            break
        if line.startswith("|") and not line.startswith("|---"):
            body.append(line)
    return body[1:]  # the header


def counts(trace):
    """The rows and the accesses in a trace in Markdown, which has no table
    of accesses when there were none."""
    lines = trace.splitlines()
    rows, accesses = 0, 0
    for i, line in enumerate(lines):
        if line.startswith("## Steps of ") or line.startswith("### Step "):
            rows += len(table_rows(lines, i))
        elif line == "## Accesses to array elements":
            accesses = len(table_rows(lines, i))
    if rows == 0:
        raise Failure("no rows in the trace")
    return rows, accesses


def traced(case, size, work):
    """The tracer's run of the case: seconds, rows, accesses."""
    out = os.path.join(work, "trace.md")
    began = time.monotonic()
    done = subprocess.run(
        [sys.executable, str(TOP / "trace" / "trace"), "--steps", "10000000",
         "--timeout", "36000", "-o", out, case.binary, str(size)],
        stdin=subprocess.DEVNULL, capture_output=True, text=True)
    seconds = time.monotonic() - began
    if done.returncode != 0 or done.stderr:
        raise Failure("the tracer on %s %d: %s" % (
            case.label, size, done.stderr.strip() or "failed"))
    with open(out) as f:
        return (seconds,) + counts(f.read())


def tools():
    found = {}
    for tool in ("gdb", "valgrind", "vgdb"):
        found[tool] = shutil.which(tool)
        if found[tool] is None:
            raise Failure("%s is not installed" % tool)
    return found


def continued(case, size, work, found):
    """gdb's run of the case, a breakpoint a line and continue: seconds,
    stops."""
    stops = os.path.join(work, "stops")
    env = dict(os.environ, BENCH_STOPS=stops)
    with open(os.devnull) as stdin:
        began = time.monotonic()
        valgrind = launch.start_valgrind(found, case.binary, [str(size)],
                                         stdin, work)
        # valgrind runs under the tracer's keeper, which tells its pid.
        env["BENCH_VGDB"] = "%s --vgdb-prefix=%s --pid=%d --wait=20" % (
            found["vgdb"], os.path.join(work, "vgdb"),
            launch.program_pid(valgrind, work))
        done = subprocess.run(
            [found["gdb"], "-nx", "-batch", "-q",
             "-iex", "set debuginfod enabled off",
             "-x", str(ROWS / "continue.py"), case.binary],
            stdin=subprocess.DEVNULL, capture_output=True, text=True,
            env=env)
        try:  # a gdb that failed leaves valgrind waiting for it
            valgrind.wait(timeout=launch.LEAK_CHECK)
        except subprocess.TimeoutExpired:
            valgrind.kill()
            valgrind.wait()
        seconds = time.monotonic() - began
    try:
        with open(stops) as f:
            return seconds, int(f.read())
    except (OSError, ValueError):
        said = done.stderr.strip().splitlines()
        raise Failure("gdb on %s %d: %s" % (
            case.label, size, said[-1] if said else "failed")) from None


def measure(case, runs, found):
    """For each size, the median seconds of each tool and their counts:
    {"tracer": [(seconds, rows, accesses)] * 2, "gdb": [(seconds, stops)]
    * 2}."""
    times = {"tracer": [[], []], "gdb": [[], []]}
    last = {}
    for _ in range(runs):
        for i, size in enumerate(case.sizes):
            with tempfile.TemporaryDirectory(prefix="bench.") as work:
                got = traced(case, size, work)
            times["tracer"][i].append(got[0])
            last[("tracer", i)] = got[1:]
            with tempfile.TemporaryDirectory(prefix="bench.") as work:
                got = continued(case, size, work, found)
            times["gdb"][i].append(got[0])
            last[("gdb", i)] = got[1:]
    return {tool: [(statistics.median(times[tool][i]),) + last[(tool, i)]
                   for i in range(2)] for tool in times}


def measured_slopes(case, runs, found):
    """The case's runs and both tools' slopes, measured again when
    either came out at or below 0: a slow spell of the machine that
    swamped the rows between the two sizes."""
    for _ in range(ATTEMPTS):
        got = measure(case, runs, found)
        slopes = slope(got["tracer"]), slope(got["gdb"])
        if min(slopes) > 0:
            break
    return got, slopes


def slope(pair):
    """Milliseconds a row, from the runs at two sizes."""
    (t1, n1), (t2, n2) = pair[0][:2], pair[1][:2]
    if n2 <= n1:
        raise Failure("the larger size made no more rows (%d, %d)" % (n1, n2))
    return (t2 - t1) * 1000 / (n2 - n1)


def report(measured, quick):
    """The table, a row as each case is measured, the accesses and the
    bounds; whether every bound held."""
    print("| case | sizes | rows (tracer) | tracer ms/row | gdb ms/row "
          "| tracer / gdb | tracer / loop |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    sys.stdout.flush()
    loop = None
    ratios = {}
    labels = []
    runs = {}
    for case, (got, (tracer, gdb)) in measured:
        loop = tracer if loop is None else loop
        ratios[case.label] = (tracer / gdb, tracer / loop)
        labels.append(case)
        runs[case.label] = got
        print("| %s | %d, %d | %d, %d | %.2f | %.2f | %.2f | %.2f |" % (
            case.label, case.sizes[0], case.sizes[1], got["tracer"][0][1],
            got["tracer"][1][1], tracer, gdb, tracer / gdb, tracer / loop),
            flush=True)
    arrays = [c for c in labels if c.label.startswith("array")]
    held = made = None
    print()
    if arrays:
        largest = arrays[-1]
        made = 2 * largest.sizes[1]  # a pass writes an element, reads it
        held = runs[largest.label]["tracer"][1][2]  # not a later case's
        print("accesses: %s, %d passes: %d in the table of %d made" % (
            largest.label, largest.sizes[1], held, made))
    checks = [("loop: tracer / gdb", ratios["loop"][0], LOOP_BOUND)]
    for kind in ("depth", "array") + LARGE:
        last = [c for c in labels if c.label.startswith(kind)][-1:]
        checks += [("%s: tracer / loop" % c.label, ratios[c.label][1],
                    CASE_BOUND) for c in last]
    ok = True
    for what, ratio, bound in checks:
        ratio = round(ratio, 2)  # judged as printed
        print("check: %s %.2f within %.1f: %s" % (
            what, ratio, bound, "holds" if ratio <= bound else "fails"))
        ok = ok and ratio <= bound
    if arrays:
        print("check: %s: every access in the table: %s" % (
            largest.label, "holds" if held == made else "fails"))
    if quick:
        print("(--quick: the smallest sizes; the figures mean nothing)")
    return ok and held == made


def main():
    p = argparse.ArgumentParser(
        prog="bench/trace_cost.py", allow_abbrev=False,
        description="The tracer's cost per row beside gdb's.")
    p.add_argument("--quick", action="store_true",
                   help="the smallest sizes, one run each")
    p.add_argument("--passes", type=int, default=1000, metavar="P",
                   help="the loop's passes at the larger size, the arrays' "
                        "too; the recursions made for as many rows "
                        "(default 1000)")
    p.add_argument("--runs", type=int, default=1, metavar="R",
                   help="runs of each size, the median taken (default 1)")
    p.add_argument("--strict", action="store_true",
                   help="exit 1 when a bound does not hold")
    p.add_argument("--cases", default="loop,depth,array," + ",".join(LARGE),
                   metavar="KINDS",
                   help="the kinds of case, among loop, depth, array, grid, "
                        "global and heap (default all)")
    options = p.parse_args()
    kinds = options.cases.split(",")
    if "loop" not in kinds or \
            not set(kinds) <= {"loop", "depth", "array"} | set(LARGE):
        p.error("--cases: loop and any of depth, array, grid, global and "
                "heap, by commas")
    runs = 1 if options.quick else max(options.runs, 1)
    try:
        found = tools()
        chosen = [c for c in cases(options.quick, max(options.passes, 2))
                  if c.label.split()[0] in kinds]
        with tempfile.TemporaryDirectory(prefix="bench.") as out:
            for case in chosen:
                build(case, out)
            # Side by side when the figures mean nothing anyway.
            with ThreadPoolExecutor(2 if options.quick else 1) as pool:
                ok = report(zip(chosen, pool.map(
                    lambda case: measured_slopes(case, runs, found),
                    chosen)), options.quick)
    except Failure as failure:
        sys.stderr.write("trace_cost: %s\n" % failure)
        return 1
    except KeyboardInterrupt:
        sys.stderr.write("trace_cost: interrupted\n")
        return 1
    return 1 if options.strict and not ok else 0


if __name__ == "__main__":
    sys.exit(main())
