"""A call of one of the program's own functions, from call to return, and
the breakpoint that catches its return with its result."""
import gdb

from .values import POINTERS, REFERENCES, read_local, strip, value_bytes


class Call:
    """A frame of one of the program's own functions, from call to return."""

    def __init__(self, frame, function, parent):
        self.frame = frame
        self.function = function
        self.parent = parent
        # The row of the caller that made the call: the rows of all the
        # calls made in it are numbered under it, one after another.  A
        # caller with no row running (main, under --function) numbers its
        # calls' rows one after another too, as its own would be.
        caller_row = parent.current if parent else None
        self.step = caller_row["step"] if caller_row else None
        self.numbering = caller_row or (parent.numbering if parent else
                                        {"rows under": 0})
        self.depth = parent.depth + 1 if parent else 1  # in numbers
        self.rows = []
        self.current = None
        self.last_pc = None
        self.snapshot = None
        self.globals_snapshot = None
        self.heap_snapshot = []
        self.first = True
        self.args = []
        self.pointers = []  # (name, address, pointee type) on entry
        self.entry_values = []
        self.return_values = None
        self.result = None
        self.returned = False
        self.finish = None
        self.places = {}  # a local's column -> (address, type), once read
        # (the run's line stop, its pc, the locals' (address, size) that
        # memcheck held defined) at the frame's last row.
        self.defined = None


class Finish(gdb.FinishBreakpoint):
    """The return of a call, with its result."""

    def __init__(self, call, pending):
        super().__init__(call.frame, internal=True)
        self.call = call
        self.noted = pending

    # gdb must not talk to valgrind from inside a stop handler: the handler
    # notes the event, stops, and the loop deals with it.
    def stop(self):
        value = self.return_value
        if value is not None and strip(value.type).code in REFERENCES:
            value = value.referenced_value()  # shown as references are
        data = None if value is None else value_bytes(value)
        self.noted.append(("return", self.call, value, data))
        return True

    def out_of_scope(self):
        pass


def note_pointers(call, frame):
    """The objects that a call's pointers and references were given."""
    for col in call.function.cols:
        sym = col["sym"]
        t = strip(sym.type)
        if not sym.is_argument or t.code not in POINTERS:
            continue
        value = read_local(frame, sym, col["block"])
        try:
            if t.code == gdb.TYPE_CODE_PTR:
                address, what = int(value), "*" + col["name"]
            else:
                address = int(value.referenced_value().address)
                what = col["name"]
        except (gdb.error, ValueError, RuntimeError, TypeError,
                AttributeError):
            continue
        target = strip(t.target())
        # A void pointer points at nothing that it could show.
        if address and target.code not in (gdb.TYPE_CODE_VOID,
                                           gdb.TYPE_CODE_FUNC):
            call.pointers.append((what, address, target))
