"""The stopped program's memory as the recorder sees it: bytes, and which
of their bits memcheck knows to be defined."""
import gdb

import monitor


WHOLE_BYTES = bytes([0] + [0xff] * 255)


class Watched:
    """memcheck watches memory by making it unaddressable, and gives it
    back as defined when the watch goes, so its V bits are no use while or
    after it is watched.  Whether each watched byte is defined is kept here
    instead: as memcheck had it when the watch was set, and defined from the
    first store into it (a copy of an indeterminate value too, which
    memcheck would know)."""

    def __init__(self):
        # first address -> [end, each byte's undefined bits], of each
        # watched object
        self.objects = {}

    def watch(self, address, undefined):
        """undefined: each byte's undefined bits, as memcheck had them; a
        byte is kept whole, defined or not."""
        self.objects[address] = [address + len(undefined), bytearray(
            bytes(undefined).translate(WHOLE_BYTES))]

    def holding(self, address, size):
        """The first address and the bits of the watched object that holds
        the bytes, or None."""
        for first, (end, bits) in self.objects.items():
            if first <= address and address + size <= end:
                return first, bits
        return None

    def stored(self, first, end):
        for start, (stop, bits) in self.objects.items():
            low, high = max(first, start), min(end, stop)
            if low < high:
                bits[low - start:high - start] = bytes(high - low)

    def forget(self, address):
        self.objects.pop(address, None)

    def covers(self, address, size):
        """Whether the bytes lie all in one watched object."""
        return self.holding(address, size) is not None

    def undefined(self, address, size):
        """The undefined bits of bytes in one watched object, a byte each."""
        first, bits = self.holding(address, size)
        return bytes(bits[address - first:address - first + size])

    def undefined_byte(self, address):
        """The undefined bits of a byte that memcheck cannot say of."""
        held = self.holding(address, 1)
        return 0xff if held is None else held[1][address - held[0]]


# Bytes asked of memcheck in one check_memory: it answers as fast for a
# kilobyte as for a byte, and a frame's locals lie side by side.
CHECKED = 1024
# get_vbits answers in time that grows with the bytes, but less than in
# step with them: a large object's are asked for this many at a time.
VBITS_PIECE = 4096


def get_vbits(address, size):
    """memcheck's V bits of the bytes, two hex digits (or "__") a byte."""
    try:
        out = gdb.execute("monitor get_vbits 0x%x %d" % (address, size),
                          to_string=True)
    except gdb.error:
        raise gdb.MemoryError("cannot read 0x%x" % address)
    return monitor.vbits(out, size)


class Memory:
    """Bytes and their definedness, read a block at a time, for one look at
    the stopped program."""

    BLOCK = 64  # never crosses a page; get_vbits answers slowly for more

    def __init__(self, watched):
        self.watched = watched
        self.blocks = {}
        self.vbits = {}
        self.known = []  # (first, end) that check_memory found defined
        self.given = {}  # address -> the bytes of a local, as gdb read it

    def block(self, n):
        """The bytes of block n, or None where they cannot be read."""
        if n not in self.blocks:
            self.blocks[n] = read_bytes(n * self.BLOCK, self.BLOCK)
        return self.blocks[n]

    def fetch(self, address, size):
        """Reads the blocks of size bytes at address in one request: the
        elements of an array that are shown."""
        numbers = [n for n, _, _ in self.pieces(address, size)
                   if n not in self.blocks]
        if len(numbers) < 2:
            return
        low, high = numbers[0], numbers[-1] + 1
        data = read_bytes(low * self.BLOCK, (high - low) * self.BLOCK)
        if data is None:
            return  # block by block, as they are wanted
        for n in numbers:
            self.blocks[n] = data[(n - low) * self.BLOCK:
                                  (n - low + 1) * self.BLOCK]

    def first_undefined(self, address, size):
        """The first byte that memcheck does not hold defined (or
        addressable), by one check_memory; None when all are."""
        try:
            out = gdb.execute("monitor check_memory defined 0x%x %d"
                              % (address, size), to_string=True)
        except gdb.error:
            return address
        return monitor.first_undefined(out, address, size)

    def vbits_of(self, n):
        """memcheck's V bits of block n, two hex digits (or "__") a byte;
        asked only of bytes whose bits are wanted, a bit-field's."""
        if n not in self.vbits:
            self.vbits[n] = get_vbits(n * self.BLOCK, self.BLOCK)
        return self.vbits[n]

    def know(self, spans):
        """Takes (address, size) spans as defined, as carried from the last
        look."""
        self.known.extend((a, a + s) for a, s in spans)

    def is_known(self, address, size):
        """Whether the bytes are known to be defined without asking."""
        return any(first <= address and address + size <= end
                   for first, end in self.known)

    def survey(self, spans):
        """Asks memcheck of the bytes of (address, size) spans, watched
        ones left out, from the lowest: one check_memory up to the first
        byte not defined, and another from the next span after it, as the
        padding between a frame's locals never is defined; a span that
        is not is asked of again as it is read."""
        spans = sorted((a, s) for a, s in spans
                       if s and not self.watched.covers(a, s) and
                       not self.is_known(a, s))
        if not spans:
            return
        at, end = spans[0][0], max(a + s for a, s in spans)
        if end - at > CHECKED:
            return  # each asked of as it is read
        while True:
            stop = self.first_undefined(at, end - at)
            self.known.append((at, end if stop is None else stop))
            if stop is None:
                return
            after = [a for a, _ in spans if a > stop]
            if not after:
                return
            at = after[0]

    def defined(self, address, size):
        """Whether all the bytes are defined: for watched bytes as kept
        here, for others by one check_memory from the first of them over
        CHECKED bytes, which answers for the locals beside it too."""
        if self.watched.covers(address, size):
            return not any(self.watched.undefined(address, size))
        if self.is_known(address, size):
            return True
        asked = max(size, CHECKED)
        stop = self.first_undefined(address, asked)
        end = address + asked if stop is None else stop
        if end > address:
            self.known.append((address, end))
        return end >= address + size

    def pieces(self, address, size):
        """(block number, low, high) of each block the bytes lie in."""
        for n in range(address // self.BLOCK,
                       (address + max(size, 1) - 1) // self.BLOCK + 1):
            yield n, max(address - n * self.BLOCK, 0), \
                min(address + size - n * self.BLOCK, self.BLOCK)

    def give(self, address, data):
        """The bytes of a local as gdb has them already: asked of valgrind
        again only with others around them."""
        self.given[address] = data

    def bytes_at(self, address, size):
        """The bytes alone."""
        given = self.given.get(address)
        if given is not None and len(given) == size:
            return given
        out = b""
        for n, low, high in self.pieces(address, size):
            block = self.block(n)
            if block is None:
                raise gdb.MemoryError("cannot read 0x%x" % address)
            out += block[low:high]
        return out

    def get(self, address, size):
        """The bytes and whether all of them are defined."""
        data = self.bytes_at(address, size)
        return data, self.defined(address, size)

    def read(self, address, size):
        """Bytes and whether all are defined, or None and False."""
        try:
            return self.get(address, size)
        except gdb.MemoryError:
            return None, False

    def undefined_bytes(self, address, size):
        """Each byte's undefined bits: for watched bytes as kept here, for
        others as memcheck has them, asked by get_vbits only from where
        check_memory finds the first undefined one, a few KiB at a time."""
        if self.watched.covers(address, size):
            return self.watched.undefined(address, size)
        self.bytes_at(address, size)  # unreadable bytes are an error
        out, at, end = bytearray(), address, address + size
        while at < end:
            first = self.first_undefined(at, end - at)
            if first is None:
                break
            out += bytes(first - at)
            piece = min(VBITS_PIECE, end - first)
            for k, v in enumerate(get_vbits(first, piece)):
                out.append(self.watched.undefined_byte(first + k)
                           if v == "__" else int(v, 16))
            at = first + piece
        return bytes(out + bytes(size - len(out)))

    def undefined_bits(self, address, size):
        """Which bits are undefined, as a little-endian number: a bit-field
        is defined when its own bits are, whatever its neighbours'."""
        if self.watched.covers(address, size):
            return int.from_bytes(self.undefined_bytes(address, size),
                                  "little")
        self.bytes_at(address, size)  # unreadable bytes are an error
        bits = 0
        for n, low, high in self.pieces(address, size):
            for k, v in enumerate(self.vbits_of(n)[low:high]):
                byte = self.watched.undefined_byte(
                    n * self.BLOCK + low + k) if v == "__" else int(v, 16)
                bits |= byte << 8 * (n * self.BLOCK + low + k - address)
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

    def undefined_bytes(self, address, size):
        return bytes(size)

    def fetch(self, address, size):
        pass


# Bytes asked in one raw read: valgrind's packets hold 16383 characters,
# two a byte, and a longer answer breaks the connection.
RAW_PIECE = 4096


def read_bytes(address, size):
    """Bytes of the program's memory as they are now, or None.  What gdb
    may not read, watched memory (see Hidden), is asked of valgrind
    directly."""
    if not HIDDEN.covers(address, size):
        try:
            return bytes(gdb.selected_inferior().read_memory(address, size))
        except gdb.MemoryError:
            return None
    # Past gdb, which would read the bytes before the hidden ones, then
    # fail.
    data = b""
    while len(data) < size:
        at, piece = address + len(data), min(RAW_PIECE, size - len(data))
        try:
            out = gdb.execute("maint packet m%x,%x" % (at, piece),
                              to_string=True)
        except gdb.error:
            return None
        part = monitor.packet_bytes(out)
        if part is None or len(part) != piece:
            return None
        data += part
    return data


class Hidden:
    """gdb reads a watchpoint's whole value before the program resumes and
    again when it triggers, however large.  Over each watched object a
    region of gdb's that may be written but not read makes those reads fail
    in gdb itself, with no request to valgrind, and gdb watches the value
    that it could not read all the same.  The regions stay while the
    program is stopped, as turning them off or on empties gdb's copy of
    the stack: the recorder reads watched bytes past gdb, and lifts the
    regions only for what gdb itself must read (a library type's
    printer)."""

    def __init__(self):
        self.made = 0  # gdb numbers its regions 1, 2, ..., never again
        self.regions = {}  # first address -> (end, gdb's number)
        self.lifted = False

    def hide(self, address, size):
        if not self.regions and not self.made:
            gdb.execute("set mem inaccessible-by-default off")
        try:
            gdb.execute("mem 0x%x 0x%x wo" % (address, address + size),
                        to_string=True)
        except gdb.error:
            return  # read by gdb at every stop, as it was
        self.made += 1
        self.regions[address] = (address + size, self.made)
        if self.lifted:
            gdb.execute("disable mem %d" % self.made, to_string=True)

    def show(self, address):
        held = self.regions.pop(address, None)
        if held is not None:
            gdb.execute("delete mem %d" % held[1], to_string=True)

    def covers(self, address, size):
        """Whether any of the bytes is hidden from gdb now."""
        return not self.lifted and any(
            first < address + size and address < end
            for first, (end, _) in self.regions.items())

    def cover(self):
        """The program is about to run."""
        if self.lifted and self.regions:
            gdb.execute("enable mem", to_string=True)
        self.lifted = False

    def lift(self):
        """gdb itself is to read what may be watched, until the program
        runs again."""
        if not self.lifted and self.regions:
            gdb.execute("disable mem", to_string=True)
        self.lifted = True


HIDDEN = Hidden()  # one program a recorder
