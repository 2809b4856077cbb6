"""Reads and writes of array elements: a watchpoint on every element of
the arrays of each frame, and for each stop of one, which instruction made
the access, whether it read or wrote, and which elements it covered."""
import gdb

import model
import x86
from literals import string_text
from memory import element_bytes
from spans import Spans, span_label
from values import is_char, read_local, strip

# Arrays larger than this, and elements past this many in all, are not
# watched: valgrind checks every watched range on every memory access.
WATCH_ARRAY_MAX = 64
WATCH_TOTAL_MAX = 512


class Watch(gdb.Breakpoint):
    """An access watchpoint on one array element of a call; it only
    records."""

    def __init__(self, call, name, address, t, memory, watched, pending):
        self.call = call  # None for a heap block's and a global's
        self.block = None
        self.is_global = False
        self.is_static = False  # a static local: one object, whatever frame
        self.element_name = name
        self.address = address
        self.element_type = t
        self.noted = pending
        self.last = element_bytes(address, t.sizeof)
        # Byte by byte, as memcheck has it now: a struct's fields apart.
        try:
            undefined = memory.undefined_bits(address, t.sizeof)
        except gdb.MemoryError:
            undefined = -1
        watched.watch(address, t.sizeof, undefined)
        # By its bytes: not every type has a name that gdb can parse.
        super().__init__("*(char (*)[%d]) 0x%x" % (t.sizeof, address),
                         gdb.BP_WATCHPOINT, gdb.WP_ACCESS, internal=True)

    # gdb must not talk to valgrind from inside a stop handler: the handler
    # notes the event, stops, and the loop deals with it.
    def stop(self):
        self.noted.append(("access", self))
        return True

    @property
    def end(self):
        return self.address + self.element_type.sizeof


def elements(name, address, t):
    """The scalar elements of an array, however many dimensions it has:
    [(name, address, type)]."""
    t = strip(t)
    if t.code != gdb.TYPE_CODE_ARRAY:
        return [(name, address, t)]
    low, high = t.range()
    size = strip(t.target()).sizeof
    out = []
    for i in range(high - low + 1):
        out += elements("%s[%d]" % (name, i + low), address + i * size,
                        t.target())
    return out


def overlaps(address, size, watch):
    """Whether memory names the watched element, or a field of a struct
    element."""
    return address < watch.end and watch.address < address + size


def element_count(t):
    """How many scalar elements an array holds, counted without listing
    them: a block of a gigabyte is one type."""
    count = 1
    t = strip(t)
    while t.code == gdb.TYPE_CODE_ARRAY:
        low, high = t.range()
        count *= max(high - low + 1, 0)
        t = strip(t.target())
    return count


class Watches:
    def __init__(self, run):
        self.run = run
        self.watches = []
        self.unwatched = []  # [name, why]
        self.accesses = []
        # The pc of a load that valgrind stopped on before it ran: the
        # breakpoint there, already reported, is reported again after it.
        self.reported_before = None
        # The pc and element of a load that follows the store just seen.
        self.load_next = None
        self.spans = Spans()  # a library call's accesses
        # The repeated string instruction at the pc of this stop, if any,
        # and the run of it the last stops were: (step, pc), its accesses.
        self.repeated_pc = None
        self.repeating = (None, {})

    def arm(self, call):
        """Watches the arrays of a call's frame."""
        for col in call.function.cols:
            sym = col["sym"]
            t = strip(sym.type)
            if t.code != gdb.TYPE_CODE_ARRAY:
                continue
            # A variable-length array has no place until its line runs.
            if t.dynamic:
                self.not_watched(sym.name, "of variable length")
                continue
            value = read_local(call.frame, sym, col["block"])
            if value is None or value.address is None:
                continue
            made = self.arm_array(call, sym.name, int(value.address), t)
            for watch in made:
                watch.is_static = sym.addr_class == gdb.SYMBOL_LOC_STATIC

    def arm_globals(self):
        """Watches the program's global arrays, and its static ones outside
        any function, for the whole run."""
        for sym in self.run.program.globals:
            t = strip(sym.type)
            if t.code != gdb.TYPE_CODE_ARRAY:
                continue
            try:
                value = sym.value()
            except gdb.error:
                continue
            if value.address is None:
                continue
            for watch in self.arm_array(None, sym.name,
                                        int(value.address), t):
                watch.is_global = True

    def not_watched(self, name, why):
        if [name, why] not in self.unwatched:
            self.unwatched.append([name, why])

    def arm_array(self, call, name, address, t):
        # A static local is one object however many frames of its function
        # there are: watched once.
        if any(w.address == address for w in self.watches):
            return []
        count = element_count(t)
        if count > WATCH_ARRAY_MAX or \
                len(self.watches) + count > WATCH_TOTAL_MAX:
            self.not_watched(name, "too large")
            return []
        made = [Watch(call, leaf_name, leaf_address, leaf_type,
                      self.run.memory(), self.run.watched, self.run.pending)
                for leaf_name, leaf_address, leaf_type in
                elements(name, address, t)]
        for index, watch in enumerate(made):
            watch.siblings, watch.index = made, index
        self.watches += made
        return made

    def arm_block(self, block):
        """Watches a heap block's elements, once it has a type: a block
        of one struct is one element."""
        for watch in self.arm_array(None, block.name, block.address,
                                    block.type):
            watch.block = block

    def forget(self, call):
        """The call's frame is gone, and its arrays with it."""
        self.drop([w for w in self.watches if w.call is call])

    def forget_block(self, block):
        """A block freed, or resized where it was."""
        self.drop([w for w in self.watches if w.block is block])

    def drop(self, watches):
        for watch in watches:
            if watch.is_valid():
                watch.delete()
            self.run.watched.forget(watch.address, watch.element_type.sizeof)
            self.watches.remove(watch)

    def cell(self, watch):
        if watch.is_global:
            return model.cell_id(model.GLOBALS, watch.element_name)
        if watch.call is None:
            return model.cell_id(model.HEAP, watch.element_name)
        return model.cell_id(self.run.naming().label(watch.call),
                             watch.element_name)

    def element_label(self, watch):
        name = watch.element_name
        naming = self.run.naming()
        if watch.is_global:
            return naming.global_name(name.split("[")[0]) + \
                name[name.index("["):]
        if watch.call is None or watch.is_static:
            return name  # named the same from every frame
        return naming.qualified(watch.call, name.split("[")[0]) + \
            name[name.index("["):]

    def access(self, reported):
        """A watch stopped the program: logs every watched element that the
        instruction read or wrote."""
        kind, at, address, size = self.accessing_instruction(reported)
        step = self.run.current_step()
        line = gdb.find_pc_line(at)
        own = line.symtab is not None and \
            line.symtab.filename == self.run.program.filename
        seen_now = self.seen(reported, kind, address, size)
        if not own:
            self.by_library(seen_now, step)
            return
        # A repeated string instruction stops after each of its stores: its
        # stores into one element are one access, as one instruction's.
        run = (step, at) if kind == "write" and at == self.repeated_pc \
            else None
        if run != self.repeating[0]:
            self.repeating = (run, {})
        for watch, seen in seen_now:
            entry = self.repeating[1].get((watch, seen))
            if entry is None:
                entry = {"step": step, "element": self.element_label(watch),
                         "cell": self.cell(watch), "access": seen,
                         "line": line.line}
                self.accesses.append(entry)
                if run is not None:
                    self.repeating[1][(watch, seen)] = entry
            entry["value"] = self.element_value(watch)
        if kind == "read":
            self.reported_before = gdb.newest_frame().pc()

    def seen(self, reported, kind, address, size):
        """The watched elements that the stop's instruction, or a library's
        store before it, read or wrote: [(watch, read or write)], the
        stores made before the instruction first."""
        seen_now = []  # (made before the instruction, watch, read or write)
        for watch in self.watches:
            first, end = watch.address, watch.end
            now = element_bytes(first, end - first)
            if watch is reported:
                # A load stops at its own instruction, which names the
                # element; a stop that no load explains is a store's, made
                # where valgrind could not stop just after it (a library's
                # code), whatever it stored.
                seen = kind or "write"
            elif kind == "write" and size is not None and \
                    first < address + size and address < end:
                seen = "write"  # one store that spans several elements
            elif now != watch.last:
                # A store the operand did not tell of, made before the
                # instruction that stopped: a library's, with no stop.
                seen = "earlier write"
            else:
                continue
            before = seen == "earlier write"
            seen = "write" if before else seen
            if seen == "write":
                # What the store covers is defined now: all of the element
                # when the operand does not tell.
                if kind == "write" and size is not None:
                    first, end = max(first, address), min(end, address + size)
                self.run.watched.stored(first, end)
            watch.last = now
            seen_now.append((before, watch, seen))
        return [(w, seen) for before, w, seen in seen_now if before] + \
            [(w, seen) for before, w, seen in seen_now if not before]

    def element_value(self, watch):
        if element_bytes(watch.address, watch.element_type.sizeof) is None:
            return model.text("?")
        return self.run.reader().value(watch.element_type, self.run.memory(),
                                       watch.address)

    def by_library(self, seen, step):
        """Accesses made in a library's code: one for each kind and run of
        adjacent elements that the call reads or writes, at the row and
        line of the call."""
        row = self.run.current_row()
        call = (step, calling_pc(self.run.program))
        for watch, kind in seen:
            span, new, swallowed = self.spans.add(
                call, id(watch.siblings), watch.index, kind)
            for old in swallowed:
                self.accesses.remove(old["entry"])
            if new:
                span["entry"] = {"step": step, "access": kind,
                                 "line": row["line"] if row else None}
                self.accesses.append(span["entry"])
            covered = watch.siblings[span["low"]:span["high"] + 1]
            span["entry"].update({
                "element": span_label(self.element_label(covered[0]),
                                      self.element_label(covered[-1])),
                "cell": self.cell(covered[0]),
                "cells": [self.cell(w) for w in covered],
                "value": self.span_value(covered)})

    def span_value(self, covered):
        """The elements' values; characters that end at their first NUL
        as the string."""
        values = [self.element_value(w) for w in covered]
        if len(values) == 1:
            return values[0]
        t = strip(covered[0].element_type)
        if is_char(t):
            data = element_bytes(covered[0].address, len(covered))
            if data is not None and data.find(b"\0") == len(data) - 1 and \
                    not any("indeterminate" in v for v in values):
                return model.text(string_text(data[:-1]))
        return model.array(values, None)

    def accessing_instruction(self, watch):
        """Read or write, the address of the instruction that made the
        access, and the memory its operand names (address and size).
        valgrind stops on a load before its instruction runs and on a store
        after it, so the instruction is the one at the pc or the one just
        before it: the one whose memory operand is the watched element.
        (None, pc - 1, None, None) when neither names it."""
        frame = gdb.newest_frame()
        pc = frame.pc()
        candidates = self.candidates(frame, pc)
        if candidates is None:
            return None, pc - 1, None, None

        def register(name):
            return int(frame.read_register(name))
        hits = {}
        for kind, instruction in candidates:
            operand = x86.memory_operand(instruction, register,
                                         kind == "write")
            if operand is None:
                continue
            address, size, reads, writes = operand
            # The element itself, or a field of a struct element.
            touched = reads if kind == "read" else writes
            if touched and overlaps(address, size or 1, watch):
                hits[kind] = (kind, instruction["addr"], address, size)
        load_next = self.load_next
        self.load_next = None
        if len(hits) == 2:
            # A store, then a load of the same element: valgrind stops
            # after the store and again before the load, at the same pc.
            if load_next == (pc, watch.address) and element_bytes(
                    watch.address, watch.end - watch.address) == watch.last:
                return hits["read"]
            self.load_next = (pc, watch.address)
            return hits["write"]
        return next(iter(hits.values()), (None, pc - 1, None, None))

    def candidates(self, frame, pc):
        """The instruction at the pc, a load, and the one that ends there,
        a store; None when they cannot be read.  A repeated string
        instruction stops at its own pc after each store it makes."""
        arch = frame.architecture()
        try:
            here = arch.disassemble(pc)[0]
            found = [("read", here)]
            self.repeated_pc = None
            if x86.repeated(here["asm"]):
                found.append(("write", here))
                self.repeated_pc = pc
            found += [("write", i) for i in ending_at(arch, pc)]
        except gdb.error:
            return None
        return found


def calling_pc(program):
    """Where the innermost of the program's own frames is: in a library's
    call, the return address of the call it made."""
    frame = gdb.newest_frame()
    while frame is not None:
        pc = frame.pc()
        if program.function_at(pc - 1) is not None:
            return pc
        try:
            frame = frame.older()
        except gdb.error:
            return None
    return None


def ending_at(arch, pc):
    """The instructions that end at pc, disassembled from the start of its
    line; none in a library's code, which has no line of the program's and
    where valgrind stops only some way past a store."""
    line = gdb.find_pc_line(pc - 1)
    start = line.pc if line.symtab is not None else 0
    if not start or pc - start > 4096:
        return []
    return [i for i in arch.disassemble(start, pc - 1)
            if i["addr"] + i["length"] == pc]
