"""The stopped program's memory as the recorder sees it: bytes, and which
of their bits memcheck knows to be defined."""
import re

import gdb


class Watched:
    """memcheck watches memory by making it unaddressable, and gives it
    back as defined when the watch goes, so its V bits are no use while or
    after it is watched.  Whether each watched byte is defined is kept here
    instead: as memcheck had it when the watch was set, and defined from the
    first store into it (a copy of an indeterminate value too, which
    memcheck would know)."""

    def __init__(self):
        self.defined = {}  # address -> whether the byte is defined

    def watch(self, address, size, undefined):
        for k in range(size):
            self.defined[address + k] = not undefined >> 8 * k & 0xff

    def stored(self, first, end):
        for byte in range(first, end):
            self.defined[byte] = True

    def forget(self, address, size):
        for k in range(size):
            self.defined.pop(address + k, None)

    def undefined_byte(self, address):
        """The undefined bits of a byte that memcheck cannot say of."""
        return 0 if self.defined.get(address, False) else 0xff


class Memory:
    """Bytes and their definedness, read a block at a time, for one look at
    the stopped program."""

    BLOCK = 64  # never crosses a page; memcheck answers slowly for more

    def __init__(self, watched):
        self.watched = watched
        self.blocks = {}
        self.vbits = {}

    def block(self, n):
        """The bytes of block n, or None where they cannot be read."""
        if n not in self.blocks:
            try:
                self.blocks[n] = bytes(gdb.selected_inferior().read_memory(
                    n * self.BLOCK, self.BLOCK))
            except gdb.MemoryError:
                self.blocks[n] = None
        return self.blocks[n]

    def vbits_of(self, n):
        """memcheck's V bits of block n, two hex digits (or "__") a byte;
        asked only of bytes whose definedness is wanted."""
        if n not in self.vbits:
            try:
                out = gdb.execute("monitor get_vbits 0x%x %d"
                                  % (n * self.BLOCK, self.BLOCK),
                                  to_string=True)
            except gdb.error:
                raise gdb.MemoryError("cannot read 0x%x" % (n * self.BLOCK))
            digits = re.sub(r"[^0-9a-f_]", "", out.split("Address")[0])
            self.vbits[n] = [digits[i:i + 2]
                             for i in range(0, 2 * self.BLOCK, 2)]
        return self.vbits[n]

    def pieces(self, address, size):
        """(block number, low, high) of each block the bytes lie in."""
        for n in range(address // self.BLOCK,
                       (address + max(size, 1) - 1) // self.BLOCK + 1):
            yield n, max(address - n * self.BLOCK, 0), \
                min(address + size - n * self.BLOCK, self.BLOCK)

    def bytes_at(self, address, size):
        """The bytes alone."""
        out = b""
        for n, low, high in self.pieces(address, size):
            block = self.block(n)
            if block is None:
                raise gdb.MemoryError("cannot read 0x%x" % address)
            out += block[low:high]
        return out

    def span(self, address, size):
        data, vbits = self.bytes_at(address, size), []
        for n, low, high in self.pieces(address, size):
            vbits += self.vbits_of(n)[low:high]
        return data, vbits

    def get(self, address, size):
        """The bytes and whether all of them are defined."""
        data, _ = self.span(address, size)
        return data, not self.undefined_bits(address, size)

    def read(self, address, size):
        """Bytes and whether all are defined, or None and False."""
        try:
            return self.get(address, size)
        except gdb.MemoryError:
            return None, False

    def undefined_bits(self, address, size):
        """Which bits are undefined, as a little-endian number: a bit-field
        is defined when its own bits are, whatever its neighbours'."""
        bits = 0
        for k, v in enumerate(self.span(address, size)[1]):
            if v == "__":
                byte = self.watched.undefined_byte(address + k)
            else:
                byte = int(v, 16)
            bits |= byte << 8 * k
        return bits


class Held:
    """Bytes held apart from the program's memory, as a result is, at
    address 0."""

    def __init__(self, data):
        self.data = data

    def get(self, address, size):
        return self.data[address:address + size], True

    def bytes_at(self, address, size):
        return self.data[address:address + size]

    def undefined_bits(self, address, size):
        return 0


def element_bytes(address, size):
    """An element's bytes as they are now, without their definedness."""
    try:
        return bytes(gdb.selected_inferior().read_memory(address, size))
    except gdb.MemoryError:
        return None
