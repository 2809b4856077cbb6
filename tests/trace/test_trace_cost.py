"""The cost benchmark's own arithmetic, on figures written by hand: its
cases, its slopes, the rows it counts in a trace, and the table and
verdicts it prints.  The whole benchmark runs once as bench.trace_cost."""
import contextlib
import io
import os
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "bench"))
import trace_cost  # noqa: E402


def case(label, sizes, tracer, gdb, rows=(10, 20), accesses=0):
    """A measured case: its two sizes, the tracer's and gdb's slopes."""
    c = trace_cost.Case(label, "x.c", None, sizes)
    got = {"tracer": [(1.0, rows[0], accesses), (2.0, rows[1], accesses)],
           "gdb": [(1.0, rows[0]), (2.0, rows[1])]}
    return c, (got, (tracer, gdb))


def printed(measured):
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        ok = trace_cost.report(measured, False)
    return ok, out.getvalue().splitlines()


class Cases(unittest.TestCase):
    def test_cases(self):
        full = [(c.label, c.define, c.sizes)
                for c in trace_cost.cases(False, 1000)]
        self.assertEqual(full, [
            ("loop", None, (500, 1000)),
            ("depth 10", "DEPTH=10", (50, 100)),
            ("depth 100", "DEPTH=100", (5, 10)),
            ("depth 1000", "DEPTH=1000", (0, 1)),
            ("array 10", "ELEMENTS=10", (500, 1000)),
            ("array 1000", "ELEMENTS=1000", (500, 1000)),
            ("array 10000", "ELEMENTS=10000", (500, 1000)),
            ("grid 200x200", None, (2, 5)),
            ("global 1000000", None, (500, 1000)),
            ("heap 40MB", None, (500, 1000))])
        sources = [c.source for c in trace_cost.cases(False, 1000)[-3:]]
        self.assertEqual(sources, ["grid.c", "global.c", "heap.c"])
        quick = [c.label for c in trace_cost.cases(True, 1000)]
        self.assertEqual(quick, ["loop", "depth 2", "depth 4", "depth 8",
                                 "array 10", "array 1000", "array 10000"])


class Slopes(unittest.TestCase):
    def test_slope(self):
        # 2 s more for 100 rows more: 20 ms a row, start-up cancelled.
        self.assertEqual(trace_cost.slope([(1.0, 10), (3.0, 110)]), 20.0)
        self.assertEqual(trace_cost.slope([(3.0, 10, 7), (2.0, 60, 7)]),
                         -20.0)

    def test_no_more_rows(self):
        for pair in ([(1.0, 10), (2.0, 10)], [(1.0, 10), (2.0, 5)]):
            with self.subTest(pair=pair):
                with self.assertRaises(trace_cost.Failure):
                    trace_cost.slope(pair)


TRACE = """# Trace

## Steps of main

| step | line | code | i |
|---|---|---|---|
| 1 | 3 | `int i = 0;` | ? |
| 2 | 4 | `i++;` | 0 |

### Step 2.1: `f()`

| step | line | code |
|---|---|---|
| 2.1 | 9 | `return;` |

## Accesses to array elements

| step | line | array | element | access | value |
|---|---|---|---|---|---|
| 1 | 5 | `a` | `a[0]` | written | 1 |
| 2 | 6 | `a` | `a[0]` | read | 1 |
| 3 | 6 | `a` | `a[1]` | read | 0 |

## End
"""


class Counts(unittest.TestCase):
    def test_rows_and_accesses_without_headers(self):
        self.assertEqual(trace_cost.counts(TRACE), (3, 3))

    def test_no_accesses_table(self):
        self.assertEqual(trace_cost.counts(TRACE.split("## Accesses")[0]),
                         (3, 0))

    def test_no_rows(self):
        with self.assertRaises(trace_cost.Failure):
            trace_cost.counts("# Trace\n\n## End\n")


class Report(unittest.TestCase):
    def test_table_and_verdicts(self):
        ok, lines = printed([
            case("loop", (50, 100), 2.0, 1.6),
            case("depth 1000", (0, 1), 3.0, 1.0),
            case("array 10000", (500, 1000), 5.0, 4.0, accesses=2000)])
        for want in [
                "| loop | 50, 100 | 10, 20 | 2.00 | 1.60 | 1.25 | 1.00 |",
                "| depth 1000 | 0, 1 | 10, 20 | 3.00 | 1.00 | 3.00 | 1.50 |",
                "| array 10000 | 500, 1000 | 10, 20 | 5.00 | 4.00 | 1.25 "
                "| 2.50 |",
                "accesses: array 10000, 1000 passes: 2000 in the table of "
                "2000 made",
                "check: loop: tracer / gdb 1.25 within 1.5: holds",
                "check: depth 1000: tracer / loop 1.50 within 2.0: holds",
                "check: array 10000: tracer / loop 2.50 within 2.0: fails",
                "check: array 10000: every access in the table: holds"]:
            self.assertIn(want, lines)
        self.assertFalse(ok)

    def test_large_data(self):
        # Each bounded against the loop; the accesses the largest array's,
        # not the last case's.
        ok, lines = printed([
            case("loop", (50, 100), 2.0, 1.6),
            case("array 10000", (500, 1000), 3.0, 2.0, accesses=2000),
            case("grid 200x200", (2, 5), 4.2, 2.0),
            case("global 1000000", (500, 1000), 3.0, 2.0, accesses=7),
            case("heap 40MB", (500, 1000), 2.0, 2.0, accesses=9)])
        for want in [
                "| grid 200x200 | 2, 5 | 10, 20 | 4.20 | 2.00 | 2.10 "
                "| 2.10 |",
                "accesses: array 10000, 1000 passes: 2000 in the table of "
                "2000 made",
                "check: array 10000: tracer / loop 1.50 within 2.0: holds",
                "check: grid 200x200: tracer / loop 2.10 within 2.0: fails",
                "check: global 1000000: tracer / loop 1.50 within 2.0: "
                "holds",
                "check: heap 40MB: tracer / loop 1.00 within 2.0: holds",
                "check: array 10000: every access in the table: holds"]:
            self.assertIn(want, lines)
        self.assertFalse(ok)

    def test_all_hold(self):
        ok, lines = printed([
            case("loop", (50, 100), 2.0, 1.6),
            case("array 10", (50, 100), 3.0, 2.0, accesses=200)])
        self.assertIn("check: array 10: tracer / loop 1.50 within 2.0: "
                      "holds", lines)
        self.assertTrue(ok)

    def test_accesses_missing(self):
        ok, lines = printed([
            case("loop", (50, 100), 2.0, 1.6),
            case("array 10", (50, 100), 2.0, 2.0, accesses=199)])
        self.assertIn("check: array 10: every access in the table: fails",
                      lines)
        self.assertFalse(ok)

    def test_loop_bound(self):
        ok, lines = printed([case("loop", (50, 100), 3.1, 2.0)])
        self.assertIn("check: loop: tracer / gdb 1.55 within 1.5: fails",
                      lines)
        self.assertFalse(ok)


if __name__ == "__main__":
    unittest.main()
