"""A watched object's scalar parts by arithmetic: those some bytes of
memory cover, their names, those whose bytes changed, and the arrays an
object holds."""
import os
import sys
import unittest

sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "trace"))
from recorder import layout as shapes  # noqa: E402
from recorder.layout import Array, Layout, Record, Scalar, arrays, \
    bounded, record  # noqa: E402

BASE = 0x1000
INT, LONG, CHAR = Scalar(4, "int"), Scalar(8, "long"), Scalar(1, "char")


def member(offset, name, shape):
    return (offset, "." + name, "." + name, shape)


INTS = Layout("a", BASE, Array(0, 10000, INT))  # int a[10000]
GRID = Layout("g", BASE, Array(0, 3, Array(0, 4, INT)))  # int g[3][4]
POINT = Record(12, [member(0, "x", INT), member(4, "y", INT),
                    member(8, "z", INT)])
POINTS = Layout("p", BASE, Array(0, 5, POINT))  # struct {int x, y, z;} p[5]
NODE = Record(16, [member(0, "value", INT), member(8, "next", LONG)])
BLOCK = Layout("heap9#1", BASE, NODE)  # a block of one struct, padded
BOOK = Record(16, [member(0, "id", INT), member(4, "marks", Array(0, 3, INT))])
SHELF = Layout("shelf", BASE, Array(0, 3, BOOK))
BOX = Record(16, [member(0, "a", Array(0, 3, INT)), member(12, "n", INT)])
# struct Queue : Base { int count; }, Base holding int items[3]
QUEUE = Record(16, [(0, "", ".Base", Record(12, [
    member(0, "items", Array(0, 3, INT))])), member(12, "count", INT)])
ITEMS = Layout("qu", BASE, Array(0, 3, INT), (".items", ".Base.items"))
UNION = Scalar(4, "union", [(".b", "in a union")])


class Covered(unittest.TestCase):
    def test_covered(self):
        cases = [
            # layout, address, size: the leaves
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
            (POINTS, BASE + 12 * 2 + 8, 4, [8]),  # the member z of p[2]
            (POINTS, BASE + 12 * 1 + 8, 8, [5, 6]),  # p[1].z and p[2].x
            (BLOCK, BASE + 8, 8, [1]),  # its next
            (BLOCK, BASE + 4, 4, []),  # padding alone
            (BLOCK, BASE + 2, 4, [0]),  # a value's last bytes and padding
            (BLOCK, BASE, 16, [0, 1]),  # the whole copied
            (SHELF, BASE + 16 * 2 + 4 + 4, 4, [10]),  # shelf[2].marks[1]
            (SHELF, BASE + 16 * 1, 4, [4]),  # shelf[1].id
            (SHELF, BASE + 16 * 1 + 12, 8, [7, 8]),  # over two elements
        ]
        for layout, address, size, want in cases:
            with self.subTest(name=layout.name, address=address, size=size):
                self.assertEqual(list(layout.covered(address, size or 1)),
                                 want)

    def test_bounds(self):
        self.assertEqual((INTS.count, INTS.end), (10000, BASE + 40000))
        self.assertEqual((GRID.count, GRID.end), (12, BASE + 48))
        self.assertEqual((BLOCK.count, BLOCK.end), (2, BASE + 16))
        self.assertEqual((SHELF.count, SHELF.end), (12, BASE + 48))
        self.assertEqual(Layout("e", BASE, Array(0, 0, INT)).end, BASE)
        self.assertEqual(INTS.element_address(9999), BASE + 4 * 9999)
        self.assertEqual(POINTS.element_address(3), BASE + 12)
        self.assertEqual((BLOCK.element_address(1), BLOCK.element_end(1)),
                         (BASE + 8, BASE + 16))
        self.assertEqual((SHELF.element_address(10), SHELF.element_end(10)),
                         (BASE + 40, BASE + 44))
        self.assertEqual([BLOCK.kind(0), BLOCK.kind(1)], ["int", "long"])

    def test_stored(self):
        """The bytes a store made defined."""
        cases = [
            (INTS, BASE + 8, 4, (BASE + 8, BASE + 12)),
            (INTS, BASE + 4 * 6 + 2, 4, (BASE + 26, BASE + 30)),  # its own
            (INTS, BASE - 4, 8, (BASE, BASE + 4)),  # within the object
            (INTS, BASE + 4 * 9999, 8, (BASE + 4 * 9999, BASE + 40000)),
            (INTS, BASE + 9, None, (BASE + 8, BASE + 12)),  # all of a[2]
            (BLOCK, BASE + 4, 4, (BASE + 4, BASE + 8)),  # padding
            (BLOCK, BASE + 5, None, (BASE + 5, BASE + 6)),
        ]
        for layout, address, size, want in cases:
            with self.subTest(name=layout.name, address=address, size=size):
                self.assertEqual(layout.stored(address, size), want)


class Names(unittest.TestCase):
    def test_names(self):
        cases = [
            # layout, leaf: as the trace names it after the variable, its
            # cell within the frame
            (INTS, 0, "[0]", "a[0]"),
            (INTS, 9999, "[9999]", "a[9999]"),
            (GRID, 0, "[0][0]", "g[0][0]"),
            (GRID, 3, "[0][3]", "g[0][3]"),
            (GRID, 4, "[1][0]", "g[1][0]"),
            (GRID, 11, "[2][3]", "g[2][3]"),
            (Layout("c", BASE, Array(0, 2, Array(0, 3, Array(0, 4, CHAR)))),
             23, "[1][2][3]", "c[1][2][3]"),
            (Layout("f", BASE, Array(1, 5, LONG)), 0, "[1]", "f[1]"),
            (Layout("o", BASE, INT), 0, "", "o"),  # an object of one
            (BLOCK, 0, ".value", "heap9#1.value"),
            (BLOCK, 1, ".next", "heap9#1.next"),
            (POINTS, 14, "[4].z", "p[4].z"),
            (SHELF, 0, "[0].id", "shelf[0].id"),
            (SHELF, 9, "[2].marks[0]", "shelf[2].marks[0]"),
            (SHELF, 10, "[2].marks[1]", "shelf[2].marks[1]"),
            (SHELF, 11, "[2].marks[2]", "shelf[2].marks[2]"),
            (Layout("b", BASE, Array(0, 3, INT), (".a", ".a")), 1,
             ".a[1]", "b.a[1]"),
            # a base class's member: no name in the trace, its cell's
            (ITEMS, 2, ".items[2]", "qu.Base.items[2]"),
            (Layout("qu", BASE, QUEUE), 3, ".count", "qu.count"),
        ]
        for layout, index, suffix, cell in cases:
            with self.subTest(cell):
                self.assertEqual((layout.suffix(index),
                                  layout.element_name(index)), (suffix, cell))


class Shapes(unittest.TestCase):
    def test_arrays(self):
        """The arrays a local holds: an array whole, a struct's member
        arrays each, none inside a union."""
        cases = [
            (INT, [], []),
            (Array(0, 3, INT), [(0, "", "")], []),
            (BOX, [(0, ".a", ".a")], []),
            (Array(0, 3, BOOK), [(0, "", "")], []),  # whole, not its marks
            (QUEUE, [(0, ".items", ".Base.items")], []),
            (Record(24, [member(0, "in", BOX),
                         member(16, "m", Array(0, 2, INT))]),
             [(0, ".in.a", ".in.a"), (16, ".m", ".m")], []),
            (Record(8, [member(0, "w", UNION), member(4, "k", INT)]),
             [], [(".w.b", "in a union")]),
        ]
        for shape, want, hidden in cases:
            with self.subTest(want=want, hidden=hidden):
                found, why = arrays(shape)
                self.assertEqual([f[:3] for f in found], want)
                self.assertEqual(why, hidden)

    def test_record(self):
        """Members in order of their offsets; overlapping ones, or none,
        the whole object one scalar."""
        shape = record(8, [member(4, "k", INT), member(0, "j", INT)], "s")
        self.assertEqual([p[1] for p in shape.parts], [".j", ".k"])
        self.assertEqual(shape.leaves, 2)
        for parts in ([member(0, "j", LONG), member(4, "k", INT)], []):
            whole = record(8, parts, "s")
            self.assertEqual((type(whole), whole.kind, whole.size),
                             (Scalar, "s", 8))
        # A member with no leaves, a zero-length array, counts none.
        self.assertEqual(Record(4, [member(0, "x", INT), member(
            4, "tail", Array(0, 0, INT))]).leaves, 1)

    def test_member(self):
        """A member as the trace names it and as its cell is named."""
        cases = [(".x", None, (".x", ".x")),
                 (None, "Base", ("", ".Base")),  # a base class
                 (None, None, ("", ""))]  # an anonymous member
        for name, base, want in cases:
            with self.subTest(name=name, base=base):
                self.assertEqual(shapes.member(4, name and name[1:], base,
                                               INT)[1:3], want)


def drawn(shape):
    """A shape as plain data, to compare."""
    if isinstance(shape, Array):
        return ("array", shape.low, shape.count, drawn(shape.element))
    if isinstance(shape, Record):
        return ("record", shape.size,
                [(o, n, c, drawn(s)) for o, n, c, s in shape.parts])
    return shape.kind


# struct table {int n; int cells[10]; int tail;}, watched 16 bytes at most
TABLE = Record(48, [member(0, "n", INT), member(4, "cells", Array(
    0, 10, INT)), member(44, "tail", INT)])
N, TAIL = (0, ".n", ".n", "int"), (0, ".tail", ".tail", "int")
FOUR = ("array", 0, 4, "int")
TWO = Record(24, [member(0, "a", Array(0, 3, INT)),
                  member(12, "b", Array(0, 3, INT))])


class Bounded(unittest.TestCase):
    def test_bounded(self):
        """An array of more bytes than watched, wherever it lies, watched
        in its first elements alone; the members around it each a piece
        of their own; what fits watched whole."""
        cases = [
            # shape: the pieces, the arrays cut
            (Array(0, 10, INT), [(0, "", "", FOUR)], [("", 4, 9, 4)]),
            (Array(0, 4, INT), [(0, "", "", FOUR)], []),
            (INT, [(0, "", "", "int")], []),
            (Scalar(100, "union"), [(0, "", "", "union")], []),  # whole
            (POINT, [(0, "", "", drawn(POINT))], []),
            # more bytes than watched, none in one array: whole
            (TWO, [(0, "", "", drawn(TWO))], []),
            (TABLE, [(0, "", "", ("record", 4, [N])),
                     (4, ".cells", ".cells", FOUR),
                     (44, "", "", ("record", 4, [TAIL]))],
             [(".cells", 4, 9, 4)]),
            # an array of elements each too large: its first one, cut
            (Array(1, 3, TABLE), [(0, "[1]", "[1]", ("record", 4, [N])),
                                  (4, "[1].cells", "[1].cells", FOUR),
                                  (44, "[1]", "[1]", ("record", 4, [TAIL]))],
             [("[1].cells", 4, 9, 4), ("", 2, 3, 1)]),
            # a base class's array: named as the object's own
            (Record(44, [(0, "", ".Base", Record(40, [member(
                0, "items", Array(0, 10, INT))])), member(40, "n", INT)]),
             [(0, ".items", ".Base.items", FOUR),
              (40, "", "", ("record", 4, [N]))], [(".items", 4, 9, 4)]),
        ]
        for shape, pieces, cut in cases:
            with self.subTest(pieces=pieces):
                found, why = bounded(shape, 16)
                self.assertEqual([(o, p, c, drawn(s)) for o, p, c, s in
                                  found], pieces)
                self.assertEqual(why, cut)
        # The path of the array in its object goes before every piece's.
        found, _ = bounded(TABLE, 16, ".t", ".T")
        self.assertEqual([f[1:3] for f in found],
                         [(".t", ".T"), (".t.cells", ".T.cells"),
                          (".t", ".T")])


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
        # Padding is no leaf; a leaf across two pieces is found once.
        padded = bytes(4) + b"\1" + bytes(11)
        self.assertEqual(BLOCK.changed(bytes(16), padded), [])
        pairs = Layout("b", BASE, Array(0, 100, Record(12, [
            member(0, "x", LONG), member(8, "y", INT)])))
        new = bytearray(1200)
        new[1021] = new[1026] = 1  # the x of b[85], over a piece's end
        self.assertEqual(pairs.changed(bytes(1200), bytes(new)), [170])


if __name__ == "__main__":
    unittest.main()
