"""A library call's accesses as spans: one for each kind and run of
adjacent elements of one array, begun anew for each call."""
import os
import sys
import unittest

sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "trace"))
from recorder import spans  # noqa: E402


def run(accesses):
    """The spans left after each (call, array, index, kind), with the new
    and the swallowed ones counted."""
    s = spans.Spans()
    made = swallowed = 0
    for access in accesses:
        _, new, gone = s.add(*access)
        made += new
        swallowed += len(gone)
    return [(x["array"], x["kind"], x["low"], x["high"])
            for x in s.spans], made, swallowed


class Spans(unittest.TestCase):
    def test_spans(self):
        cases = [
            # strlen, a byte at a time
            ([(1, "s", i, "read") for i in range(6)],
             [("s", "read", 0, 5)], 1, 0),
            # printf: its strlen, then the copy, over the same elements
            ([(1, "s", i, "read") for i in list(range(6)) + list(range(5))],
             [("s", "read", 0, 5)], 1, 0),
            # strncpy over itself: reads and writes apart
            ([(1, "s", i, "read") if k % 2 == 0 else (1, "s", i + 2, "write")
              for i in range(5) for k in (0, 1)],
             [("s", "read", 0, 4), ("s", "write", 2, 6)], 2, 0),
            # backwards, and one element alone
            ([(1, "a", 3, "read"), (1, "a", 2, "read"), (1, "a", 7, "read")],
             [("a", "read", 2, 3), ("a", "read", 7, 7)], 2, 0),
            # a gap filled: the two spans become one
            ([(1, "a", 0, "read"), (1, "a", 2, "read"), (1, "a", 1, "read")],
             [("a", "read", 0, 2)], 2, 1),
            # two arrays side by side stay apart
            ([(1, "a", 0, "read"), (1, "b", 1, "read")],
             [("a", "read", 0, 0), ("b", "read", 1, 1)], 2, 0),
            # a new call begins again
            ([(1, "a", 0, "read"), (2, "a", 1, "read")],
             [("a", "read", 1, 1)], 2, 0),
        ]
        for accesses, want, made, swallowed in cases:
            with self.subTest(accesses=accesses):
                self.assertEqual(run(accesses), (want, made, swallowed))

    def test_span_label(self):
        cases = [("s[0]", "s[0]", "s[0]"), ("s[0]", "s[5]", "s[0..5]"),
                 ("main::s[2]", "main::s[6]", "main::s[2..6]"),
                 ("heap8#1[1]", "heap8#1[3]", "heap8#1[1..3]"),
                 ("g[0][1]", "g[0][2]", "g[0][1..2]"),
                 ("g[0][1]", "g[1][0]", "g[0][1]..g[1][0]"),
                 ("heap9#1", "heap9#1", "heap9#1"),
                 # members of structs: the last index alone only where
                 # nothing follows it
                 ("b.a[0]", "b.a[2]", "b.a[0..2]"),
                 ("p[1].m[0]", "p[1].m[3]", "p[1].m[0..3]"),
                 ("p[1].x", "p[3].x", "p[1].x..p[3].x"),
                 ("p[1].m[2]", "p[2].id", "p[1].m[2]..p[2].id"),
                 ("p[0].id", "p[0].m[2]", "p[0].id..p[0].m[2]")]
        for first, last, want in cases:
            with self.subTest(first=first, last=last):
                self.assertEqual(spans.span_label(first, last), want)


if __name__ == "__main__":
    unittest.main()
