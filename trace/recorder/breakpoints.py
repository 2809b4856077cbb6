"""The breakpoints of a run: one at the start of every line of the
program's own, for the main thread, whose run is the trace, and one on
each way to exit."""
import gdb


class Breakpoints:
    """The line breakpoints, by function too, and the exits'."""

    def __init__(self, program, main_thread):
        self.lines = set()
        self.of = {}  # function: its line breakpoints
        for function, pcs in program.line_addresses().items():
            for pc in sorted(set(pcs)):
                point = gdb.Breakpoint("*0x%x" % pc, internal=True)
                point.thread = main_thread.num
                self.lines.add(point.number)
                self.of.setdefault(function, []).append(point)
        self.exits = []
        for name in ("exit", "_exit", "_Exit"):
            try:
                self.exits.append(gdb.Breakpoint(name, internal=True))
            except gdb.error:
                pass
        self.focus = None  # --function's, if given (focus.py)

    def at_line(self, event):
        """Whether the stop is at a line's start; one that --function has
        just disabled, as a return to it left NAME, is none."""
        return isinstance(event, gdb.BreakpointEvent) and any(
            b.is_valid() and b.enabled and b.number in self.lines
            for b in event.breakpoints)
