"""One look's bytes (recorder/memory.py) over a memory of the test's own:
what a look keeps of the watched bytes a look before read, and what it
asks again, so that a large array's bytes are not read at every row."""
import os
import sys
import types
import unittest

sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "trace"))
# The module runs inside gdb: what it needs of it here, stood in for.
STUB = types.ModuleType("gdb")
STUB.error = type("error", (Exception,), {})
STUB.MemoryError = type("MemoryError", (STUB.error,), {})
sys.modules.setdefault("gdb", STUB)
from recorder import memory  # noqa: E402

BLOCK = memory.Memory.BLOCK


class Program:
    """The program's bytes, which a store changes, and the blocks read."""

    def __init__(self, size):
        self.data = bytearray(range(256)) * (size // 256)
        self.reads = []

    def read(self, address, size):
        self.reads.append((address, size))
        return bytes(self.data[address:address + size])


class Looks(unittest.TestCase):
    def setUp(self):
        self.program = Program(4096)
        self.saved = memory.read_bytes
        memory.read_bytes = self.program.read
        self.watched = memory.Watched()
        # A watched object over blocks 4 to 9 and half of block 10.
        self.watched.watch(4 * BLOCK, bytes(6 * BLOCK + BLOCK // 2))

    def tearDown(self):
        memory.read_bytes = self.saved

    def look(self, earlier=None):
        return memory.Memory(self.watched, earlier)

    def test_bytes(self):
        """Any bytes, across blocks, in one request or block by block."""
        first = self.look()
        cases = [(4 * BLOCK + 3, 200), (0, 1), (BLOCK - 1, 2), (700, 0),
                 (10 * BLOCK, BLOCK)]
        for address, size in cases:
            with self.subTest(address=address, size=size):
                self.assertEqual(first.bytes_at(address, size),
                                 bytes(self.program.data[
                                     address:address + size]))
        self.program.reads.clear()
        first.fetch(20 * BLOCK + 5, 3 * BLOCK)
        self.assertEqual(self.program.reads, [(20 * BLOCK, 4 * BLOCK)])

    def test_kept(self):
        """The watched part of what a look read is kept for the looks
        after; the bytes beside it, a store's block and what the last few
        looks did not use are read again."""
        first = self.look()
        first.bytes_at(4 * BLOCK, 7 * BLOCK)  # the object and past it
        self.program.data[10 * BLOCK + 40] = 0  # beside it, not watched
        self.program.reads.clear()
        second = self.look(first)
        self.assertEqual(second.bytes_at(4 * BLOCK, 6 * BLOCK),
                         bytes(self.program.data[4 * BLOCK:10 * BLOCK]))
        self.assertEqual(self.program.reads, [])
        self.assertEqual(second.bytes_at(10 * BLOCK + 40, 1), b"\0")
        self.assertEqual(self.program.reads, [(10 * BLOCK, BLOCK)])
        # A store the watch told of: its block read again.
        self.program.data[5 * BLOCK] = 7
        second.forget(5 * BLOCK, 5 * BLOCK + 1)
        third = self.look(second)
        self.program.reads.clear()
        self.assertEqual(third.bytes_at(5 * BLOCK, 1), b"\7")
        self.assertEqual(self.program.reads, [(5 * BLOCK, BLOCK)])
        # Used at every look: kept; unused for KEPT_LOOKS looks: no longer.
        look = third
        self.program.reads.clear()
        for _ in range(memory.KEPT_LOOKS):
            look = self.look(look)
            look.bytes_at(5 * BLOCK, 1)
        self.assertEqual(self.program.reads, [])
        look.bytes_at(4 * BLOCK, 1)
        self.assertEqual(self.program.reads, [(4 * BLOCK, BLOCK)])

    def test_watch_gone(self):
        """A look after the watch went keeps none of its bytes, which the
        program may store into unseen now."""
        first = self.look()
        first.bytes_at(4 * BLOCK, 2 * BLOCK)
        second = self.look(first)  # the same watches: kept as they are
        self.watched.forget(4 * BLOCK)
        self.program.reads.clear()
        self.look(second).bytes_at(4 * BLOCK, 2 * BLOCK)
        self.assertEqual(self.program.reads, [(4 * BLOCK, BLOCK),
                                              (5 * BLOCK, BLOCK)])


if __name__ == "__main__":
    unittest.main()
