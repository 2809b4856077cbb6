#!/usr/bin/python3
"""usage: tests/bench_rows.py

Traces each program of bench/rows/ once, small, and checks that its trace
has the rows the benchmark counts on, as worked out by hand in
trace_cost_quick.py: the benchmark's slopes are per row, so a program that
makes other rows measures something else.  Seconds, where the benchmark
takes a minute.  Prints "ok   WHAT" or "FAIL WHAT" for each program and
exits 1 if any failed.
"""
import subprocess
import sys
import tempfile
from pathlib import Path

TOP = Path(__file__).resolve().parent.parent
sys.dont_write_bytecode = True
sys.path.insert(0, str(TOP / "bench"))
sys.path.insert(0, str(TOP / "tests"))
import trace_cost  # noqa: E402
from trace_cost_quick import rows_made  # noqa: E402

CASES = [("loop", "loop.c", None, 3), ("depth 2", "recursion.c", "DEPTH=2", 3),
         ("array 10", "array.c", "ELEMENTS=10", 3)]


def rows(source, define, size, work):
    binary = str(Path(work) / "prog")
    command = ["cc", "-g", "-O0", "-o", binary, str(TOP / "bench/rows" / source)]
    if define:
        command.insert(1, "-D" + define)
    subprocess.run(command, check=True)
    done = subprocess.run([sys.executable, str(TOP / "trace/trace"), binary,
                           str(size)], capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, check=True)
    return trace_cost.counts(done.stdout)[0]


def main():
    failed = False
    for label, source, define, size in CASES:
        with tempfile.TemporaryDirectory(prefix="bench_rows.") as work:
            got = rows(source, define, size, work)
        want = rows_made(label, size)
        ok = got == want
        print("%s %s at %d: %d rows, want %d" % ("ok  " if ok else "FAIL",
                                                 label, size, got, want))
        failed = failed or not ok
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
