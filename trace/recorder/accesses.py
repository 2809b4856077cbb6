"""Reads and writes of array elements: a watchpoint on each array of each
frame, whatever its size and wherever it lives (a struct's member arrays
each, an array of structs whole), and for each stop of one, which
instruction made the access, whether it read or wrote, and which scalars it
covered, each named down to what was touched ("shelf[2].marks[1]")."""
import gdb

import model
from .callers import calling_pc
from .instructions import Instructions, stop_address, stepping
from .layout import Layout, arrays, bounded
from .literals import string_text
from .hidden import HIDDEN, read_bytes
from .lastseen import LastSeen
from .parts import shape_of
from .spans import Spans, span_label
from .values import AGGREGATES, POINTERS, Reader, is_char, read_local, \
    strip

# The locals' types that may hold an array.
HOLDERS = (gdb.TYPE_CODE_ARRAY, gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION)
# Bytes of one array watched at most, its first elements past that.
WATCHED_MOST = 1 << 16


class Watch(gdb.Breakpoint):
    """An access watchpoint on one array of a call, a global or a heap
    block, as a whole; it only records."""

    def __init__(self, call, layout, run):
        self.call = call  # None for a heap block's and a global's
        self.block = None
        self.is_global = False
        self.is_static = False  # a static local: one object, whatever frame
        self.layout = layout
        self.noted = run.pending
        size = layout.end - layout.address
        # The bytes as last seen, to find a library's stores in.
        self.last = LastSeen(layout.address, size)
        # Byte by byte, as memcheck has it now: a struct's fields apart.
        try:
            undefined = run.memory().undefined_bytes(layout.address, size)
        except gdb.MemoryError:
            undefined = b"\xff" * size
        run.watched.watch(layout.address, undefined)
        # By its bytes: not every type has a name that gdb can parse.
        super().__init__("*(char (*)[%d]) 0x%x" % (size, layout.address),
                         gdb.BP_WATCHPOINT, gdb.WP_ACCESS, internal=True)

    # gdb must not talk to valgrind from inside a stop handler: the handler
    # notes the event, stops, and the loop deals with it.
    def stop(self):
        self.noted.append(("access", self))
        return True

    @property
    def address(self):
        return self.layout.address

    @property
    def end(self):
        return self.layout.end

    def note_bytes(self, memory, first, end):
        """Takes the bytes from first to end as they are now as seen."""
        first, end = max(first, self.address), min(end, self.end)
        try:
            now = memory.bytes_at(first, end - first) if first < end \
                else None
        except gdb.MemoryError:
            now = None
        if now is not None:
            self.last.note(first, now)


class Watches:
    def __init__(self, run):
        self.run = run
        self.watches = []
        self.paused = False  # outside --function's NAME: nothing watched
        self.unwatched = []  # [name, why]
        self.accesses = []
        self.others = False  # whether other threads accessed watched arrays
        # The pc of each store of the program's own that a watch saw land
        # in an array of a frame: the line stops before it, and the call.
        self.landed = {}
        self.holding = {}  # by column: the arrays its type holds
        # The pc of a load that valgrind stopped on before it ran: the
        # breakpoint there, already reported, is reported again after it.
        self.reported_before = None
        self.spans = Spans()  # a library call's accesses
        self.instructions = Instructions()
        # The run of a repeated string instruction the last stops were:
        # (step, pc), its accesses.
        self.repeating = (None, {})

    def cover(self):
        """The program is about to run: watched memory hidden from gdb."""
        HIDDEN.cover()

    def arm(self, call):
        """Watches the arrays of a call's frame."""
        for col in call.function.cols:
            sym = col["sym"]
            t = strip(sym.type)
            if t.code not in HOLDERS:
                continue
            # A variable-length array has no place until its line runs.
            if t.dynamic:
                self.not_watched(sym.name, "of variable length")
                continue
            found = self.arrays_in(id(col), sym.name, t)
            value = read_local(call.frame, sym, col["block"]) if found \
                else None
            if value is None or value.address is None:
                continue
            for watch in self.arm_arrays(call, sym.name,
                                         int(value.address), found):
                watch.is_static = sym.addr_class == gdb.SYMBOL_LOC_STATIC

    def arrays_in(self, key, name, t):
        """The arrays an object of type t holds, worked out once a
        column: a struct's member arrays each, an array whole."""
        if key not in self.holding:
            found, hidden = arrays(shape_of(t))
            for path, why in hidden:
                self.not_watched(name + path, why)
            self.holding[key] = found
        return self.holding[key]

    def arm_arrays(self, call, name, address, found):
        return [w for offset, path, cell, shape in found
                for w in self.arm_array(call, name, address + offset, shape,
                                        (path, cell))]

    def arm_globals(self):
        """Watches the program's global arrays, and its static ones outside
        any function, for the whole run."""
        for sym in self.run.program.globals:
            t = strip(sym.type)
            if t.code not in HOLDERS:
                continue
            found = self.arrays_in(id(sym), sym.name, t)
            try:
                value = sym.value() if found else None
            except gdb.error:
                continue
            if value is None or value.address is None:
                continue
            for watch in self.arm_arrays(None, sym.name,
                                         int(value.address), found):
                watch.is_global = True

    def cut(self, name, cut):
        """Says which elements of the arrays too large to watch whole are
        not watched."""
        for path, first, last, count in cut:
            self.not_watched("%s%s[%s]" % (name, path, first if first == last
                                           else "%d..%d" % (first, last)),
                             "as an array this large is watched in its "
                             "first %s alone" % (
                                 "element" if count == 1
                                 else "%d elements" % count))

    def not_watched(self, name, why):
        if [name, why] not in self.unwatched:
            self.unwatched.append([name, why])

    def arm_array(self, call, name, address, shape, path=("", "")):
        """The watches over an object: one, or where it holds an array
        too large to watch whole, one for that array's first elements and
        one for each run of members around it."""
        pieces, cut = bounded(shape, WATCHED_MOST, *path)
        # A static local is one object however many frames of its function
        # there are: watched once.
        if self.paused or not pieces or any(
                w.address == address + pieces[0][0] for w in self.watches):
            return []
        self.cut(name, cut)
        armed = []
        for offset, inner, cell, piece in pieces:
            layout = Layout(name, address + offset, piece, (inner, cell))
            if layout.end <= layout.address:
                continue
            watch = Watch(call, layout, self.run)
            HIDDEN.hide(layout.address, layout.end - layout.address)
            self.watches.append(watch)
            armed.append(watch)
        return armed

    def arm_block(self, block):
        """Watches a heap block's elements, once it has a type: a block
        of one struct is one element."""
        for watch in self.arm_array(None, block.name, block.address,
                                    shape_of(block.type)):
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
            HIDDEN.show(watch.address)
            self.run.watched.forget(watch.address)
            self.watches.remove(watch)

    def cell(self, watch, index):
        name = watch.layout.element_name(index)
        if watch.is_global:
            return model.cell_id(model.GLOBALS, name)
        if watch.call is None:
            return model.cell_id(model.HEAP, name)
        return model.cell_id(self.run.naming().label(watch.call), name)

    def element_label(self, watch, index):
        name, indices = watch.layout.name, watch.layout.suffix(index)
        naming = self.run.naming()
        if watch.is_global:
            return naming.global_name(name) + indices
        if watch.call is None or watch.is_static:
            return name + indices  # named the same from every frame
        return naming.qualified(watch.call, name) + indices

    def access(self, reported, own=True):
        """A watch stopped the program: logs every element of its array
        that the instruction read or wrote; another thread's are not."""
        if not own:
            self.by_other_thread(reported)
            return
        kind, at, address, size = self.instructions.accessing(reported)
        if kind == "write" and size is not None and \
                reported.address <= address and \
                address + size <= reported.end:
            self.landed[at] = (self.run.line_stops, reported.call)
        step = self.run.current_step()
        line = gdb.find_pc_line(at)
        own = self.own_line(line)
        seen_now = self.seen(reported, kind, address, size)
        if not own:
            self.by_library(reported, seen_now, step)
            return
        # An instruction that stops again at the same pc, a repeated string
        # instruction after each of its stores or an access valgrind splits
        # in two: its accesses of one element are one, as one instruction's.
        run = (step, at, kind, gdb.newest_frame().pc())
        if run != self.repeating[0]:
            self.repeating = (run, {})
        for index, seen in seen_now:
            key = (reported, index, seen)
            entry = self.repeating[1].get(key)
            if entry is None:
                entry = {"step": step,
                         "element": self.element_label(reported, index),
                         "cell": self.cell(reported, index), "access": seen,
                         "line": line.line}
                self.accesses.append(entry)
                self.repeating[1][key] = entry
            entry["value"] = self.element_value(reported, index)
        if kind == "read":
            self.reported_before = gdb.newest_frame().pc()

    def by_other_thread(self, reported):
        """Not logged, as only the main thread's steps are traced; what it
        stored is taken as seen, so that no access of the main thread's is
        given it, and the main thread's load to come is kept."""
        coming = self.instructions.load_next
        kind, _, address, size = self.instructions.accessing(reported)
        self.instructions.load_next = coming
        self.seen(reported, kind, address, size)
        self.others = True

    def seen(self, watch, kind, address, size):
        """The elements of the watched array that the stop's instruction,
        or a library's store before it, read or wrote: [(index, read or
        write)], the stores made before the instruction first."""
        layout = watch.layout
        if kind is not None:
            # A load stops at its own instruction, which names the
            # elements, as a store in the program's own code does.
            covered = layout.covered(address, size or 1)
            mark, memory = self.run.line_stops, self.run.memory()
            if kind == "write":
                # What the store covers is defined now.
                first, end = layout.stored(address, size)
                self.run.memory().forget(first, end)
                self.run.watched.stored(first, end)
                self.run.watched.undefine(address, self.instructions.
                                          stored_bits(size, mark, memory))
                watch.note_bytes(self.run.memory(), first, end)
            else:
                self.instructions.note_load(self.run.watched, address, size,
                                            mark)
            before = self.earlier(watch, covered) if kind == "read" else []
            return [(i, "write") for i in before] + \
                [(i, kind) for i in covered]
        # No instruction at the pc explains the stop (a library's code):
        # the elements whose bytes changed were stored into; the one
        # valgrind names was read when it stopped at once, stored into
        # when it stepped on from the store to stop after it.
        changed = self.earlier(watch, [])
        stopped = stop_address()
        read = []
        if stopped is not None:
            named = layout.covered(stopped, 1)
            if stepping() is False:
                read = named
            else:
                changed = sorted(set(changed) | set(named))
        for index in changed:
            self.run.heap.copies.stored(layout.element_address(index),
                                        layout.element_end(index))
        return [(i, "write") for i in changed] + [(i, "read") for i in read]

    def earlier(self, watch, but):
        """The elements, but those given, whose bytes a store the
        operands did not tell of changed since they were last seen: a
        library's, valgrind stopping at the watch only some way past it.
        The whole array is read, and only in a library's code."""
        if self.own_line(gdb.find_pc_line(gdb.newest_frame().pc())):
            return []
        old, now = watch.last.compared()
        return [i for i in watch.layout.changed(old, now) if i not in but]

    def own_line(self, line):
        """Whether a pc's line is of the program's own source."""
        return line.symtab is not None and \
            line.symtab.filename == self.run.program.filename

    def element_value(self, watch, index):
        t, address = watch.layout.kind(index), \
            watch.layout.element_address(index)
        memory = self.run.memory()
        if memory.read(address, t.sizeof)[0] is None:
            return model.text("?")
        # Only a pointer is named by the live objects, made for it alone.
        reader = self.run.reader() if strip(t).code in POINTERS or \
            strip(t).code in AGGREGATES else Reader(None, memory)
        return reader.value(t, memory, address)

    def filled(self, first, end):
        """A library call wrote every byte of first..end, as its return
        tells, whatever each held before: each watched element there
        written, in the call's runs."""
        step = self.run.current_step()
        for watch in list(self.watches):
            low, high = max(first, watch.address), min(end, watch.end)
            if low < high:
                self.by_library(watch, [(i, "write") for i in
                                        watch.layout.covered(low, high - low)],
                                step)

    def by_library(self, watch, seen, step):
        """Accesses made in a library's code: one for each kind and run of
        adjacent elements that the call reads or writes, at the row and
        line of the call."""
        row = self.run.current_row()
        call = (step, calling_pc(self.run.program))
        for index, kind in seen:
            span, new, swallowed = self.spans.add(call, id(watch), index,
                                                  kind)
            for old in swallowed:
                self.accesses.remove(old["entry"])
            if new:
                span["entry"] = {"step": step, "access": kind,
                                 "line": row["line"] if row else None}
                self.accesses.append(span["entry"])
            covered = range(span["low"], span["high"] + 1)
            span["entry"].update({
                "element": span_label(
                    self.element_label(watch, covered[0]),
                    self.element_label(watch, covered[-1])),
                "cell": self.cell(watch, covered[0]),
                "cells": [self.cell(watch, i) for i in covered],
                "value": self.span_value(watch, covered)})

    def span_value(self, watch, covered):
        """The elements' values; characters that end at their first NUL
        as the string."""
        values = [self.element_value(watch, i) for i in covered]
        if len(values) == 1:
            return values[0]
        first = watch.layout.element_address(covered[0])
        # Characters one after another, of one array.
        if all(is_char(strip(watch.layout.kind(i))) for i in covered) and \
                watch.layout.element_end(covered[-1]) - first == len(covered):
            data = read_bytes(first, len(covered))
            if data is not None and data.find(b"\0") == len(data) - 1 and \
                    not any("indeterminate" in v for v in values):
                return model.text(string_text(data[:-1]))
        return model.array(values, None)
