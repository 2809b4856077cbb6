"""What an address is inside: the objects of the live frames and the
globals, so that a pointer is named by what it points at rather than by an
address that changes from run to run."""
import gdb

import model
from values import REFERENCES, read_local, strip


class Objects:
    """Each object as the trace writes its name ("&main::b") and as the
    cell of a picture ("main/b")."""

    def __init__(self):
        self.tops = []  # (start, type, name, cell)
        self.freed = set()  # the starts of freed blocks

    def add(self, name, address, t, cell, freed=False):
        self.tops.append((address, strip(t), name, cell))
        if freed:
            self.freed.add(address)

    def retype(self, address, t):
        """A block typed since it was added."""
        self.tops = [(start, strip(t) if start == address and
                      start not in self.freed else old, name, cell)
                     for start, old, name, cell in self.tops]

    def dangles(self, address):
        """Whether the address is in a freed block, and in no live
        object."""
        inside = [start for start, t, _, _ in self.tops
                  if start <= address <= start + t.sizeof]
        return bool(inside) and all(start in self.freed for start in inside)

    def name(self, address, target):
        """The object of the pointer's type that lies at address, else the
        outermost object there (a void or char pointer), else one past the
        end of an array: its name and its cell.  An address inside an
        object is bytes into it, with no cell; None when in none."""
        target = strip(target)
        for wanted in (target, None):
            for past_end in (0, 1):
                for start, t, name, cell in self.tops:
                    if start <= address < start + t.sizeof + past_end:
                        found = self.inside(name, cell, start, t, address,
                                            wanted)
                        if found:
                            return found
        for start, t, name, cell in self.tops:
            if start < address < start + t.sizeof:
                return "&%s + %d bytes" % (name, address - start), None
        return None

    def inside(self, name, cell, start, t, address, wanted):
        """What an object of type t at start holds at address, of type
        wanted (None: any)."""
        if address == start and (wanted is None or t == wanted):
            return "&" + name, cell
        if t.code == gdb.TYPE_CODE_ARRAY:
            element = strip(t.target())
            try:
                low, high = t.range()
            except gdb.error:
                return None
            size = element.sizeof
            if size <= 0 or high < low:
                return None
            i = (address - start) // size
            if 0 <= i <= high - low:
                index = "[%d]" % (i + low)
                found = self.inside(name + index, cell + index,
                                    start + i * size, element, address,
                                    wanted)
                if found:
                    return found
            if address == start + (high - low + 1) * size and \
                    (wanted is None or element == wanted):
                index = "[%d]" % (high + 1)
                return "&" + name + index, cell + index
            return None
        if t.code not in (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION):
            return None
        parts = []
        for field in t.fields():
            if field.bitsize or not hasattr(field, "bitpos"):
                continue  # a bit-field has no address, a static member
            # A base class or an anonymous member is the object's own.
            member = "" if field.is_base_class or field.name is None \
                else "." + field.name
            parts.append((start + field.bitpos // 8, strip(field.type),
                          member))
        for past_end in (0, 1):
            for part_start, part_type, member in parts:
                if part_start <= address < \
                        part_start + part_type.sizeof + past_end:
                    found = self.inside(name + member, cell + member,
                                        part_start, part_type, address,
                                        wanted)
                    if found:
                        return found
        return None


def live_objects(program, stack, heap=None):
    """The globals, the objects of every frame on the stack and the heap's
    blocks."""
    objects = Objects()
    ambiguous = ambiguous_names(program, stack)
    for sym in program.globals:
        try:
            value = sym.value()
        except gdb.error:
            continue
        if value.address is not None:
            name = ("::" + sym.name) if sym.name in ambiguous else sym.name
            objects.add(name, int(value.address), value.type,
                        model.cell_id(model.GLOBALS, sym.name))
    for call in stack:
        for col in call.function.cols:
            sym = col["sym"]
            if strip(sym.type).code in REFERENCES:
                continue  # a reference is no object of its own
            value = read_local(call.frame, sym, col["block"])
            if value is None or value.address is None:
                continue
            objects.add(qualified(stack, call, sym.name, ambiguous),
                        int(value.address), value.type,
                        model.cell_id(call.label(stack), col["name"]))
    if heap is not None:
        heap.add_objects(objects)
    return objects


def qualified(stack, call, name, ambiguous):
    """A local's name, with its frame's where it could be taken for
    another frame's or a global: "main::b", "fact#2::n"."""
    label = call.label(stack)
    shared = name in ambiguous and any(
        c.function is not call.function and
        any(col["sym"].name in ambiguous for col in c.function.cols)
        for c in stack)
    if shared or "#" in label:
        return label + "::" + name
    return name


def ambiguous_names(program, stack):
    """The names that more than one frame, or a frame and the globals,
    have."""
    seen = {}
    for sym in program.globals:
        seen.setdefault(sym.name, set()).add("::")
    for call in stack:
        for col in call.function.cols:
            seen.setdefault(col["sym"].name, set()).add(call.label(stack))
    return {name for name, where in seen.items() if len(where) > 1}
