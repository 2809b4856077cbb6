"""--function NAME: rows only while NAME runs, with the calls it makes.
Outside it every other function's line breakpoints are disabled and no
array is watched, so that the program runs on at valgrind's speed; what it
writes, its allocations and memcheck's errors are still caught, at no
step.  Every watch is made anew on the way in, from what is there then,
as the program stored into the arrays unwatched."""
import gdb

from .callers import note_callers
from .program import Refused


class Focus:
    def __init__(self, run, points, name):
        functions = {f for f in run.program.functions.values()
                     if f.name == name}
        if not functions:
            raise Refused("has no function %s in its source" % name)
        self.functions = functions
        self.own = {p.number for f in functions for p in points.of.get(f, [])}
        self.others = [p for f, ps in points.of.items()
                       if f not in functions for p in ps]
        self.inside = False
        self.leave(run)

    def switch(self, on):
        for point in self.others:
            if point.is_valid():
                point.enabled = on

    def entered(self, run, event):
        """A stop at a line of NAME's from outside it: the rows begin."""
        if self.inside or not isinstance(event, gdb.BreakpointEvent) or \
                not any(b.is_valid() and b.number in self.own
                        for b in event.breakpoints):
            return
        self.inside = True
        self.switch(True)
        watches = run.watches
        watches.paused = False
        if run.stack:  # else the first row opens them and arms them
            watches.arm_globals()
            for call in run.stack:
                watches.arm(call)
            for block in run.heap.live():
                if block.type is not None:
                    watches.arm_block(block)

    def returned(self, run):
        """Once the last call of NAME has returned, the rows stop."""
        if self.inside and not any(c.function in self.functions
                                   for c in run.stack):
            # Its last row's callers as it returns, not at the next row,
            # after the code between its calls has run.
            note_callers(run)
            self.leave(run)

    def leave(self, run):
        self.inside = False
        self.switch(False)
        run.unwatch_all()
        run.watches.paused = True
