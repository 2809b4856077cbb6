"""A watched object's bytes as last seen, page by page of memory.  A page
of the stack that the program has not touched yet cannot be read, as
valgrind maps the stack as it grows: its bytes are unknown until they can
be read, and no store is ever told from them, nor its absence."""
from .hidden import read_bytes

PAGE = 4096


def pieces(address, size):
    """(offset, length) of size bytes from address, one a page."""
    out, at, end = [], address, address + size
    while at < end:
        upto = min((at // PAGE + 1) * PAGE, end)
        out.append((at - address, upto - at))
        at = upto
    return out


class LastSeen:
    def __init__(self, address, size):
        self.address = address
        self.bytes = bytearray(size)
        whole = read_bytes(address, size)
        if whole is not None:
            self.bytes[:] = whole
            self.unknown = set()
        else:
            self.unknown = set(pieces(address, size))
            self.learn()

    def learn(self):
        """Takes the pages that can be read now for what they hold: the
        program touched them, and a watch told of what it stored there."""
        for offset, length in sorted(self.unknown):
            data = read_bytes(self.address + offset, length)
            if data is not None:
                self.bytes[offset:offset + length] = data
                self.unknown.discard((offset, length))

    def note(self, first, now):
        """The bytes from first on are now as seen."""
        offset = first - self.address
        self.bytes[offset:offset + len(now)] = now
        if self.unknown:
            self.learn()

    def part(self, first, end):
        return bytes(self.bytes[first - self.address:end - self.address])

    def compared(self):
        """(as last seen, as now) for the whole object: a page unknown
        before, or unreadable still, the same in both; the new seen."""
        old, now = bytearray(self.bytes), bytearray(self.bytes)
        for offset, length in pieces(self.address, len(self.bytes)):
            data = read_bytes(self.address + offset, length)
            if data is None:
                continue
            if (offset, length) in self.unknown:
                old[offset:offset + length] = data
                self.unknown.discard((offset, length))
            now[offset:offset + length] = data
        self.bytes[:] = now
        return bytes(old), bytes(now)
