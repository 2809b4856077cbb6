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

    def block(self, n):
        if n not in self.blocks:
            start = n * self.BLOCK
            try:
                data = bytes(gdb.selected_inferior().read_memory(
                    start, self.BLOCK))
                out = gdb.execute("monitor get_vbits 0x%x %d"
                                  % (start, self.BLOCK), to_string=True)
            except (gdb.error, gdb.MemoryError):
                self.blocks[n] = None
            else:
                digits = re.sub(r"[^0-9a-f_]", "", out.split("Address")[0])
                self.blocks[n] = data, [digits[i:i + 2] for i in
                                        range(0, 2 * self.BLOCK, 2)]
        return self.blocks[n]

    def span(self, address, size):
        data, vbits = b"", []
        for n in range(address // self.BLOCK,
                       (address + max(size, 1) - 1) // self.BLOCK + 1):
            block = self.block(n)
            if block is None:
                raise gdb.MemoryError("cannot read 0x%x" % address)
            low = max(address - n * self.BLOCK, 0)
            high = min(address + size - n * self.BLOCK, self.BLOCK)
            data += block[0][low:high]
            vbits += block[1][low:high]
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

    def undefined_bits(self, address, size):
        return 0


def element_bytes(address, size):
    """An element's bytes as they are now, without their definedness."""
    try:
        return bytes(gdb.selected_inferior().read_memory(address, size))
    except gdb.MemoryError:
        return None
