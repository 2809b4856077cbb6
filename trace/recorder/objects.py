"""What an address is inside: the objects of the live frames and the
globals, so that a pointer is named by what it points at rather than by an
address that changes from run to run."""
import gdb

import model
from .names import Naming
from .hidden import read_bytes
from .values import REFERENCES, read_local, strip


class Objects:
    """Each object as the trace writes its name ("&main::b") and as the
    cell of a picture ("main/b")."""

    def __init__(self, fill=None):
        self.listed = []  # (start, type, name, cell)
        self.freed = set()  # the starts of freed blocks
        self.storage = set()  # the starts of a std::vector's elements
        # What adds them, called once they are first wanted: a row that
        # names no pointer needs none, and a deep stack has many.
        self.fill = fill

    @property
    def tops(self):
        if self.fill is not None:
            fill, self.fill = self.fill, None
            fill(self)
        return self.listed

    def add(self, name, address, t, cell, freed=False):
        self.listed.append((address, strip(t), name, cell))
        if freed:
            self.freed.add(address)

    def add_with_elements(self, name, address, t, cell):
        """An object, and a std::vector's elements under its name: they
        live apart from it, where it points."""
        self.add(name, address, t, cell)
        elements = vector_elements(address, strip(t))
        if elements is not None:
            self.add(name, elements[0], elements[1], cell)
            self.storage.add(elements[0])

    def retype(self, address, t):
        """A block typed since it was added."""
        self.listed = [(start, strip(t) if start == address and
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
                        # A vector's elements are no object as a whole.
                        if wanted is None and start in self.storage:
                            wanted = strip(t.target())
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


def live_objects(program, stack, heap=None, naming=None):
    """The globals, the objects of every frame on the stack and the heap's
    blocks, as they are now: listed once they are first wanted."""
    stack = list(stack)
    naming = naming or Naming(program, stack)
    return Objects(lambda objects: fill(objects, program, stack, heap,
                                        naming))


def fill(objects, program, stack, heap, naming):
    for sym in program.globals:
        try:
            value = sym.value()
        except gdb.error:
            continue
        if value.address is not None:
            objects.add_with_elements(
                naming.global_name(sym.name), int(value.address),
                value.type, model.cell_id(model.GLOBALS, sym.name))
    for call in stack:
        for col, (address, t) in places(call):
            objects.add_with_elements(
                naming.qualified(call, col["sym"].name), address, t,
                model.cell_id(naming.label(call), col["name"]))
    if heap is not None:
        heap.add_objects(objects)


def places(call):
    """[(col, (address, type))] of a call's objects.  Unoptimised, a local
    keeps its place for the life of its frame, so it is read once: a deep
    stack's frames are not read again at every stop.  A variable-length
    array has no place until its line runs: it is read every time."""
    found = []
    for k, col in enumerate(call.function.cols):
        sym = col["sym"]
        t = strip(sym.type)
        if t.code in REFERENCES:
            continue  # a reference is no object of its own
        place = call.places.get(k)
        if place is None:
            value = read_local(call.frame, sym, col["block"])
            if value is None or value.address is None:
                continue
            place = (int(value.address), value.type)
            if not t.dynamic:
                call.places[k] = place
        found.append((col, place))
    return found


def vector_elements(address, t):
    """(where, array type) of the elements of a std::vector at address,
    as libstdc++ lays it out; None for another type or none held."""
    if t.code != gdb.TYPE_CODE_STRUCT or \
            not (t.name or "").startswith("std::vector<"):
        return None
    try:
        impl = gdb.Value(address).cast(t.pointer()).dereference()["_M_impl"]
        fields = [impl[f] for f in ("_M_start", "_M_finish")]
        element = strip(t.template_argument(0))
    except (gdb.error, RuntimeError):
        return None
    # A std::vector<bool> holds bits, and its ends are no pointers.
    if any(strip(f.type).code != gdb.TYPE_CODE_PTR for f in fields) or \
            element.sizeof <= 0:
        return None
    ends = [read_bytes(int(f.address), f.type.sizeof) for f in fields]
    if None in ends:
        return None
    start, finish = (int.from_bytes(e, "little") for e in ends)
    count = (finish - start) // element.sizeof
    if not start or count <= 0:
        return None
    return start, element.array(count - 1)
