# Runs inside gdb, started by trace/trace, against a program that runs under
# valgrind's gdbserver.  Stops at the start of every line of the program's
# own source, in every frame, and writes what it saw as JSON: the rows of
# each frame with its locals after each line, the calls, the accesses to
# array elements, what the program wrote and how it ended.
#
# valgrind is there for two things gdb alone cannot give: which bytes were
# ever written (memcheck's V bits, so that an indeterminate local shows as
# such), and watchpoints without the four debug registers' limit.
import itertools
import json
import os
import re
import signal
import struct
import subprocess
import threading
import time

import gdb

CONFIG = json.loads(os.environ["TRACE_CONFIG"])
# Arrays larger than this, and elements past this many in all, are not
# watched: valgrind checks every watched range on every memory access.
WATCH_ARRAY_MAX = 64
WATCH_TOTAL_MAX = 512
# An array shows this many elements at most, a string this many bytes.
ARRAY_SHOWN = 100
STRING_MAX = 4096


class Refused(Exception):
    """A program that cannot be traced; the message says why."""


# ---------------------------------------------------------------- values

def strip(t):
    return t.strip_typedefs().unqualified()


def is_byte(t):
    return t.sizeof == 1 and t.code in (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_CHAR)


def is_char(t):
    """Plain char, a character; signed and unsigned char are small numbers
    (int8_t, uint8_t), as their arithmetic is."""
    return is_byte(t) and (t.name == "char" or t.code == gdb.TYPE_CODE_CHAR)


def char_text(code):
    named = {0: "\\0", 7: "\\a", 8: "\\b", 9: "\\t", 10: "\\n", 11: "\\v",
             12: "\\f", 13: "\\r", 39: "\\'", 92: "\\\\"}
    if code in named:
        return named[code]
    if 32 <= code < 127:
        return chr(code)
    return "\\x%02x" % code


def string_text(data):
    out = []
    for code in data:
        out.append('\\"' if code == 34 else
                   "'" if code == 39 else char_text(code))
    return '"' + "".join(out) + '"'


def float_text(data):
    if len(data) == 8:
        return repr(struct.unpack("<d", data)[0])
    if len(data) == 4:
        value = struct.unpack("<f", data)[0]
        if value != value or value in (float("inf"), float("-inf")):
            return repr(value)
        # The fewest digits that read back as the same float, written as
        # Python writes a double of them: 20.0, 0.1, 1e+20.
        for digits in range(1, 10):
            text = "%.*g" % (digits, value)
            if struct.unpack("<f", struct.pack("<f", float(text)))[0] == value:
                break
        return repr(float(text))
    return None


def value_bytes(value):
    """The bytes of a value that may live in a register."""
    t = strip(value.type)
    if value.address is not None:
        try:
            return bytes(gdb.selected_inferior().read_memory(
                value.address, t.sizeof))
        except gdb.MemoryError:
            return None
    if t.code == gdb.TYPE_CODE_FLT and t.sizeof in (4, 8):
        return struct.pack("<f" if t.sizeof == 4 else "<d", float(value))
    if t.code in (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_ENUM, gdb.TYPE_CODE_BOOL,
                  gdb.TYPE_CODE_CHAR, gdb.TYPE_CODE_PTR):
        return (int(value) & ((1 << 8 * t.sizeof) - 1)).to_bytes(
            t.sizeof, "little")
    if t.code not in (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION,
                      gdb.TYPE_CODE_ARRAY):
        return None
    # A struct returned in registers: put together from its parts.
    data = bytearray(t.sizeof)
    if t.code == gdb.TYPE_CODE_ARRAY:
        low, high = t.range()
        size = strip(t.target()).sizeof
        parts = [((i - low) * size, 0, 0, value[i])
                 for i in range(low, high + 1)]
    else:
        parts = [(f.bitpos // 8, f.bitpos % 8, f.bitsize, value[f])
                 for f in t.fields() if hasattr(f, "bitpos")]
    for offset, shift, bitsize, part in parts:
        if bitsize:
            bits = (int(part) & ((1 << bitsize) - 1)) << shift
            span = (shift + bitsize + 7) // 8
            old = int.from_bytes(data[offset:offset + span], "little")
            data[offset:offset + span] = (old | bits).to_bytes(span, "little")
            continue
        piece = value_bytes(part)
        if piece is None:
            return None
        data[offset:offset + len(piece)] = piece
    return bytes(data)


def read_local(frame, sym, block):
    """A local's value, or None.  Its frame is selected first, as gdb reads
    the bounds of a variable-length array in the selected frame."""
    try:
        frame.select()
        return frame.read_var(sym, block)
    except (gdb.error, ValueError, RuntimeError):
        return None


def signed(data, is_signed):
    return int.from_bytes(data, "little", signed=is_signed)


class Memory:
    """Bytes and their definedness, read a block at a time, for one look at
    the stopped program."""

    BLOCK = 64  # never crosses a page; memcheck answers slowly for more

    def __init__(self):
        self.blocks = {}

    def block(self, n):
        if n not in self.blocks:
            start = n * self.BLOCK
            try:
                data = bytes(gdb.selected_inferior().read_memory(
                    start, self.BLOCK))
                out = gdb.execute("monitor get_vbits 0x%x %d"
                                  % (start, self.BLOCK), to_string=True)
            except (gdb.error, gdb.MemoryError):
                self.blocks[n] = None
            else:
                digits = re.sub(r"[^0-9a-f_]", "", out.split("Address")[0])
                self.blocks[n] = data, [digits[i:i + 2] for i in
                                        range(0, 2 * self.BLOCK, 2)]
        return self.blocks[n]

    def span(self, address, size):
        data, vbits = b"", []
        for n in range(address // self.BLOCK,
                       (address + max(size, 1) - 1) // self.BLOCK + 1):
            block = self.block(n)
            if block is None:
                raise gdb.MemoryError("cannot read 0x%x" % address)
            low = max(address - n * self.BLOCK, 0)
            high = min(address + size - n * self.BLOCK, self.BLOCK)
            data += block[0][low:high]
            vbits += block[1][low:high]
        return data, vbits

    def get(self, address, size):
        """The bytes and whether all of them are defined."""
        data, _ = self.span(address, size)
        return data, not self.undefined_bits(address, size)

    def undefined_bits(self, address, size):
        """Which bits are undefined, as a little-endian number: a bit-field
        is defined when its own bits are, whatever its neighbours'."""
        bits = 0
        for k, v in enumerate(self.span(address, size)[1]):
            if v == "__":
                byte = 0 if WATCHED.get(address + k, False) else 0xff
            else:
                byte = int(v, 16)
            bits |= byte << 8 * k
        return bits


class Held:
    """Bytes held apart from the program's memory, as a result is, at
    address 0."""

    def __init__(self, data):
        self.data = data

    def get(self, address, size):
        return self.data[address:address + size], True

    def undefined_bits(self, address, size):
        return 0


# memcheck watches memory by making it unaddressable, and gives it back as
# defined when the watch goes, so its V bits are no use while or after it is
# watched.  Whether each watched byte is defined is kept here instead: as
# memcheck had it when the watch was set, and defined from the first store
# into it (a copy of an indeterminate value too, which memcheck would know).
WATCHED = {}

# What the program's memory holds where the tracer looked since it last
# stopped; None after it ran.
LOOK = [None]


def memory():
    if LOOK[0] is None:
        LOOK[0] = Memory()
    return LOOK[0]


def read(address, size):
    """Bytes and whether all are defined, or None and False."""
    try:
        return memory().get(address, size)
    except gdb.MemoryError:
        return None, False


class Objects:
    """The objects of the live frames and the globals, so that a pointer is
    named by what it points at rather than by an address that changes from
    run to run: as the trace writes it ("&main::b") and as the cell of a
    picture ("main/b")."""

    def __init__(self):
        self.tops = []  # (start, type, name, cell)

    def add(self, name, address, t, cell):
        self.tops.append((address, strip(t), name, cell))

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


class Reader:
    """Turns a local's bytes into a value of the model:
    {"v": text}, {"u": true} for indeterminate, {"p": text} for a pointer,
    {"a": [...]} for an array, {"s": [[field, value], ...]} for a struct,
    {"m": [[key, value], ...]} for a map; "more" tells of elements left
    out, how many or true when not known."""

    def __init__(self, objects):
        self.objects = objects

    def value(self, t, memory, address):
        t = strip(t)
        code = t.code
        if code == gdb.TYPE_CODE_ARRAY:
            low, high = t.range()
            element = t.target()
            length = high - low + 1
            if is_char(strip(element)):
                data, defined = memory.get(address,
                                           min(t.sizeof, STRING_MAX + 1))
                end = data.find(b"\0")
                if end >= 0 and memory.get(address, end + 1)[1]:
                    return {"v": string_text(data[:end])}
            shown = {"a": [self.value(element, memory,
                                      address + i * element.sizeof)
                           for i in range(min(length, ARRAY_SHOWN))]}
            if length > ARRAY_SHOWN:
                shown["more"] = length - ARRAY_SHOWN
            return shown
        if code in (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION):
            shown = self.visualized(t, address)
            if shown is not None:
                return shown
            fields = []
            for field in t.fields():
                if field.is_base_class:
                    name = str(field.type)
                elif field.name is None or not hasattr(field, "bitpos") \
                        or field.name.startswith("_vptr"):
                    continue  # a static member, the compiler's own
                else:
                    name = field.name
                if field.bitsize:
                    fields.append([name, self.bits(field, memory, address)])
                else:
                    fields.append([name, self.value(
                        field.type, memory, address + field.bitpos // 8)])
            return {"s": fields}
        data, defined = memory.get(address, t.sizeof)
        if not defined:
            return {"u": True}
        return self.scalar(t, data)

    def visualized(self, t, address):
        """A library type (std::string, std::vector, ...) as its printer
        in gdb shows it, or None for a type without one."""
        try:
            value = gdb.Value(address).cast(t.pointer()).dereference()
            printer = gdb.default_visualizer(value)
            if printer is None:
                return None
            hint = printer.display_hint() \
                if hasattr(printer, "display_hint") else None
            if hint == "string" or not hasattr(printer, "children"):
                return {"v": value.format_string(max_elements=STRING_MAX)}
            children = list(itertools.islice(printer.children(),
                                             2 * ARRAY_SHOWN + 1))
            more = len(children) > 2 * ARRAY_SHOWN
            if hint == "map":
                pairs = list(zip(children[0::2], children[1::2]))
                shown = {"m": [[self.part(k), self.part(v)]
                               for (_, k), (_, v) in pairs[:ARRAY_SHOWN]]}
            elif hint == "array" or all(name.startswith("[")
                                        for name, _ in children):
                shown = {"a": [self.part(v) for _, v in
                               children[:ARRAY_SHOWN]]}
                more = len(children) > ARRAY_SHOWN
            else:
                shown = {"s": [[name, self.part(v)] for name, v in children]}
            if more:
                shown["more"] = True  # how many, the printer does not say
            return shown
        except (gdb.error, gdb.MemoryError, RuntimeError, ValueError,
                TypeError, AttributeError, OverflowError):
            return None  # an object not built yet, or not whole

    def part(self, value):
        """What a printer gives of a part of an object."""
        if not isinstance(value, gdb.Value):
            return {"v": str(value)}
        t = strip(value.type)
        if value.address is not None:
            return self.value(t, memory(), int(value.address))
        data = value_bytes(value)
        return {"v": value.format_string()} if data is None else \
            self.value(t, Held(data), 0)

    def bits(self, field, memory, address):
        first = address + field.bitpos // 8
        last = address + (field.bitpos + field.bitsize - 1) // 8
        data, _ = memory.get(first, last - first + 1)
        mask = ((1 << field.bitsize) - 1) << (field.bitpos % 8)
        if memory.undefined_bits(first, last - first + 1) & mask:
            return {"u": True}
        raw = (int.from_bytes(data, "little") & mask) >> (field.bitpos % 8)
        t = strip(field.type)
        if t.code == gdb.TYPE_CODE_BOOL:
            return {"v": "true" if raw else "false"}
        if getattr(t, "is_signed", False) and raw >> (field.bitsize - 1):
            raw -= 1 << field.bitsize
        return {"v": str(raw)}

    def scalar(self, t, data):
        code = t.code
        if code == gdb.TYPE_CODE_BOOL:
            return {"v": {0: "false", 1: "true"}.get(data[0], str(data[0]))}
        if is_char(t):
            return {"v": "'%s'" % char_text(data[0])}
        if code == gdb.TYPE_CODE_INT:
            return {"v": str(signed(data, t.is_signed))}
        if code == gdb.TYPE_CODE_ENUM:
            number = signed(data, t.is_signed)
            for field in t.fields():
                if field.enumval == number:
                    return {"v": field.name}
            return {"v": "(%s) %d" % (t, number)}
        if code == gdb.TYPE_CODE_FLT:
            text = float_text(data)
            if text is None:
                value = gdb.Value(data, t)
                text = value.format_string()
            return {"v": text}
        if code in (gdb.TYPE_CODE_PTR, gdb.TYPE_CODE_REF,
                    gdb.TYPE_CODE_RVALUE_REF):
            return self.pointer(t, int.from_bytes(data, "little"))
        if code == gdb.TYPE_CODE_MEMBERPTR or code == gdb.TYPE_CODE_METHODPTR:
            return {"v": gdb.Value(data, t).format_string()}
        return {"v": "0x" + data[::-1].hex()}

    def pointer(self, t, address):
        if address == 0:
            return {"p": "null"}
        target = strip(t.target())
        if target.code == gdb.TYPE_CODE_FUNC:
            block = gdb.block_for_pc(address)
            if block is not None and block.function is not None and \
                    block.start == address:
                return {"p": "&" + short_name(block.function)}
            return {"p": "elsewhere"}
        found = self.objects.name(address, target)
        if found is not None:
            name, cell = found
            return {"p": name, "to": cell} if cell else {"p": name}
        if is_byte(target):
            # Most often a string literal, which is no variable's.
            data, _ = read(address, 64)
            end = data.find(b"\0") if data is not None else -1
            if end >= 0 and read(address, end + 1)[1]:
                return {"p": "-> " + string_text(data[:end])}
        return {"p": "elsewhere"}


# ---------------------------------------------------------------- program

def short_name(function):
    """A function's name without its parameters: "Point::operator()" of
    "Point::operator()(int) const"."""
    name = re.sub(r"(\s*(const|volatile|&|&&))+$", "", function.name)
    if not name.endswith(")"):
        return name
    depth = 0
    for i in range(len(name) - 1, -1, -1):
        depth += {")": 1, "(": -1}.get(name[i], 0)
        if depth == 0:
            return name[:i]
    return name


class Function:
    """One function of the program's own source and its columns."""

    def __init__(self, symbol, entry, end):
        self.symbol = symbol
        self.entry = entry
        self.end = end
        self.name = short_name(symbol)
        if self.name == "operator()":
            # A lambda, which gdb names only so: named by where it starts.
            self.name = "lambda@%d" % gdb.find_pc_line(entry).line

    def columns(self, pcs):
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
                # Names that begin with __ are the compiler's own: a
                # lambda's closure, a range for's iterators.
                if (sym.is_argument or sym.is_variable) and \
                        not sym.name.startswith("__") and \
                        (sym.name, sym.line, key) not in seen:
                    seen.add((sym.name, sym.line, key))
                    symbols.append((sym, blocks[key]))
        symbols.sort(key=lambda s: (not s[0].is_argument, s[0].line))
        names = [s.name for s, b in symbols]
        self.cols = []
        for sym, block in symbols:
            name = sym.name
            if names.count(name) > 1:
                name = "%s (line %d)" % (name, sym.line)
            self.cols.append({"sym": sym, "block": block, "name": name})


class Program:
    def __init__(self):
        main = gdb.lookup_global_symbol("main")
        if main is None or not main.is_function:
            try:
                gdb.parse_and_eval("&main")
            except gdb.error:
                raise Refused("has no main") from None
            raise Refused("has no debug information: build it with -g -O0")
        self.symtab = main.symtab
        producer = self.symtab.producer or ""
        language, self.compdir = source_info()
        # Types are named as the program's language names them, whatever
        # frame gdb happens to be in.
        if language in ("c", "c++"):
            gdb.execute("set language " + language)
        if re.search(r"(^| )-O(?!0\b)[0-9sgz]*|-Ofast", producer):
            raise Refused("is an optimised build, whose locals may be "
                          "optimised away: build it with -g -O0")
        self.filename = self.symtab.filename
        # Every function with code in the file, found by its lines: a
        # lambda's or a local class's is in no global block.
        self.functions = {}
        for entry in self.symtab.linetable():
            block = gdb.block_for_pc(entry.pc)
            while block is not None and block.function is None:
                block = block.superblock
            if block is None or block.start in self.functions:
                continue
            sym = block.function
            if sym.symtab is not None and \
                    sym.symtab.filename == self.filename:
                self.functions[block.start] = Function(sym, block.start,
                                                       block.end)
        self.main = self.functions[int(main.value().address)]
        self.globals = []
        for block in (self.symtab.global_block(), self.symtab.static_block()):
            for sym in block:
                if sym.is_variable and sym.symtab is not None and \
                        sym.symtab.filename == self.filename:
                    self.globals.append(sym)
        self.globals.sort(key=lambda s: s.line)

    def function_at(self, pc):
        block = gdb.block_for_pc(pc)
        while block is not None and block.function is None:
            block = block.superblock
        if block is None:
            return None
        return self.functions.get(block.start)


# ---------------------------------------------------------------- the run

class Call:
    """A frame of one of the program's own functions, from call to return."""

    def __init__(self, run, frame, function, parent):
        self.frame = frame
        self.function = function
        self.parent = parent
        # The row of the caller that made the call: the rows of all the
        # calls made in it are numbered under it, one after another.
        caller_row = parent.current if parent else None
        self.step = caller_row["step"] if caller_row else None
        self.numbering = caller_row if caller_row else {"rows under": 0}
        self.rows = []
        self.current = None
        self.last_pc = None
        self.snapshot = None
        self.globals_snapshot = None
        self.first = True
        self.args = []
        self.pointers = []  # (name, address, pointee type) on entry
        self.entry_values = []
        self.return_values = None
        self.result = None
        self.returned = False
        self.watches = []
        # main's own return is how the run ends; gdb can only catch it
        # with the frame that main's caller has under past-main.
        self.finish = Finish(run, self) if parent is not None or \
            function is run.program.main else None

    def label(self, run):
        same = [c for c in run.stack if c.function is self.function]
        if len(same) < 2:
            return self.function.name
        return "%s#%d" % (self.function.name, same.index(self) + 1)


class Watch(gdb.Breakpoint):
    """An access watchpoint on one array element; it only records."""

    def __init__(self, run, name, address, t):
        self.run = run
        self.element_name = name
        self.address = address
        self.element_type = t
        self.last = run.element_bytes(address, t.sizeof)
        # Byte by byte, as memcheck has it now: a struct's fields apart.
        try:
            undefined = memory().undefined_bits(address, t.sizeof)
        except gdb.MemoryError:
            undefined = -1
        for k in range(t.sizeof):
            WATCHED[address + k] = not undefined >> 8 * k & 0xff
        # By its bytes: not every type has a name that gdb can parse.
        super().__init__("*(char (*)[%d]) 0x%x" % (t.sizeof, address),
                         gdb.BP_WATCHPOINT, gdb.WP_ACCESS, internal=True)

    def stop(self):
        self.run.pending.append(("access", self))
        return True

    def forget(self):
        if self.is_valid():
            self.delete()
        for k in range(self.element_type.sizeof):
            WATCHED.pop(self.address + k, None)


class Finish(gdb.FinishBreakpoint):
    def __init__(self, run, call):
        super().__init__(call.frame, internal=True)
        self.run = run
        self.call = call

    # gdb must not talk to valgrind from inside a stop handler: the handler
    # notes the event, stops, and the loop deals with it.
    def stop(self):
        value = self.return_value
        if value is not None and strip(value.type).code in (
                gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
            value = value.referenced_value()  # shown as references are
        data = None if value is None else value_bytes(value)
        self.run.pending.append(("return", self.call, value, data))
        return True

    def out_of_scope(self):
        pass


# A memory operand in AT&T syntax: displacement(base, index, scale).
OPERAND = re.compile(r"(-?0x[0-9a-f]+|-?[0-9]+)?"
                     r"\((%[a-z0-9]+)?(?:,(%[a-z0-9]+)(?:,([1248]))?)?\)")
SUFFIX_SIZE = {"b": 1, "w": 2, "l": 4, "q": 8}


def register_size(name):
    """The width of a data register, in bytes; None for another."""
    if re.fullmatch(r"[xyz]mm[0-9]+", name):
        return {"x": 16, "y": 32, "z": 64}[name[0]]
    if re.fullmatch(r"r([89]|1[0-5])([dwb]?)", name):
        return {"": 8, "d": 4, "w": 2, "b": 1}[name[-1] if name[-1] in
                                                "dwb" else ""]
    if re.fullmatch(r"r[a-d]x|r[sd]i|r[sb]p", name):
        return 8
    if re.fullmatch(r"e[a-d]x|e[sd]i|e[sb]p", name):
        return 4
    if re.fullmatch(r"[a-d]x|[sd]i|[sb]p", name):
        return 2
    if re.fullmatch(r"[a-d][lh]|[sd]il|[sb]pl", name):
        return 1
    return None


def operand_size(mnemonic, registers):
    """How many bytes of memory an instruction's memory operand covers, or
    None when its text does not say."""
    if re.search(r"(ss|sd)$", mnemonic):
        return 4 if mnemonic.endswith("ss") else 8
    if mnemonic.startswith("cvtsi2"):
        return SUFFIX_SIZE.get(mnemonic[-1], 4)
    extend = re.fullmatch(r"mov[sz]([bwl])[wlq]", mnemonic)
    if extend:
        return SUFFIX_SIZE[extend.group(1)]
    sizes = [register_size(r) for r in registers]
    sizes = [size for size in sizes if size is not None]
    if sizes:
        return sizes[0]
    if mnemonic[-1] in SUFFIX_SIZE and len(mnemonic) > 2:
        return SUFFIX_SIZE[mnemonic[-1]]
    return None


def memory_operand(frame, instruction):
    """The address and size of the memory that an instruction's operand
    names, from the registers as they are now; None for an instruction
    without one."""
    text = instruction["asm"].split("#")[0].strip()
    found = OPERAND.search(text)
    # lea computes an address and nop and prefetch touch nothing.
    if found is None or text.startswith(("lea", "nop", "prefetch")):
        return None
    displacement, base, index, scale = found.groups()

    def register(name):
        if name == "%rip":
            return instruction["addr"] + instruction["length"]
        return int(frame.read_register(name[1:])) & (2 ** 64 - 1)
    address = int(displacement or "0", 0)
    if base:
        address += register(base)
    if index:
        address += register(index) * int(scale or "1")
    mnemonic = text.split()[0]
    outside = text[:found.start()] + text[found.end():]
    size = operand_size(mnemonic, re.findall(r"%([a-z0-9]+)", outside))
    return (address & (2 ** 64 - 1), size) + memory_roles(
        mnemonic, "," in text[found.end():], "," in text[:found.start()])


# Instructions whose memory operand is only read wherever it stands, and
# those that only write it.
ONLY_READ = ("cmp", "test", "bt", "ucomis", "comis", "push", "call", "jmp",
             "mul", "imul", "div", "idiv", "fld", "fild", "fcom", "fadd",
             "fsub", "fmul", "fdiv")
ONLY_WRITTEN = ("pop", "set", "fst", "fist", "movnt")


def memory_roles(mnemonic, before_another, after_another):
    """Whether an instruction reads and whether it writes its memory
    operand: in AT&T syntax the destination is the last operand."""
    if mnemonic.startswith(ONLY_READ):
        return True, False
    if mnemonic.startswith(ONLY_WRITTEN):
        return False, True
    if before_another:
        return True, False  # a source
    if after_another and mnemonic.startswith(("mov", "cvt")):
        return False, True  # stored into
    return True, True  # add, or, xchg, inc, neg...: read, then written


class Run:
    def __init__(self, program):
        self.program = program
        self.calls = []
        self.stack = []
        self.rows = 0
        self.accesses = []
        self.output = []
        self.watches = []
        self.watched_elements = 0
        self.unwatched = []
        self.end = None
        self.exit_call = None
        self.in_syscall = False
        self.pending = []
        # The pc of a load that valgrind stopped on before it ran: the
        # breakpoint there, already reported, is reported again after it.
        self.reported_before = None
        # The pc and element of a load that follows the store just seen.
        self.load_next = None
        # The row made last, in the order the program ran, and its call.
        self.last_row = self.last_call = None

    # -- reading the state

    def live_objects(self):
        objects = Objects()
        ambiguous = self.ambiguous_names()
        for sym in self.program.globals:
            try:
                value = sym.value()
            except gdb.error:
                continue
            if value.address is not None:
                name = ("::" + sym.name) if sym.name in ambiguous else sym.name
                objects.add(name, int(value.address), value.type,
                            "::/" + sym.name)
        for call in self.stack:
            for col in call.function.cols:
                sym = col["sym"]
                if strip(sym.type).code in (gdb.TYPE_CODE_REF,
                                            gdb.TYPE_CODE_RVALUE_REF):
                    continue  # a reference is no object of its own
                value = read_local(call.frame, sym, col["block"])
                if value is None or value.address is None:
                    continue
                objects.add(self.qualified(call, sym.name, ambiguous),
                            int(value.address), value.type,
                            "%s/%s" % (call.label(self), col["name"]))
        return objects

    def qualified(self, call, name, ambiguous):
        """A local's name, with its frame's where it could be taken for
        another frame's or a global: "main::b", "fact#2::n"."""
        label = call.label(self)
        shared = name in ambiguous and any(
            c.function is not call.function and
            any(col["sym"].name in ambiguous for col in c.function.cols)
            for c in self.stack)
        if shared or "#" in label:
            return label + "::" + name
        return name

    def ambiguous_names(self):
        seen = {}
        for sym in self.program.globals:
            seen.setdefault(sym.name, set()).add("::")
        for call in self.stack:
            for col in call.function.cols:
                seen.setdefault(col["sym"].name, set()).add(
                    call.label(self))
        return {name for name, where in seen.items() if len(where) > 1}

    def snapshots(self, call, views, reader=None):
        """The values of a frame's locals as each view (line, pc, after)
        sees them, from one read of the frame: "-" for a local not declared
        by the line that started at pc (counting the line's own
        declarations only after it ran) or whose block that pc is not in."""
        reader = reader or Reader(self.live_objects())
        places = {}
        for col in call.function.cols:
            sym, block = col["sym"], col["block"]
            if not any(self.visible(sym, block, *view) for view in views):
                continue
            places[col["name"]] = read_local(call.frame, sym, block)
        shown = {}
        for name, value in places.items():
            if value is None:
                shown[name] = {"v": "(optimised out)"}
                continue
            try:
                shown[name] = self.show(reader, value)
            except (gdb.error, gdb.MemoryError):
                # A reference not bound yet points nowhere readable.
                shown[name] = {"u": True}
        return [[shown[col["name"]]
                 if self.visible(col["sym"], col["block"], *view)
                 else {"v": "-", "absent": True}
                 for col in call.function.cols] for view in views]

    @staticmethod
    def visible(sym, block, line, pc, after):
        return block.start <= pc < block.end and \
            (sym.is_argument or sym.line < line or
             sym.line == line and after)

    def show(self, reader, value):
        t = strip(value.type)
        if t.code in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
            target = value.referenced_value()
            if target.address is None:
                return {"v": target.format_string()}
            return reader.value(target.type, memory(), int(target.address))
        if value.address is None:
            if value.is_optimized_out:
                return {"v": "(optimised out)"}
            data = value_bytes(value)
            return {"v": value.format_string()} if data is None else \
                reader.scalar(t, data)
        return reader.value(t, memory(), int(value.address))

    def globals_now(self):
        reader = Reader(self.live_objects())
        values = []
        for sym in self.program.globals:
            try:
                value = sym.value()
                values.append(self.show(reader, value))
            except gdb.error:
                values.append({"v": "?"})
        return values

    def element_bytes(self, address, size):
        try:
            return bytes(gdb.selected_inferior().read_memory(address, size))
        except gdb.MemoryError:
            return None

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
        frames = self.own_frames()
        keep = 0
        while keep < len(self.stack) and keep < len(frames) and \
                self.stack[keep].frame == frames[keep][0]:
            keep += 1
        while len(self.stack) > keep:
            self.close(self.stack[-1])
        for frame, function in frames[keep:]:
            self.open(frame, function)

    def open(self, frame, function):
        parent = self.stack[-1] if self.stack else None
        call = Call(self, frame, function, parent)
        self.calls.append(call)
        self.stack.append(call)
        self.arm(call)

    def close(self, call):
        """The frame is gone: its last row keeps the values read at its
        start."""
        if call.current is not None:
            call.current["values"] = call.snapshot
            call.current["globals"] = call.globals_snapshot
            call.current = None
        for watch in call.watches:
            watch.forget()
            self.watches.remove(watch)
            self.watched_elements -= 1
        call.watches = []
        if call.finish is not None and call.finish.is_valid():
            call.finish.delete()
        call.finish = None
        self.stack.remove(call)

    def returned(self, call, value, data):
        if call not in self.stack:
            return
        if value is not None:
            reader = Reader(self.live_objects_without(call))
            call.result = reader.value(value.type, Held(data), 0) \
                if data is not None else {"v": value.format_string()}
        call.returned = True
        call.return_values = self.pointees(call)
        self.close(call)

    def live_objects_without(self, call):
        saved = self.stack
        self.stack = [c for c in saved if c is not call]
        try:
            return self.live_objects()
        finally:
            self.stack = saved

    @staticmethod
    def note_pointers(call, frame):
        """The objects that a call's pointers and references were given."""
        for col in call.function.cols:
            sym = col["sym"]
            t = strip(sym.type)
            if not sym.is_argument or t.code not in (
                    gdb.TYPE_CODE_PTR, gdb.TYPE_CODE_REF,
                    gdb.TYPE_CODE_RVALUE_REF):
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

    def pointees(self, call):
        """The values behind the pointers the call was given, read where
        they pointed on entry: the routine may move its own copies."""
        reader = Reader(self.live_objects_without(call))
        shown = []
        for name, address, target in call.pointers:
            try:
                shown.append([name, reader.value(target, memory(), address)])
            except gdb.MemoryError:
                shown.append([name, {"v": "(unreadable)"}])
        return shown

    def arm(self, call):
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
            self.arm_array(call, sym.name, int(value.address), t,
                           call.watches)

    def not_watched(self, name, why):
        if [name, why] not in self.unwatched:
            self.unwatched.append([name, why])

    def arm_array(self, call, name, address, t, into):
        count, leaf = 1, t
        while leaf.code == gdb.TYPE_CODE_ARRAY:
            low, high = leaf.range()
            count *= max(high - low + 1, 0)
            leaf = strip(leaf.target())
        if count > WATCH_ARRAY_MAX or \
                self.watched_elements + count > WATCH_TOTAL_MAX:
            self.not_watched(name, "too large")
            return
        leaves = []

        def flatten(name, address, t):
            t = strip(t)
            if t.code == gdb.TYPE_CODE_ARRAY:
                low, high = t.range()
                for i in range(high - low + 1):
                    flatten("%s[%d]" % (name, i + low),
                            address + i * strip(t.target()).sizeof,
                            t.target())
            else:
                leaves.append((name, address, t))
        flatten(name, address, t)
        for leaf_name, leaf_address, leaf_type in leaves:
            watch = Watch(self, leaf_name, leaf_address, leaf_type)
            watch.call = call
            into.append(watch)
            self.watches.append(watch)
            self.watched_elements += 1

    # -- events

    def current_step(self):
        for call in reversed(self.stack):
            if call.current is not None:
                return call.current["step"]
        return None

    def element_label(self, watch):
        return self.qualified(watch.call, watch.element_name.split("[")[0],
                              self.ambiguous_names()) + \
            watch.element_name[watch.element_name.index("["):]

    def access(self, reported):
        kind, at, address, size = self.accessing_instruction(reported)
        step = self.current_step()
        line = gdb.find_pc_line(at)
        own = line.symtab is not None and \
            line.symtab.filename == self.program.filename
        reader = None
        for watch in self.watches:
            first, end = watch.address, \
                watch.address + watch.element_type.sizeof
            now = self.element_bytes(first, end - first)
            if watch is reported:
                seen = kind or ("write" if now != watch.last else "read")
            elif kind == "write" and size is not None and \
                    first < address + size and address < end:
                seen = "write"  # one store that spans several elements
            elif now != watch.last:
                seen = "write"  # a store the operand did not tell of
            else:
                continue
            if seen == "write":
                # What the store covers is defined now: all of the element
                # when the operand does not tell.
                if kind == "write" and size is not None:
                    first, end = max(first, address), min(end, address + size)
                for byte in range(first, end):
                    WATCHED[byte] = True
            if reader is None:
                reader = Reader(self.live_objects())
            value = {"v": "?"} if now is None else \
                reader.value(watch.element_type, memory(), watch.address)
            self.accesses.append({
                "step": step, "element": self.element_label(watch),
                "cell": "%s/%s" % (watch.call.label(self), watch.element_name),
                "access": seen, "value": value,
                "line": line.line if own else None})
            watch.last = now
        if kind == "read":
            self.reported_before = gdb.newest_frame().pc()

    def accessing_instruction(self, watch):
        """Read or write, the address of the instruction that made the
        access, and the memory its operand names (address and size).
        valgrind stops on a load before its instruction runs and on a store
        after it, so the instruction is the one at the pc or the one just
        before it: the one whose memory operand is the watched element.
        (None, pc - 1, None, None) when neither names it."""
        frame = gdb.newest_frame()
        pc = frame.pc()
        unknown = (None, pc - 1, None, None)
        arch = frame.architecture()
        try:
            candidates = [("read", arch.disassemble(pc)[0])]
            start = gdb.find_pc_line(pc - 1).pc
            if start and pc - start <= 4096:
                candidates += [("write", i)
                               for i in arch.disassemble(start, pc - 1)
                               if i["addr"] + i["length"] == pc]
        except gdb.error:
            return unknown
        end = watch.address + watch.element_type.sizeof
        hits = {}
        for kind, instruction in candidates:
            operand = memory_operand(frame, instruction)
            if operand is None:
                continue
            address, size, reads, writes = operand
            # The element itself, or a field of a struct element.
            if (reads if kind == "read" else writes) and \
                    address < end and watch.address < address + (size or 1):
                hits[kind] = (kind, instruction["addr"], address, size)
        load_next = self.load_next
        self.load_next = None
        if len(hits) == 2:
            # A store, then a load of the same element: valgrind stops
            # after the store and again before the load, at the same pc.
            if load_next == (pc, watch.address) and \
                    self.element_bytes(watch.address, end - watch.address) \
                    == watch.last:
                return hits["read"]
            self.load_next = (pc, watch.address)
            return hits["write"]
        return next(iter(hits.values()), unknown)

    def write_call(self):
        self.in_syscall = not self.in_syscall
        if not self.in_syscall:
            return
        frame = gdb.newest_frame()
        fd = int(frame.read_register("rdi"))
        buf = int(frame.read_register("rsi"))
        count = int(frame.read_register("rdx"))
        if fd not in (1, 2) or count <= 0:
            return
        try:
            data = bytes(gdb.selected_inferior().read_memory(
                buf, min(count, 1 << 16)))
        except gdb.MemoryError:
            return
        stream = "stdout" if fd == 1 else "stderr"
        step = self.current_step()
        if self.output and self.output[-1]["step"] == step and \
                self.output[-1]["stream"] == stream:
            self.output[-1]["data"] += data.decode("latin-1")
        else:
            self.output.append({"step": step, "stream": stream,
                                "data": data.decode("latin-1")})

    def note_callers(self):
        """For the pictures: what the callers of the last row's frame held
        as it ended, each as [call, frame label, line, values]."""
        row, call = self.last_row, self.last_call
        if not CONFIG.get("pictures") or row is None or "callers" in row:
            return
        chain = []
        while call.parent is not None:
            call = call.parent
            chain.insert(0, call)
        try:
            reader = Reader(self.live_objects())
        except gdb.error:
            reader = None  # the program has ended
        row["callers"] = []
        for caller in chain:
            values = caller.snapshot
            if reader and caller in self.stack and caller.current:
                try:
                    values = self.snapshots(caller, [(
                        caller.current["line"], caller.frame.pc(), False)],
                        reader)[0]
                except gdb.error:
                    pass
            row["callers"].append([
                self.calls.index(caller), caller.label(self),
                caller.current["line"] if caller.current else None, values])

    def line_stop(self):
        self.reconcile()
        if not self.stack:
            return  # before main or after it
        self.note_callers()
        call = self.stack[-1]
        frame = gdb.newest_frame()
        call.frame = frame
        pc = frame.pc()
        line = gdb.find_pc_line(pc).line
        current = call.current
        again = pc == self.reported_before
        self.reported_before = None
        if current is not None and current["line"] == line and \
                (pc > call.last_pc or again):
            call.last_pc = pc
            return  # the same line, going on
        views = [(line, pc, False)]
        if current is not None:
            views.append((current["line"], current["pc"], True))
        snapshots = self.snapshots(call, views)
        values = snapshots[0]
        globals_now = self.globals_now() if self.program.globals else []
        if current is not None:
            current["values"] = snapshots[1]
            current["globals"] = globals_now
        if call.first:
            call.first = False
            call.args = [(col["name"], values[i])
                         for i, col in enumerate(call.function.cols)
                         if col["sym"].is_argument]
            self.note_pointers(call, frame)
            call.entry_values = self.pointees(call)
        if self.rows >= CONFIG["steps"]:
            self.end = {"how": "cap", "rows": self.rows}
            call.current = None
            return
        self.rows += 1
        call.numbering["rows under"] += 1
        step = "%d" % call.numbering["rows under"] if call.step is None \
            else "%s.%d" % (call.step, call.numbering["rows under"])
        row = {"step": step, "line": line, "pc": pc, "values": values,
               "globals": globals_now, "rows under": 0,
               "frame": call.label(self)}
        call.rows.append(row)
        self.last_row, self.last_call = row, call
        call.current = row
        call.last_pc = pc
        call.snapshot = values
        call.globals_snapshot = globals_now


def own_line_addresses(program):
    """Where each line of the program's own functions starts, after the
    prologue, which sets up the frame that the locals are read from."""
    pcs = {}
    table = list(program.symtab.linetable())
    for function in program.functions.values():
        # gdb's own choice of the first line past the prologue, in this
        # function and not in another of its name; else its second line.
        try:
            probe = gdb.Breakpoint(function=function.symbol.name,
                                   internal=True)
            starts = [loc.address for loc in probe.locations
                      if function.entry <= loc.address < function.end]
            probe.delete()
        except gdb.error:
            starts = []
        if not starts:
            starts = sorted(e.pc for e in table
                            if function.entry < e.pc < function.end)[:1]
        function.body = min(starts, default=function.entry)
        pcs[function] = []
    known = [e.pc for e in table if e.line > 0]
    for pc in sorted(set(known) | statement_addresses(known)):
        function = program.function_at(pc)
        if function is not None and pc >= function.body:
            pcs[function].append(pc)
    return pcs


def statement_addresses(known):
    """Where statements start, from the line table as the compiler wrote
    it: gdb's own leaves out a line's later starts when the line has a loop
    of its own (a discriminator), so that "for (...) s += i;" would show as
    one row.  readelf gives them; a build without it loses only those."""
    path = gdb.current_progspace().filename
    try:
        out = subprocess.run(
            ["readelf", "--wide", "--debug-dump=decodedline", path],
            capture_output=True, text=True, timeout=20).stdout
    except (OSError, subprocess.SubprocessError):
        return set()
    rows = set()
    for line in out.splitlines():
        # FILE LINE ADDRESS [VIEW] x, the file name maybe with spaces.
        found = re.search(r"\s(\d+)\s+(0x[0-9a-f]+)(\s+\S+)?\s+x$", line)
        if found:
            rows.add(int(found.group(2), 16))
    if not rows or not known:
        return set()
    # readelf reads the file, gdb the program where it was loaded: the
    # offset between them is the one that puts all of gdb's rows on its.
    low = min(known)
    for base in sorted(rows):
        if all(pc - low + base in rows for pc in known):
            return {row + low - base for row in rows}
    return set()


def trace():
    gdb.execute("set confirm off")
    gdb.execute("set pagination off")
    gdb.execute("set width unlimited")
    gdb.execute("set debuginfod enabled off")
    gdb.execute("set breakpoint always-inserted on")
    # main has a caller, which a FinishBreakpoint on main needs.
    gdb.execute("set backtrace past-main on")
    gdb.execute("set python print-stack %s" % ("full" if os.environ.get("TRACE_DEBUG") else "none"))
    try:
        gdb.execute("target remote | " + CONFIG["vgdb"], to_string=True)
    except gdb.error as error:
        raise Refused("could not start under valgrind: %s" % error)
    program = Program()
    pcs = own_line_addresses(program)
    for function, addresses in pcs.items():
        function.columns(addresses)
    run = Run(program)
    line_numbers = {gdb.Breakpoint("*0x%x" % pc, internal=True).number
                    for pc in {pc for addresses in pcs.values()
                               for pc in addresses}}
    exits = []
    for name in ("exit", "_exit", "_Exit"):
        try:
            exits.append(gdb.Breakpoint(name, internal=True))
        except gdb.error:
            pass
    gdb.execute("catch syscall write")
    catch = max(b.number for b in gdb.breakpoints())

    stop = {}

    def on_stop(event):
        stop["event"] = event

    def on_exit(event):
        stop["exit"] = event
    gdb.events.stop.connect(on_stop)
    gdb.events.exited.connect(on_exit)

    # A run that takes too long ends at the next stop.  A program that runs
    # on without reaching a line of its own (blocked, or in a long call) is
    # stopped as ^C stops it, which valgrind's gdbserver reports as a stop
    # of no kind; one that stops often is not, as an interrupt that crosses
    # one of its stops can be lost.
    expired = threading.Event()
    continuing = [None]  # since when the program has run

    def interrupt():
        expired.set()
        while True:
            began = continuing[0]
            if began is not None and time.monotonic() - began > 0.5:
                os.kill(os.getpid(), signal.SIGINT)
                return
            time.sleep(0.1)
    timer = threading.Timer(CONFIG["timeout"], interrupt)
    timer.daemon = True
    timer.start()
    try:
        while run.end is None and not expired.is_set():
            stop.clear()
            try:
                LOOK[0] = None
                continuing[0] = time.monotonic()
                gdb.execute("continue", to_string=True)
            except gdb.error as error:
                if "exit" not in stop:
                    raise Refused("gdb: %s" % error)
            finally:
                continuing[0] = None
            if "exit" in stop:
                event = stop["exit"]
                if hasattr(event, "exit_code"):
                    run.end = {"how": "exit", "status": event.exit_code}
                else:
                    run.end = {"how": "killed"}
                break
            event = stop.get("event")
            if run.pending:
                for item in run.pending:
                    if item[0] == "return":
                        run.returned(*item[1:])
                    else:
                        run.access(item[1])
                run.pending = []
                # A watchpoint can trigger on the last instruction of a line,
                # and gdb then reports both in one stop.
                if isinstance(event, gdb.BreakpointEvent) and any(
                        b.is_valid() and b.number in line_numbers
                        for b in event.breakpoints):
                    run.line_stop()
                continue
            if isinstance(event, gdb.SignalEvent):
                name = event.stop_signal
                if name == "SIGTRAP":
                    continue  # memcheck telling of an error of the program
                frames = run.own_frames()
                where = None
                if frames:
                    frame, function = frames[-1]
                    where = {"function": function.name,
                             "line": frame.find_sal().line}
                run.end = {"how": "signal", "signal": name, "where": where}
                break
            if isinstance(event, gdb.BreakpointEvent):
                hit = [b for b in event.breakpoints if b.is_valid()]
                if not hit:
                    continue
                numbers = [b.number for b in hit]
                if catch in numbers:
                    run.write_call()
                    continue
                if any(b in exits for b in hit):
                    if run.exit_call is not None or \
                            run.calls and run.calls[0].returned:
                        continue  # exit's own _exit, or the exit after main
                    frames = run.own_frames()
                    frame = frames[-1][0] if frames else None
                    run.exit_call = {
                        "status": signed(int(gdb.newest_frame().read_register(
                            "rdi")).to_bytes(8, "little")[:4], True),
                        "function": frames[-1][1].name if frames else None,
                        "line": frame.find_sal().line if frame else None,
                        "step": run.current_step()}
                    continue
                run.line_stop()
                continue
    except KeyboardInterrupt:
        # Or as a quit, when it came as the program stopped.
        if not expired.is_set():
            raise Refused("was interrupted") from None
    if run.end is None:
        run.end = {"how": "timeout", "seconds": CONFIG["timeout"]}
    timer.cancel()
    if not run.calls:
        raise Refused("never reached main")
    if run.end["how"] in ("exit", "killed") and run.exit_call is None:
        main_call = run.calls[0] if run.calls else None
        if main_call is not None and main_call.returned:
            run.end["main"] = main_call.result
    if run.exit_call is not None:
        run.end["exit_call"] = run.exit_call
    run.note_callers()
    for call in list(run.stack):
        run.close(call)
    try:
        gdb.execute("kill", to_string=True)
    except gdb.error:
        pass
    result = model(program, run)
    return result


def model(program, run):
    def fn(function):
        return {"name": function.name,
                "columns": [{"name": c["name"], "type": str(c["sym"].type)}
                            for c in function.cols]}
    calls = []
    for call in run.calls:
        calls.append({
            "function": call.function.name, "step": call.step,
            "args": call.args, "entry": call.entry_values,
            "return": call.return_values, "result": call.result,
            "returned": call.returned,
            "rows": [{"step": r["step"], "line": r["line"],
                      "values": r["values"], "globals": r.get("globals", []),
                      "frame": r["frame"], "callers": r.get("callers", [])}
                     for r in call.rows]})
    functions = {}
    for call in run.calls:
        functions[call.function.name] = fn(call.function)
    functions.setdefault(program.main.name, fn(program.main))
    return {
        "source": {"filename": program.filename,
                   "compdir": program.compdir},
        "functions": functions,
        "globals": [{"name": s.name, "type": str(s.type)}
                    for s in program.globals],
        "calls": calls,
        "accesses": run.accesses,
        "unwatched": run.unwatched,
        "output": run.output,
        "end": run.end,
    }


def source_info():
    """The language and the compilation directory of main's source file."""
    try:
        gdb.execute("list main,main", to_string=True)
        out = gdb.execute("info source", to_string=True)
    except gdb.error:
        return None, None
    found = [re.search(r"^%s (.*?)\.?$" % label, out, re.M)
             for label in ("Source language is", "Compilation directory is")]
    return tuple(f.group(1) if f else None for f in found)


def main():
    result = {}
    try:
        result = trace()
    except Refused as refused:
        result = {"error": str(refused)}
    except Exception as error:  # noqa: BLE001 - reported, never a traceback
        if os.environ.get("TRACE_DEBUG"):
            import traceback
            with open(CONFIG["out"] + ".debug", "w") as debug:
                traceback.print_exc(file=debug)
        result = {"error": "could not be traced: %s: %s"
                  % (type(error).__name__, error)}
    with open(CONFIG["out"], "w") as out:
        json.dump(result, out)


main()
