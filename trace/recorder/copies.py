"""The program's own calls of a library's copy (memcpy, memmove, mempcpy,
and the string copies, strcpy, strncpy, strcat and theirs) and of memset:
memcheck keeps no V bits in watched memory (memory.Watched), so the bytes
a copy stores there are given the definedness of those it copied, read at
the call, where its arguments are, and set as it stores and as it
returns; all that memset sets, defined."""
import gdb

# The copies caught, by their names in the program's calls, each taking
# the destination and the source first, and what each copies: "bytes",
# as many as its third argument; "string", the source to its NUL and the
# NUL; "padded", that but at most its third argument's bytes, NULs past
# the string's; "appended" and "appended at most", a string, or its first
# bytes as many as the third argument and a NUL, onto the end of the
# destination's; "filled", as many bytes as its third argument, all set
# (memset, whose second argument is no source).
COPY = {"memcpy": "bytes", "memmove": "bytes", "mempcpy": "bytes",
        "__memcpy_chk": "bytes", "__memmove_chk": "bytes",
        "__mempcpy_chk": "bytes",
        "strcpy": "string", "stpcpy": "string", "__strcpy_chk": "string",
        "__stpcpy_chk": "string",
        "strncpy": "padded", "stpncpy": "padded", "__strncpy_chk": "padded",
        "__stpncpy_chk": "padded",
        "strcat": "appended", "__strcat_chk": "appended",
        "strncat": "appended at most", "__strncat_chk": "appended at most",
        "memset": "filled", "__memset_chk": "filled"}
# Bytes of a copy's source whose definedness is read at most.
COPIED_MOST = 1 << 16
# A string is looked through for its NUL in pieces as large, and aligned
# so, that none crosses into a page that may not be there.
PIECE = 64


class Copies:
    def __init__(self, run):
        self.run = run
        self.calls = {}  # breakpoint number -> what it copies, or "return"
        # (destination, each byte's undefined bits) of a copy into watched
        # memory, from its call to its return
        self.pending = None

    def site(self, call, after, function):
        """A call of a copy at pc call, which returns to after."""
        self.calls[gdb.Breakpoint("*0x%x" % call,
                                  internal=True).number] = COPY[function]
        self.calls[gdb.Breakpoint("*0x%x" % after,
                                  internal=True).number] = "return"

    def stopped(self, numbers):
        """Deals with the copies' breakpoints among those hit; whether
        there were any."""
        mine = [n for n in numbers if n in self.calls]
        for number in mine:
            if self.calls[number] != "return":
                self.called(gdb.newest_frame(), self.calls[number])
            elif self.pending is not None:
                first, bits = self.pending
                self.stored(first, first + len(bits))
                self.run.watches.filled(first, first + len(bits))
                self.pending = None
        return bool(mine)

    def called(self, frame, how):
        def arg(name):
            return int(frame.read_register(name)) & (2 ** 64 - 1)
        self.pending = None
        first, source = arg("rdi"), arg("rsi")
        memory = self.run.memory()
        limit = arg("rdx") if how in ("bytes", "padded", "appended at most",
                                      "filled") else COPIED_MOST
        if how.startswith("appended"):
            end = string_length(memory, first, COPIED_MOST)
            if end is None:
                return
            first += end
        length = limit if how in ("bytes", "filled") else \
            string_length(memory, source, min(limit, COPIED_MOST))
        if length is None:
            return
        # The bytes taken from the source, and the NULs the copy adds.
        taken, added = {
            "bytes": (limit, 0), "string": (length + 1, 0),
            "appended": (length + 1, 0),
            "padded": (min(length + 1, limit),
                       limit - min(length + 1, limit)),
            "appended at most": (length, 1), "filled": (0, limit)}[how]
        if not 0 < taken + added <= COPIED_MOST or self.run.watched.within(
                first, first + taken + added) is None:
            return
        try:
            bits = memory.undefined_bytes(source, taken) if taken else b""
        except gdb.MemoryError:
            return
        self.pending = (first, bits + bytes(added))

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


def string_length(memory, address, most):
    """The bytes before the first NUL from address, at most most; None
    where they cannot be read."""
    length = 0
    while length < most:
        at = address + length
        piece = min(PIECE - at % PIECE, most - length)
        try:
            data = memory.bytes_at(at, piece)
        except gdb.MemoryError:
            return None
        if b"\0" in data:
            return length + data.index(b"\0")
        length += piece
    return most
