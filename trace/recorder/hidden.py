"""Watched memory hidden from gdb's own reads (see Hidden), and read past
gdb."""
import gdb

from . import monitor

# Bytes asked in one raw read: valgrind's packets hold 16383 characters,
# two a byte, and a longer answer breaks the connection.
RAW_PIECE = 4096


def read_bytes(address, size):
    """Bytes of the program's memory as they are now, or None.  What gdb
    may not read, watched memory (see Hidden), is asked of valgrind
    directly."""
    if not HIDDEN.hides(address, size):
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

    def hides(self, address, size):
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
