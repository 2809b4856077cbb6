"""The program as its debug information tells it: main, every function
with code in its source file, their locals, the globals, and where each
line of its own starts."""
import bisect
import re

import gdb
import source_lines

from .debuginfo import optimised, short_name, statement_addresses
from .flow import needless
from .stores import written


class Refused(Exception):
    """A program that cannot be traced; the message says why."""


_LINES = {}


def lines_of(sym):
    """The lines of the source file that declares sym, [] if unreadable."""
    path = sym.symtab.fullname() if sym.symtab else None
    if path not in _LINES:
        try:
            _LINES[path] = source_lines.lines(path)
        except (OSError, TypeError):
            _LINES[path] = []
    return _LINES[path]


def named_in_source(sym):
    """Whether a local whose name begins with __, as the compiler's own
    do (a lambda's closure, a range for's iterators), is the program's:
    written in its source on the line that declares it."""
    lines = lines_of(sym)
    if not 0 < sym.line <= len(lines):
        return False
    word = r"(?<![A-Za-z0-9_])%s(?![A-Za-z0-9_])" % re.escape(sym.name)
    return re.search(word, lines[sym.line - 1]) is not None


class Function:
    """One function of the program's own source and its columns."""

    def __init__(self, symbol, entry, end):
        self.symbol = symbol
        self.entry = entry
        self.end = end
        self.name = short_name(symbol.name)
        if self.name == "operator()":
            # A lambda, which gdb names only so: named by where it starts.
            self.name = "lambda@%d" % gdb.find_pc_line(entry).line
        self.body = entry
        self.cols = []
        # What the run from each stop may store into (stores.py).
        self.written = {}

    def find_body(self, table):
        """Where the body starts, past the prologue that sets up the frame
        the locals are read from: gdb's own choice of the first line past
        it, in this function and not in another of its name; else its
        second line."""
        try:
            probe = gdb.Breakpoint(function=self.symbol.name, internal=True)
            starts = [loc.address for loc in probe.locations
                      if self.entry <= loc.address < self.end]
            probe.delete()
        except gdb.error:
            starts = []
        if not starts:
            starts = sorted(e.pc for e in table
                            if self.entry < e.pc < self.end)[:1]
        self.body = min(starts, default=self.entry)

    def find_columns(self, pcs):
        """Parameters first, then the locals of every block, by line."""
        blocks = {}
        for pc in pcs:
            block = gdb.block_for_pc(pc)
            while block is not None:
                blocks[(block.start, block.end)] = block
                if block.function is not None:
                    break
                block = block.superblock
        symbols = []
        seen = set()
        for key in sorted(blocks):
            for sym in blocks[key]:
                # A label in code that never runs has no place, as a
                # variable with none, and gdb types it so.
                if (sym.is_argument or sym.is_variable) and \
                        str(sym.type) != "__CORE_ADDR" and \
                        (not sym.name.startswith("__") or
                         named_in_source(sym)) and \
                        (sym.name, sym.line, key) not in seen:
                    seen.add((sym.name, sym.line, key))
                    symbols.append((sym, blocks[key]))
        symbols.sort(key=lambda s: (not s[0].is_argument, s[0].line))
        # A constructor's locals come twice, its abstract copy's with no
        # storage: one variable is one column.
        stored = {(s.name, s.line) for s, b in symbols if has_storage(s)}
        symbols = [(s, b) for s, b in symbols if has_storage(s) or
                   (s.name, s.line) not in stored]
        names = [s.name for s, b in symbols]
        self.cols = []
        for sym, block in symbols:
            name = sym.name
            if names.count(name) > 1:
                name = "%s (line %d)" % (name, sym.line)
            col = {"sym": sym, "block": block, "name": name}
            if not has_storage(sym):
                col["scope_end"] = scope_end(sym)
            self.cols.append(col)


class Program:
    def __init__(self):
        main = gdb.lookup_global_symbol("main")
        if main is not None and not main.is_function:
            raise Refused("has no function main: its main is a variable")
        if main is None:
            try:
                gdb.parse_and_eval("&main")
            except gdb.error:
                raise Refused("has no main") from None
            raise Refused("has no debug information: build it with -g -O0")
        self.symtab = main.symtab
        language, self.compdir = source_info()
        # Types are named as the program's language names them, whatever
        # frame gdb happens to be in.
        if language in ("c", "c++"):
            gdb.execute("set language " + language)
        if optimised(self.symtab.producer):
            raise Refused("is an optimised build, whose locals may be "
                          "optimised away: build it with -g -O0")
        self.filename = self.symtab.filename
        self.functions = self.own_functions()
        self.main = self.functions[int(main.value().address)]
        self.globals = []
        for block in (self.symtab.global_block(), self.symtab.static_block()):
            for sym in block:
                if sym.is_variable and sym.symtab is not None and \
                        sym.symtab.filename == self.filename:
                    self.globals.append(sym)
        self.globals.sort(key=lambda s: s.line)
        self.starts = []  # (pc, line) of every line start, by pc

    def own_functions(self):
        """Every function with code in the file, found by its lines: a
        lambda's or a local class's is in no global block."""
        functions = {}
        for entry in self.symtab.linetable():
            block = gdb.block_for_pc(entry.pc)
            while block is not None and block.function is None:
                block = block.superblock
            if block is None or block.start in functions:
                continue
            sym = block.function
            if sym.symtab is not None and \
                    sym.symtab.filename == self.filename:
                functions[block.start] = Function(sym, block.start,
                                                  block.end)
        return functions

    def function_at(self, pc):
        block = gdb.block_for_pc(pc)
        while block is not None and block.function is None:
            block = block.superblock
        if block is None:
            return None
        return self.functions.get(block.start)

    def line_addresses(self):
        """Where the program must stop: the starts of each line and
        statement of its own functions, after the prologue, but those that
        a run reaches only by running on in their line: {function: [pc]}.
        The functions' columns are found from them all."""
        pcs = {}
        table = list(self.symtab.linetable())
        for function in self.functions.values():
            function.find_body(table)
            pcs[function] = []
        known = [e.pc for e in table if e.line > 0]
        path = gdb.current_progspace().filename
        for pc in sorted(set(known) | statement_addresses(path, known)):
            function = self.function_at(pc)
            if function is not None and pc >= function.body:
                pcs[function].append(pc)
        for function, addresses in pcs.items():
            function.find_columns(addresses)
        self.starts = sorted((pc, gdb.find_pc_line(pc).line)
                             for addresses in pcs.values()
                             for pc in addresses)
        lines = dict(self.starts)

        def line_of(pc):
            found = lines.get(pc)
            return found if found is not None else gdb.find_pc_line(pc).line
        return {function: stops(function, addresses, line_of)
                for function, addresses in pcs.items()}

    def loop_within_line(self, low, high, line):
        """Whether every line start from low to high is of the line: a jump
        back from high to low that stays on it is a loop written on one
        line, whose every pass is a run of the line of its own.  A jump back
        over another line's code (a range for's next element, taken in its
        header after the body) goes on with the same run."""
        first = bisect.bisect_left(self.starts, (low,))
        last = bisect.bisect_right(self.starts, (high, float("inf")))
        return all(start_line == line
                   for _, start_line in self.starts[first:last])


def stops(function, addresses, line_of):
    """A function's addresses but those where no row can begin, as flow.py
    tells them from its instructions; what the run from each may store
    into noted in the function."""
    try:
        code = gdb.selected_inferior().architecture().disassemble(
            function.entry, function.end - 1)
    except gdb.error:
        return addresses
    instructions = [(i["addr"], i["length"], i["asm"]) for i in code]
    skipped = needless(instructions,
                       [pc for pc in addresses if pc != function.body],
                       line_of)
    kept = [pc for pc in addresses if pc not in skipped]
    function.written = written(instructions, kept)
    return kept


def source_info():
    """The language and the compilation directory of main's source file."""
    try:
        # Makes main's file the current one, even when it fails, as it
        # does where the file changed and main's line is past its end.
        gdb.execute("list main,main", to_string=True)
    except gdb.error:
        pass
    try:
        out = gdb.execute("info source", to_string=True)
    except gdb.error:
        return None, None
    found = [re.search(r"^%s (.*?)\.?$" % label, out, re.M)
             for label in ("Source language is", "Compilation directory is")]
    return tuple(f.group(1) if f else None for f in found)


def has_storage(sym):
    return sym.addr_class != gdb.SYMBOL_LOC_OPTIMIZED_OUT


def scope_end(sym):
    """The last line of the braces that hold a local's declaration, told
    from the source: gdb puts a local with no storage in its function's
    outermost block, whatever block declared it.  0 when unknown."""
    lines = lines_of(sym)
    depth = 0
    for number in range(sym.line, len(lines) + 1):
        text = re.sub(r'"(\\.|[^"\\])*"|\'(\\.|[^\'\\])*\'|//.*', "",
                      lines[number - 1])
        for char in text:
            depth += {"{": 1, "}": -1}.get(char, 0)
            if depth < 0:
                return number
    return 0


def visible(col, line, pc, after):
    """Whether a local is in scope at a view (line, pc, after) of a frame:
    declared by a line before, or by this one once it ran, in a block that
    holds pc."""
    sym, block = col["sym"], col["block"]
    # A local with no storage, which the program never uses, is in scope
    # to the end of its braces; one whose block has no code, as one that
    # a goto jumps past, is never reached there.
    if not has_storage(sym) and line > col["scope_end"]:
        return False
    return (block.start, block.end) in enclosing(pc) and \
        (sym.is_argument or sym.line < line or sym.line == line and after)


_ENCLOSING = {}


def enclosing(pc):
    """The blocks that hold pc, by (start, end), up to its function's.  A
    block is in pieces where a goto leaves it (its nop lies at the label),
    and what lies between them, another label's code, is in none of its
    pieces, though between its lowest and highest address."""
    if pc not in _ENCLOSING:
        found = set()
        block = gdb.block_for_pc(pc)
        while block is not None:
            found.add((block.start, block.end))
            if block.function is not None:
                break
            block = block.superblock
        _ENCLOSING[pc] = found
    return _ENCLOSING[pc]
