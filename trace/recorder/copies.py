"""The program's own calls of a library's copy (memcpy, memmove, mempcpy):
memcheck keeps no V bits in watched memory (memory.Watched), so the bytes
a copy stores there are given the definedness of those it copied, read at
the call, where its arguments are, and set as it stores and as it
returns."""
import gdb

# The copies caught, by their names in the program's calls; each takes
# the destination, the source and the size first.
COPY = ("memcpy", "memmove", "mempcpy", "__memcpy_chk", "__memmove_chk",
        "__mempcpy_chk")
# Bytes of a copy's source whose definedness is read at most.
COPIED_MOST = 1 << 16


class Copies:
    def __init__(self, run):
        self.run = run
        self.calls = {}  # breakpoint number -> "call" or "return"
        # (destination, each byte's undefined bits) of a copy into watched
        # memory, from its call to its return
        self.pending = None

    def site(self, call, after):
        """A call of a copy at pc call, which returns to after."""
        self.calls[gdb.Breakpoint("*0x%x" % call,
                                  internal=True).number] = "call"
        self.calls[gdb.Breakpoint("*0x%x" % after,
                                  internal=True).number] = "return"

    def stopped(self, numbers):
        """Deals with the copies' breakpoints among those hit; whether
        there were any."""
        mine = [n for n in numbers if n in self.calls]
        for number in mine:
            if self.calls[number] == "call":
                self.called(gdb.newest_frame())
            elif self.pending is not None:
                first, bits = self.pending
                self.stored(first, first + len(bits))
                self.pending = None
        return bool(mine)

    def called(self, frame):
        def arg(name):
            return int(frame.read_register(name)) & (2 ** 64 - 1)
        self.pending = None
        first, source, size = arg("rdi"), arg("rsi"), arg("rdx")
        if not 0 < size <= COPIED_MOST or \
                self.run.watched.within(first, first + size) is None:
            return
        try:
            bits = self.run.memory().undefined_bytes(source, size)
        except gdb.MemoryError:
            return
        self.pending = (first, bits)

    def stored(self, first, end):
        """A store into watched bytes: defined, but those a copy under way
        copied from undefined ones."""
        self.run.watched.stored(first, end)
        if self.pending is None:
            return
        start, bits = self.pending
        low, high = max(first, start), min(end, start + len(bits))
        if low < high:
            self.run.watched.undefine(low, bits[low - start:high - start])
