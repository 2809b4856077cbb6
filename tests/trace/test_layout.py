"""An array's elements by arithmetic: those some bytes of memory cover,
their names, and those whose bytes changed."""
import os
import sys
import unittest

sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "trace"))
from recorder.layout import Layout  # noqa: E402

BASE = 0x1000
INTS = Layout("a", BASE, 4, [(0, 10000)])  # int a[10000]
GRID = Layout("g", BASE, 4, [(0, 3), (0, 4)])  # int g[3][4]
POINTS = Layout("p", BASE, 12, [(0, 5)])  # struct {int x, y, z;} p[5]
BLOCK = Layout("heap9#1", BASE, 16, [])  # a block of one struct


class Covered(unittest.TestCase):
    def test_covered(self):
        cases = [
            # layout, address, size: the elements
            (INTS, BASE, 4, [0]),
            (INTS, BASE + 4 * 9999, 4, [9999]),
            (INTS, BASE + 4 * 5000, 8, [5000, 5001]),  # rep stosq
            (INTS, BASE + 4 * 6, 16, [6, 7, 8, 9]),  # a vector store
            (INTS, BASE + 4 * 6 + 2, 4, [6, 7]),  # unaligned, over two
            (INTS, BASE + 4 * 3 + 3, 1, [3]),  # a byte of one
            (INTS, BASE - 8, 16, [0, 1]),  # a load from before the start
            (INTS, BASE + 4 * 9998, 32, [9998, 9999]),  # and past the end
            (INTS, BASE - 4, 4, []),
            (INTS, BASE + 40000, 4, []),
            (INTS, BASE + 8, None, [2]),  # a size the operand does not tell
            (GRID, BASE + 4 * 5, 4, [5]),
            (POINTS, BASE + 12 * 2 + 8, 4, [2]),  # the field z of p[2]
            (POINTS, BASE + 12 * 1 + 8, 8, [1, 2]),
            (BLOCK, BASE + 12, 4, [0]),
        ]
        for layout, address, size, want in cases:
            with self.subTest(name=layout.name, address=address, size=size):
                self.assertEqual(list(layout.covered(address, size or 1)),
                                 want)

    def test_bounds(self):
        self.assertEqual((INTS.count, INTS.end), (10000, BASE + 40000))
        self.assertEqual((GRID.count, GRID.end), (12, BASE + 48))
        self.assertEqual((BLOCK.count, BLOCK.end), (1, BASE + 16))
        self.assertEqual(Layout("e", BASE, 4, [(0, 0)]).end, BASE)
        self.assertEqual(INTS.element_address(9999), BASE + 4 * 9999)
        self.assertEqual(POINTS.element_address(3), BASE + 36)


class Names(unittest.TestCase):
    def test_names(self):
        cases = [
            (INTS, 0, "a[0]"),
            (INTS, 9999, "a[9999]"),
            (GRID, 0, "g[0][0]"),
            (GRID, 3, "g[0][3]"),
            (GRID, 4, "g[1][0]"),
            (GRID, 11, "g[2][3]"),
            (Layout("c", BASE, 1, [(0, 2), (0, 3), (0, 4)]), 23, "c[1][2][3]"),
            (Layout("f", BASE, 8, [(1, 5)]), 0, "f[1]"),  # a lower bound
            (BLOCK, 0, "heap9#1"),
        ]
        for layout, index, want in cases:
            with self.subTest(want):
                self.assertEqual(layout.element_name(index), want)


class Changed(unittest.TestCase):
    def test_changed(self):
        old = bytes(40000)

        def stored(*pairs):
            data = bytearray(old)
            for index, byte in pairs:
                data[4 * index + byte] = 1
            return bytes(data)
        cases = [
            (old, []),
            (stored((0, 0)), [0]),
            (stored((9999, 3)), [9999]),
            (stored((255, 3), (256, 0)), [255, 256]),  # across a piece
            (stored((7, 1), (7, 2), (4000, 0)), [7, 4000]),
        ]
        for new, want in cases:
            with self.subTest(want=want):
                self.assertEqual(INTS.changed(old, new), want)
        # Bytes that could not be read: every element may have changed.
        self.assertEqual(GRID.changed(bytes(48), None), list(range(12)))


if __name__ == "__main__":
    unittest.main()
