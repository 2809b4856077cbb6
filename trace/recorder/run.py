"""The run as the recorder follows it: the calls of the program's own
functions, their frames from call to return, and the rows, one for each
line that ran, with the locals after it."""
import gdb

import model
from .accesses import Watches
from .callers import note_callers
from .calls import Call, Finish, note_pointers
from .heap import Heap
from .instructions import undefined_result
from .memory import Held, Memory, Watched
from .names import Naming
from .objects import live_objects
from .program import visible
from .unchanged import carried, prepare, watched_kept
from .values import Reader, read_local


class Run:
    def __init__(self, program, steps, pictures, errors=None):
        self.program = program
        self.steps = steps
        self.pictures = pictures
        self.calls = []
        self.stack = []
        self.rows = 0
        self.output = []
        self.watched = Watched()
        self.pending = []  # what stop handlers noted, for the loop
        self.watches = Watches(self)
        self.heap = Heap(program, self)
        self.log = errors  # memcheck's errors as it reports them
        self.errors = []
        self.end = self.exit_call = None
        self.capped = None  # the rows, once the cap stopped them (past.py)
        # The threads and children it started, the signals it sent its
        # parent (syscalls.py), and the exec it began, if it did.
        self.others = []
        self.exec = None
        # A signal the program got, and where: its end if it kills it.
        self.signalled = None
        # The row made last, in the order the program ran, and its call.
        self.last_row = self.last_call = None
        self.look = {"memory": None}  # this stop's memory, and its reader
        self.names = None  # the stack's, as it is
        self.caught = None  # the call whose return is caught
        self.line_stops = 0
        self.moved()

    # -- one look at the stopped program

    def moved(self):
        """The program is to run: what was read of it is stale, watched
        bytes aside where only its watches can tell of a store."""
        kept = self.look["memory"] if watched_kept(self) else None
        self.look = {"memory": None, "reader": None, "kept": kept}
        self.watches.cover()

    def objects_changed(self):
        """A frame or a block came or went, or a block changed its size:
        pointers are named anew by the objects live now."""
        self.look["reader"] = None
        self.names = None

    def naming(self):
        """The names of the frames and locals of the stack as it is."""
        if self.names is None:
            self.names = Naming(self.program, self.stack)
        return self.names

    def memory(self):
        if self.look["memory"] is None:
            self.look["memory"] = Memory(self.watched, self.look["kept"])
        return self.look["memory"]

    def reader(self):
        """The reader of this stop, naming pointers by the live objects."""
        if self.look["reader"] is None:
            self.look["reader"] = Reader(
                live_objects(self.program, self.stack, self.heap,
                             self.naming()),
                self.memory(), self.heap)
        return self.look["reader"]

    def reader_without(self, call):
        """A reader as the caller of a call that is still on the stack
        sees the program."""
        saved = self.stack
        self.stack = [c for c in saved if c is not call]
        try:
            return Reader(live_objects(self.program, self.stack, self.heap),
                          self.memory(), self.heap)
        finally:
            self.stack = saved

    def snapshots(self, call, views, stop=None):
        """The values of a frame's locals as each view (line, pc, after)
        sees them, at a line stop at pc stop of the innermost frame or
        for a caller (None): "-" for a local not declared
        by the line that started at pc (counting the line's own
        declarations only after it ran) or whose block that pc is not in."""
        reader = self.reader()
        places, shown = {}, {}
        for col in call.function.cols:
            if "scope_end" in col:  # no storage: never written
                shown[col["name"]] = model.indeterminate()
            elif any(visible(col, *view) for view in views):
                places[col["name"]] = read_local(call.frame, col["sym"],
                                                 col["block"])
        memory = self.memory()
        if stop is not None:
            memory.know(carried(self, call))
        spans = prepare(memory, places.values())
        for name, value in places.items():
            if value is None:
                shown[name] = model.text("(optimised out)")
                continue
            try:
                shown[name] = reader.show(value)
            except (gdb.error, gdb.MemoryError):
                # A reference not bound yet points nowhere readable.
                shown[name] = model.indeterminate()
        if stop is not None:
            call.defined = (self.line_stops, stop,
                            [span for span in spans if memory.is_known(*span)])
        return [[shown[col["name"]]
                 if visible(col, *view)
                 else model.absent()
                 for col in call.function.cols] for view in views]

    def globals_now(self):
        values = []
        for sym in self.program.globals:
            try:
                values.append(self.reader().show(sym.value()))
            except gdb.error:
                values.append(model.text("?"))
        return values

    # -- frames

    def own_frames(self):
        """The frames of the program's own functions from main's on,
        outermost first; none outside main, as in a C++ program's static
        initialisers and destructors."""
        frames = []
        frame = gdb.newest_frame()
        newest = True
        while frame is not None:
            # A caller's pc is its return address, which lies past the end
            # of a function whose last act is a call that never returns.
            function = self.program.function_at(frame.pc() - (not newest))
            newest = False
            if function is not None:
                frames.append((frame, function))
            if function is self.program.main:
                return frames[::-1]
            try:
                frame = frame.older()
            except gdb.error:
                break
        return []

    def reconcile(self):
        """The calls made and returned since the last stop."""
        if not self.stack_moved():
            return
        frames = self.own_frames()
        keep = 0
        while keep < len(self.stack) and keep < len(frames) and \
                self.stack[keep].frame == frames[keep][0]:
            keep += 1
        while len(self.stack) > keep:
            self.close(self.stack[-1])
        for frame, function in frames[keep:]:
            self.open(frame, function)
        self.catch_return()

    def stack_moved(self):
        """Whether more than the innermost call's frame may have changed:
        False when it is still the newest, or a call of the program's own
        made from it is, which is then opened.  Unwinding a deep stack to
        tell costs a packet or so a frame at every stop."""
        if not self.stack:
            return True
        newest = gdb.newest_frame()
        top = self.stack[-1].frame
        try:
            if newest == top:
                return False
            function = self.program.function_at(newest.pc())
            if function is None or newest.older() != top:
                return True
        except gdb.error:
            return True
        self.open(newest, function)
        self.catch_return()
        return False

    def catch_return(self):
        """Only the innermost call's return is caught, as only it can come
        next: gdb looks for the frame of every return breakpoint at every
        stop, which would make a stop cost the depth of the stack.  main's
        own return is how the run ends; gdb can only catch it with the
        frame that main's caller has under past-main."""
        top = self.stack[-1] if self.stack else None
        if top is self.caught:
            return
        if self.caught is not None:
            self.uncatch(self.caught)
        self.caught = top
        if top is not None and (top.parent is not None or
                                top.function is self.program.main):
            try:
                top.finish = Finish(top, self.pending)
            except (gdb.error, ValueError, RuntimeError):
                pass  # a frame that gdb cannot return from

    def uncatch(self, call):
        if call.finish is not None and call.finish.is_valid():
            call.finish.delete()
        call.finish = None
        if call is self.caught:
            self.caught = None

    def open(self, frame, function):
        parent = self.stack[-1] if self.stack else None
        call = Call(frame, function, parent)
        call.index = len(self.calls)
        self.calls.append(call)
        self.stack.append(call)
        self.objects_changed()
        if parent is None:
            self.watches.arm_globals()
        self.watches.arm(call)

    def close(self, call):
        """The frame is gone: its last row keeps the values read at its
        start."""
        if call.current is not None:
            call.current["values"] = call.snapshot
            call.current["globals"] = call.globals_snapshot
            call.current["heap"] = call.heap_snapshot
            call.current = None
        self.watches.forget(call)
        self.uncatch(call)
        if call in self.stack:
            self.stack.remove(call)
            self.objects_changed()

    def returned(self, call, value, data):
        """A call returned value, whose bytes are data; read as the caller
        sees it, with the callee's objects gone."""
        if call not in self.stack:
            return
        self.stack.remove(call)
        self.objects_changed()
        if value is not None:
            call.result = model.indeterminate() if undefined_result(value) \
                else self.reader().value(value.type, Held(data), 0) \
                if data is not None else model.text(value.format_string())
        call.returned = True
        call.return_values = self.pointees(call)
        self.close(call)
        self.catch_return()

    def unwatch_all(self):
        """Before the program's end: memcheck's leak check does not look
        into watched memory, and would take what it points at for lost."""
        self.watches.drop(list(self.watches.watches))

    def pointees(self, call):
        """The values behind the pointers the call was given, read where
        they pointed on entry: the routine may move its own copies.  Read
        as its caller sees them."""
        reader = self.reader_without(call) if call in self.stack \
            else self.reader()
        shown = []
        for name, address, target in call.pointers:
            try:  # what a freed block held is no value any more
                shown.append([name, model.text("freed")
                              if self.heap.freed_at(address) else
                              reader.value(target, self.memory(), address)])
            except gdb.MemoryError:
                shown.append([name, model.text("(unreadable)")])
        return shown

    # -- events

    def current_row(self):
        """The row that is running."""
        for call in reversed(self.stack):
            if call.current is not None:
                return call.current
        return None

    def innermost(self):
        """Where the program's own code is, the innermost frame of it:
        {"function", "line"}, or None in code all the library's."""
        frames = self.own_frames()
        if not frames:
            return None
        frame, function = frames[-1]
        return {"function": function.name, "line": frame.find_sal().line}

    def current_step(self):
        """The step of the row that is running."""
        row = self.current_row()
        return row["step"] if row is not None else None

    def line_stop(self):
        """The program stopped at the start of a line of its own."""
        self.reconcile()
        if not self.stack:
            return  # before main or after it
        self.line_stops += 1
        note_callers(self)
        call = self.stack[-1]
        frame = gdb.newest_frame()
        call.frame = frame
        pc = frame.pc()
        line = gdb.find_pc_line(pc).line
        current = call.current
        again = pc == self.watches.reported_before
        self.watches.reported_before = None
        if current is not None and current["line"] == line and \
                (pc > call.last_pc or again or not
                 self.program.loop_within_line(pc, call.last_pc, line)):
            call.last_pc = pc
            return  # the same line, going on
        views = [(line, pc, False)]
        if current is not None:
            views.append((current["line"], current["pc"], True))
        snapshots = self.snapshots(call, views, pc)
        globals_now = self.globals_now() if self.program.globals else []
        # Last, once every pointer read has typed the blocks it names.
        heap_now = self.heap.values(
            self.reader(), current["step"] if current else None) \
            if self.heap.blocks else []
        if current is not None:
            current["values"] = snapshots[1]
            current["globals"] = globals_now
            current["heap"] = heap_now
        if call.first:
            call.first = False
            call.args = [(col["name"], snapshots[0][i])
                         for i, col in enumerate(call.function.cols)
                         if col["sym"].is_argument]
            note_pointers(call, frame)
            call.entry_values = self.pointees(call)
        self.new_row(call, line, pc, snapshots[0], globals_now, heap_now)

    def new_row(self, call, line, pc, values, globals_now, heap_now):
        if self.rows >= self.steps:
            self.end = {"how": "cap", "rows": self.rows}
            return  # past.py ends the rows
        self.rows += 1
        call.numbering["rows under"] += 1
        if call.step is None:
            step = "%d" % call.numbering["rows under"]
        elif call.depth > model.DEEPEST:
            step = model.deep_step(call.index, len(call.rows) + 1)
        else:
            step = "%s.%d" % (call.step, call.numbering["rows under"])
        row = {"step": step, "line": line, "pc": pc, "values": values,
               "globals": globals_now, "heap": heap_now, "rows under": 0,
               "frame": self.naming().label(call)}
        call.rows.append(row)
        self.last_row, self.last_call = row, call
        call.current = row
        call.last_pc = pc
        call.snapshot = values
        call.globals_snapshot = globals_now
        # Kept for a last row, whose frame goes before it can be read
        # again: what the row before it freed is gone by then.
        call.heap_snapshot = [e for e in heap_now if len(e) == 2]

