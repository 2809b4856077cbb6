# usage: gdb -nx -batch -x trace.py PROGRAM
# Runs PROGRAM, a build with debug information and no optimisation, and
# prints in Markdown what its main does line by line: the value of every
# local after each line, every call of the program's other functions with
# what their pointer parameters point at, and every access to an element of
# one of main's arrays once the array is filled.
import os
import sys
import traceback

import gdb

# x86 has four debug registers, one watched element each, so the arrays are
# watched four elements a run and the program is run as often as needed.
WATCH_PER_RUN = 4


def fail(message):
    raise gdb.GdbError("trace: " + message)


def indices(t):
    """The indices of an array type; none for any other type."""
    t = t.strip_typedefs()
    if t.code != gdb.TYPE_CODE_ARRAY:
        return range(0)
    low, high = t.range()
    return range(low, high + 1)


def cell(text):
    return text.replace("|", "\\|")


# Source text, and nothing else, is set in backticks, so that a check can
# tell it from what ran.
def code(text):
    return "`" + cell(text) + "`"


class Program:
    """What stays the same from run to run: main's locals and the source."""

    def __init__(self, frame):
        self.main = frame.function()
        if self.main is None:
            fail("main has no debug information: trace a Debug build")
        symtab = self.main.symtab
        # The debug information names the source relative to the tree; gdb
        # finds it along its source path.
        path = symtab.fullname()
        if not os.path.exists(path):
            fail("no source for %s: give gdb its directory" % symtab.filename)
        with open(path, encoding="utf-8") as source:
            self.lines = [l.strip() for l in source]
        self.locals = []
        block = frame.block()
        while True:
            self.locals += [s for s in block if s.is_variable]
            if block.function is not None:
                break
            block = block.superblock
        self.locals.sort(key=lambda s: s.line)
        self.routines = [s for s in symtab.global_block()
                         if s.is_function and s != self.main
                         and s.symtab.filename == symtab.filename]

    def text(self, line):
        return self.lines[line - 1] if 0 < line <= len(self.lines) else "?"


class Run:
    """One run of the program under gdb, watching some array elements."""

    def __init__(self, program, watched):
        self.program = program
        self.watched = watched  # names of the elements this run watches
        self.rows = []
        self.calls = []
        self.accesses = []
        self.breakpoints = []
        self.armed = set()

    # Objects of main by address, so that a pointer is shown as the object
    # it points at rather than as an address, which changes between runs.
    def objects(self, frame):
        found = []
        for sym in self.program.locals:
            if sym.type.strip_typedefs().code == gdb.TYPE_CODE_REF:
                continue  # a reference is not an object of its own
            value = frame.read_var(sym)
            found.append(("&" + sym.name, int(value.address), value))
            for i in indices(value.type):
                found.append(("&%s[%d]" % (sym.name, i),
                              int(value[i].address), value[i]))
        return found

    def name_of(self, address):
        for name, where, value in self.objects(self.main_frame):
            # An array and its first element share an address; the element
            # says more.
            if where == address and \
                    value.type.strip_typedefs().code != gdb.TYPE_CODE_ARRAY:
                return name
        return "elsewhere"

    def show(self, value):
        t = value.type.strip_typedefs()
        if t.code == gdb.TYPE_CODE_REF:
            return self.show(value.referenced_value())
        if t.code == gdb.TYPE_CODE_ARRAY:
            return "{%s}" % ", ".join(self.show(value[i])
                                      for i in indices(t))
        if t.code == gdb.TYPE_CODE_FLT:
            return repr(float(value))
        if t.code == gdb.TYPE_CODE_PTR:
            return self.name_of(int(value))
        return str(int(value))

    def step(self):
        return len(self.rows) + 1

    def run(self):
        start = gdb.Breakpoint("main", internal=True, temporary=True)
        gdb.execute("run", to_string=True)
        if start.is_valid():
            fail("the program never reached main")
        self.main_frame = gdb.selected_frame()
        for routine in self.program.routines:
            self.breakpoints.append(Call(self, routine))
        executed = set()
        while True:
            line = gdb.selected_frame().find_sal().line
            text = self.program.text(line)
            if text == "}":
                break
            # clang puts main's epilogue on the line of its return, so that
            # stepping it leaves main; a return changes no local, so its row
            # is read before it runs and ends the trace.
            ends = text.startswith("return")
            if not ends:
                self.next_line(line)
            executed.add(line)
            self.rows.append((text, [
                self.show(self.main_frame.read_var(s)) if s.line in executed
                else "-" for s in self.program.locals]))
            if ends:
                break
            self.arm(executed)
        gdb.execute("kill", to_string=True)
        for breakpoint in self.breakpoints:
            if breakpoint.is_valid():
                breakpoint.delete()

    def next_line(self, line):
        gdb.execute("next", to_string=True)
        try:
            now = gdb.selected_frame()
        except gdb.error:
            fail("the program ended inside main, at line %d" % line)
        if now != self.main_frame:
            fail("main was left from line %d" % line)

    # Watches the elements of each array whose declaration has run: before
    # that the fill itself would be counted.
    def arm(self, executed):
        for sym in self.program.locals:
            if sym.line not in executed or sym.name in self.armed:
                continue
            self.armed.add(sym.name)
            value = self.main_frame.read_var(sym)
            for i in indices(value.type):
                name = "%s[%d]" % (sym.name, i)
                if name in self.watched:
                    self.breakpoints.append(Access(self, name, value[i]))


class Call(gdb.Breakpoint):
    """Records each call of a routine and, through Return, its end."""

    def __init__(self, run, routine):
        super().__init__(routine.name, internal=True)
        self.trace = run
        self.routine = routine

    def stop(self):
        frame = gdb.newest_frame()
        args = [s for s in frame.block() if s.is_argument]
        pointers = []
        shown = []
        for sym in args:
            value = frame.read_var(sym)
            shown.append("%s = %s" % (sym.name, self.trace.show(value)))
            if value.type.strip_typedefs().code == gdb.TYPE_CODE_PTR:
                pointers.append((sym.name, value))
        call = {
            "step": self.trace.step(),
            "call": "%s(%s)" % (self.routine.name.split("(")[0],
                                ", ".join(shown)),
            "entry": pointees(self.trace, pointers),
        }
        self.trace.calls.append(call)
        Return(self.trace, frame, call, pointers)
        return False


# The values behind the pointers a routine was given, read at the addresses
# it was given: the routine may move its own copies.
def pointees(run, pointers):
    return ", ".join("*%s = %s" % (name, run.show(p.dereference()))
                     for name, p in pointers) or "-"


class Return(gdb.FinishBreakpoint):
    def __init__(self, run, frame, call, pointers):
        super().__init__(frame, internal=True)
        self.trace = run
        self.call = call
        self.pointers = pointers

    def stop(self):
        value = self.return_value
        self.call["return"] = pointees(self.trace, self.pointers)
        self.call["result"] = "-" if value is None else self.trace.show(value)
        return False


class Access(gdb.Breakpoint):
    """An access watchpoint on one array element, which only records."""

    def __init__(self, run, name, element):
        self.trace = run
        self.name = name
        self.element = element.address
        self.last = int(element)
        super().__init__("*(%s *) %d" % (element.type, int(element.address)),
                         gdb.BP_WATCHPOINT, gdb.WP_ACCESS, internal=True)

    def stop(self):
        value = int(self.element.dereference())
        # x86 cannot watch reads alone: an access that leaves the value as
        # it was is counted as a read.
        kind = "write" if value != self.last else "read"
        self.last = value
        pc = gdb.newest_frame().pc()
        # The trap comes after the accessing instruction; pc - 1 lies in it.
        line = gdb.find_pc_line(pc - 1).line
        self.trace.accesses.append((self.trace.step(), self.name, kind,
                                    str(value), self.trace.program.text(line)))
        return False


def element_names(program):
    return ["%s[%d]" % (sym.name, i)
            for sym in program.locals for i in indices(sym.type)]


def main():
    gdb.execute("set confirm off")
    gdb.execute("set pagination off")
    gdb.execute("set debuginfod enabled off")
    # gdb reports every stop of the program on its standard output, which
    # goes to /dev/null; only the trace is printed, and errors still show.
    trace_out = os.fdopen(os.dup(1), "w")
    gdb.flush()
    os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
    name = os.path.basename(gdb.current_progspace().filename)

    probe = gdb.Breakpoint("main", internal=True, temporary=True)
    gdb.execute("run", to_string=True)
    if probe.is_valid():
        fail("the program never reached main")
    program = Program(gdb.selected_frame())
    elements = element_names(program)
    gdb.execute("kill", to_string=True)

    chunks = [elements[i:i + WATCH_PER_RUN]
              for i in range(0, len(elements), WATCH_PER_RUN)] or [[]]
    runs = []
    for chunk in chunks:
        run = Run(program, set(chunk))
        run.run()
        runs.append(run)
    first = runs[0]
    for other in runs[1:]:
        if other.rows != first.rows or other.calls != first.calls:
            fail("two runs of the program went differently")
    # Within a step, accesses from different runs are ordered by element.
    order = {name: i for i, name in enumerate(elements)}
    accesses = sorted((a for r in runs for a in r.accesses),
                      key=lambda a: (a[0], order[a[1]]))

    out = ["# %s" % name, "", "## Locals of main", "",
           "| local | type |", "|---|---|"]
    out += ["| %s | %s |" % (s.name, cell(str(s.type))) for s in program.locals]
    names = [s.name for s in program.locals]
    out += ["", "## Steps of main", "",
            "| step | line | %s |" % " | ".join(names),
            "|---:|---|" + "---|" * len(names)]
    for i, (text, values) in enumerate(first.rows, 1):
        out.append("| %d | %s | %s |" % (i, code(text), " | ".join(values)))
    out += ["", "## Calls", "",
            "| step | call | on entry | on return | result |",
            "|---:|---|---|---|---|"]
    for c in first.calls:
        out.append("| %d | %s | %s | %s | %s |" % (
            c["step"], cell(c["call"]), cell(c["entry"]),
            cell(c.get("return", "never returned")),
            cell(c.get("result", "never returned"))))
    out += ["", "## Accesses to main's arrays once filled", "",
            "| step | element | access | value | line |",
            "|---:|---|---|---:|---|"]
    for step, element, kind, value, text in accesses:
        out.append("| %d | %s | %s | %s | %s |" % (step, element, kind, value,
                                                  code(text)))
    trace_out.write("\n".join(out) + "\n")
    trace_out.close()


# gdb's exit status does not tell of an error in a script it runs.
try:
    main()
except gdb.GdbError as error:
    print(error, file=sys.stderr)
    gdb.execute("quit 1")
except Exception:
    traceback.print_exc()
    gdb.execute("quit 1")
