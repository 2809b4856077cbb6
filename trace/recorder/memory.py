"""The stopped program's memory as the recorder sees it: bytes, and which
of their bits memcheck knows to be defined."""
import gdb

from . import monitor
from .hidden import read_bytes


WHOLE_BYTES = bytes([0] + [0xff] * 255)


class Watched:
    """memcheck watches memory by making it unaddressable, and gives it
    back as defined when the watch goes, so its V bits are no use while or
    after it is watched.  Whether each watched byte is defined is kept here
    instead: as memcheck had it when the watch was set, and from a store
    into it as what was stored (carry.py), defined where that cannot be
    told."""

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

    def undefine(self, address, bits):
        """The bytes from address that a store left undefined, by their
        bits, a bit-field's neighbours apart; the others as they are."""
        for k, byte in enumerate(bits or b""):
            held = self.holding(address + k, 1) if byte else None
            if held is not None:
                held[1][address + k - held[0]] = byte

    def forget(self, address):
        self.objects.pop(address, None)

    def undefined_runs(self, first, end):
        """[(address, size)] of the runs of undefined bytes from first to
        end that watched objects hold."""
        runs = []
        for start, (stop, bits) in self.objects.items():
            at = max(first, start)
            while at < min(end, stop):
                if bits[at - start]:
                    if runs and runs[-1][0] + runs[-1][1] == at:
                        runs[-1] = (runs[-1][0], runs[-1][1] + 1)
                    else:
                        runs.append((at, 1))
                at += 1
        return runs

    def within(self, first, end):
        """A part (first, end) of the bytes that lies in one watched
        object, or None."""
        for start, (stop, _) in self.objects.items():
            if start < end and first < stop:
                return max(first, start), min(end, stop)
        return None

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
# The looks whose watched bytes a look keeps: a pass of a loop's.
KEPT_LOOKS = 8
# get_vbits answers in time that grows with the bytes, but less than in
# step with them: a large object's are asked for this many at a time.
VBITS_PIECE = 4096


def make_undefined(runs):
    """Tells memcheck that the bytes are undefined: lifting a watch, it
    takes the bytes under it for defined."""
    for address, size in runs:
        try:
            gdb.execute("monitor make_memory undefined 0x%x %d"
                        % (address, size), to_string=True)
        except gdb.error:
            pass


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

    def __init__(self, watched, earlier=None):
        """earlier: the look before, whose watched bytes are still as they
        were but those a watch's stop forgets, as the program ran only code
        of its own with no call since (unchanged.watched_kept)."""
        self.watched = watched
        self.blocks = {}
        # block number -> its bytes as a look before read them and the
        # part (first, end) that is watched and so still as it was; and
        # apart, the number of the last look that read or used them:
        # those of the last few looks alone, as a walk through an array
        # would keep every block it passed
        self.number = 0 if earlier is None else earlier.number + 1
        self.kept, self.used = {}, {}
        self.fetched = (0, 0)  # the bytes of the last fetch, read or kept
        # The watched objects' spans as this look began: a look's kept
        # parts, cut to them, need no cutting again while they stay.
        self.spans = [(start, stop)
                      for start, (stop, _) in self.watched.objects.items()]
        if earlier is not None:
            self.carry(earlier)
        self.vbits = {}
        self.known = []  # (first, end) that check_memory found defined
        self.given = {}  # address -> the bytes of a local, as gdb read it

    def block(self, n):
        """The bytes of block n, or None where they cannot be read."""
        if n not in self.blocks:
            self.blocks[n] = read_bytes(n * self.BLOCK, self.BLOCK)
        return self.blocks[n]

    def carry(self, earlier):
        """Keeps the watched part of the blocks the look before read,
        then of those it kept that the last few looks used, each within
        the first watched object it meets, in a loop of
        its own: a large array's are many at every look."""
        size, spans = self.BLOCK, self.spans
        parts = [(n, data, n * size, (n + 1) * size, earlier.number)
                 for n, data in earlier.blocks.items() if data is not None]
        oldest = self.number - KEPT_LOOKS
        recent = [n for n, seen in earlier.used.items() if seen > oldest]
        if spans != earlier.spans:
            parts += [(n,) + earlier.kept[n] + (earlier.used[n],)
                      for n in recent]
            recent = []
        for n, data, first, end, seen in parts:
            for start, stop in spans:
                if start < end and first < stop:
                    self.kept[n] = (data, max(first, start), min(end, stop))
                    self.used[n] = seen
                    break
        # Cut to the same spans already: kept as they are.
        for n in recent:
            self.kept[n] = earlier.kept[n]
            self.used[n] = earlier.used[n]

    def forget(self, first, end):
        """A store into the bytes, which a watch's stop reported: made
        before this look read any."""
        for n, _, _ in self.pieces(first, end - first):
            self.kept.pop(n, None)
            self.used.pop(n, None)
        self.fetched = (0, 0)

    def fetch(self, address, size):
        """Reads the blocks of size bytes at address in one request: the
        elements of an array that are shown."""
        if self.fetched[0] <= address and address + size <= self.fetched[1]:
            return  # an array's rows, within the array's request
        self.fetched = (address, address + size)
        numbers, size_of, end = [], self.BLOCK, address + size
        first = address // size_of
        last = (address + max(size, 1) - 1) // size_of
        blocks, kept_of, used = self.blocks, self.kept.get, self.used
        for n in range(first, last + 1):
            if n in blocks:
                continue
            kept = kept_of(n)  # a part a look before kept, as bytes_at
            if kept is not None and \
                    kept[1] <= (address if n == first else n * size_of) and \
                    (end if n == last else (n + 1) * size_of) <= kept[2]:
                used[n] = self.number
            else:
                numbers.append(n)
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
        out, size_of, end = [], self.BLOCK, address + size
        first = address // size_of
        last = (address + max(size, 1) - 1) // size_of
        blocks, kept_of, used = self.blocks, self.kept.get, self.used
        for n in range(first, last + 1):  # as pieces has them, inline
            base = n * size_of
            low = address - base if n == first else 0
            high = end - base if n == last else size_of
            kept = None if n in blocks else kept_of(n)
            if kept is not None and kept[1] <= base + low and \
                    base + high <= kept[2]:
                used[n] = self.number
                out.append(kept[0][low:high])
                continue
            block = self.block(n)
            if block is None:
                raise gdb.MemoryError("cannot read 0x%x" % address)
            out.append(block[low:high])
        return b"".join(out)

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
