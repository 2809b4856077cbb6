"""Which instruction made a watch's access: valgrind stops on a load before
its instruction runs and on a store after it, so it is the one at the pc or
one that ends there, the one whose memory operand lies in the watched
object; and the memory it named."""
import re

import gdb

from . import carry, x86
from .hidden import read_bytes
from .memory import make_undefined

# Bytes between a load and its store that are disassembled at most.
STRAIGHT_MOST = 256


def overlaps(address, size, watch):
    """Whether memory names a watched element, or a field of a struct
    element."""
    return address < watch.end and watch.address < address + size


class Instructions:
    def __init__(self):
        # The pc and watch of a load that follows the store just seen, and
        # of a load just seen there.
        self.load_next = self.read_at = None
        self.decoded = {}  # pc -> its candidates
        self.chosen = None  # the instruction of the last stop's access
        # family -> (where its load ended, the line stops that may have
        # come since, its bytes' undefined bits) of a register a load of
        # watched memory set
        self.carries = {}
        self.between = {}  # (first, end) -> the instructions' text
        # (the load's pc, address, undefined bits) of the frame's bytes
        # that the code after a load stored from its undefined bits
        self.frame_stored = []
        self.line_code = {}  # pc -> the instructions to its line's end

    def accessing(self, watch):
        """As choose, and the instruction kept for what it moved."""
        self.found = {}
        hit = self.choose(watch)
        self.chosen = self.found.get(hit[0])
        return hit

    def note_load(self, watched, address, size, mark):
        """A load of watched memory, before it runs: the definedness of the
        bytes it puts in its register, as kept for watched bytes."""
        if self.chosen is None or size is None:
            return
        bits = []
        for at in range(address, address + size):
            held = watched.holding(at, 1)
            bits.append(None if held is None else held[1][at - held[0]])
        got = carry.loaded(self.chosen["asm"], bits)
        if got is not None:
            # At a line's first instruction the line's stop, reported
            # before the load ran, is reported again after it.
            at = self.chosen["addr"]
            if gdb.find_pc_line(at).pc == at:
                mark = (mark, mark + 1)
            else:
                mark = (mark,)
            self.carries[got[0]] = (at + self.chosen["length"], mark, got[1])
            self.note_frame_stores(watched, at, mark[0])

    def note_frame_stores(self, watched, load, mark):
        """The frame's bytes, watched by none, that the code after a load
        stores, to the end of its line, from the registers its undefined
        bits reach: memcheck takes them for defined, as it takes the
        watched bytes the load read."""
        frame = gdb.newest_frame()
        state, at = self.state_at(frame, mark, load + self.chosen["length"])
        if not state:
            return
        rbp = int(frame.read_register("rbp")) & (2 ** 64 - 1)
        for instruction in self.rest_of_line(frame, at):
            source = carry.store_source(instruction["asm"])
            found = x86.OPERAND.search(instruction["asm"])
            if source is not None and source[0] == "register" and found \
                    and found.group(2) == "%rbp" and not found.group(3):
                family = carry.register(source[1])
                address = rbp + int(found.group(1) or "0", 0)
                # As many bytes as the store's operand covers.
                size = x86.operand_size(instruction["asm"].split()[0],
                                        [source[1]]) or 0
                bits = carry.stored_bits(source[1], size, None,
                                         state.get(family[0]))
                if any(bits) and not watched.covers(address, len(bits)):
                    self.frame_stored.append((load, address, bits))
            state = carry.changed(instruction["asm"].split("#")[0].strip(),
                                  state)
            if not state:
                return

    def rest_of_line(self, frame, at):
        """The instructions from at to the end of its line, or to
        STRAIGHT_MOST bytes on."""
        if at not in self.line_code:
            line = gdb.find_pc_line(at).line
            found = []
            for instruction in frame.architecture().disassemble(
                    at, at + STRAIGHT_MOST):
                if gdb.find_pc_line(instruction["addr"]).line != line:
                    break
                found.append(instruction)
            self.line_code[at] = found
        return self.line_code[at]

    def undefine_frame_stores(self, run):
        """At a line's stop, the frame's bytes stored so since the loads
        before it, not those about to run, told to memcheck as undefined,
        and what this stop read of memory forgotten."""
        pc = gdb.newest_frame().pc()
        done = [s for s in self.frame_stored if s[0] != pc]
        self.frame_stored = [s for s in self.frame_stored if s[0] == pc]
        runs = [(address + k, 1) for _, address, bits in done
                for k, byte in enumerate(bits) if byte]
        if runs:
            make_undefined(runs)
            run.look.update(memory=None, reader=None)

    def stored_bits(self, size, mark, memory):
        """Each byte's undefined bits of what the store just seen stored,
        or None where it cannot be told (taken as defined)."""
        if self.chosen is None or size is None:
            return None
        source = carry.store_source(self.chosen["asm"])
        if source is None or source[0] == "immediate":
            return None
        frame = gdb.newest_frame()
        if source[0] == "string":
            # A string move's source is behind rsi once it has moved.
            at = (int(frame.read_register("rsi")) - size) & (2 ** 64 - 1)
            try:
                return memory.undefined_bytes(at, size)
            except gdb.MemoryError:
                return None
        family = carry.register(source[1])[0]
        return carry.stored_bits(source[1], size, shadow(frame, family),
                                 self.followed(frame, family, mark))

    def followed(self, frame, family, mark):
        """The bits that the loads of watched memory since the line's stop
        left in the registers, followed through the code from each, in
        the order they end, to the store just seen, in the family it
        stores; None where not known."""
        store = self.chosen["addr"]
        state, at = self.state_at(frame, mark, store)
        code = None if state is None else self.straight(frame, at, store)
        return None if code is None else carry.through(code, state, family)

    def state_at(self, frame, mark, point):
        """The registers' bits that the loads of watched memory since the
        line's stop left, each followed from where it ends to the last of
        them before point: (their state, where it is), or (None, None)."""
        state, at = None, None
        for end, other, bits in sorted(
                (end, other, bits) for other, (end, marks, bits)
                in self.carries.items() if mark in marks and end <= point):
            code = None if state is None else self.straight(frame, at, end)
            state = {} if code is None else carry.changes(code, state)
            state[other], at = bits, end
        return state, at

    def straight(self, frame, first, end):
        """The instructions' text from first to end where the code between
        runs straight on; None where it cannot be told."""
        if end < first or end - first > STRAIGHT_MOST:
            return None
        if (first, end) not in self.between:
            found = [] if end == first else \
                frame.architecture().disassemble(first, end - 1)
            self.between[(first, end)] = None if found and \
                found[-1]["addr"] + found[-1]["length"] != end else \
                [i["asm"] for i in found]
        return self.between[(first, end)]

    def choose(self, watch):
        """Read or write, the address of the instruction that made the
        access, and the memory its operand names (address and size).
        valgrind stops on a load before its instruction runs and on a store
        after it, so the instruction is the one at the pc or the one just
        before it: the one whose memory operand is in the watched array.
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
            touched = reads if kind == "read" else writes
            if touched and overlaps(address, size or 1, watch):
                hits[kind] = (kind, instruction["addr"], address, size)
                self.found[kind] = instruction
        load_next, read_at = self.load_next, self.read_at
        self.load_next = self.read_at = None
        if len(hits) == 2 and hits["read"][1] == hits["write"][1]:
            # A repeated string move within one object stops at its own pc
            # before each load and after each store: the address valgrind
            # names tells which.
            named = by_address(hits, stop_address())
            if named is not None:
                return named
        if len(hits) == 2:
            # A store, then a load of the same element: valgrind stops
            # after the store and again before the load, at the same pc;
            # twice for each where it splits them (a long double's ten
            # bytes).  A load seen, the stops there are the load's.
            if read_at == (pc, watch):
                self.read_at = read_at
                return hits["read"]
            _, _, address, size = hits["read"]
            first, end = scalars(watch, address, size)
            if load_next == (pc, watch) and read_bytes(
                    first, end - first) == watch.last.part(first, end):
                self.read_at = (pc, watch)
                return hits["read"]
            self.load_next = (pc, watch)
            return hits["write"]
        return next(iter(hits.values()), (None, pc - 1, None, None))

    def candidates(self, frame, pc):
        """The instruction at the pc, a load, and the one that ends there,
        a store; None when they cannot be read.  A repeated string
        instruction stops at its own pc after each store it makes.  The
        code does not change: each pc is disassembled once."""
        if pc not in self.decoded:
            try:
                self.decoded[pc] = decode(frame.architecture(), pc)
            except gdb.error:
                return None
        return self.decoded[pc]


def decode(arch, pc):
    """The candidates at pc: a repeated string instruction there stores
    as well as loads."""
    here = arch.disassemble(pc)[0]
    found = [("read", here)]
    target = x86.jump_target(here["asm"])
    if target is not None:
        found.append(("read", arch.disassemble(target)[0]))
    if x86.repeated(here["asm"]):
        found.append(("write", here))
    # valgrind runs a repeated one as a loop back to its own pc, where
    # every store it makes stops, its last too: none stops past it.
    found += [("write", i) for i in ending_at(arch, pc)
              if not x86.repeated(i["asm"])]
    return found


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


def by_address(hits, stopped):
    """The one of the hits whose memory holds the address a stop names;
    None when not one alone does."""
    holding = [hit for hit in hits.values() if stopped is not None and
               hit[2] <= stopped < hit[2] + (hit[3] or 1)]
    return holding[0] if len(holding) == 1 else None


def scalars(watch, address, size):
    """The bytes of the watched scalars that memory from address covers."""
    covered = watch.layout.covered(address, size or 1)
    if not covered:
        return address, address
    return watch.layout.element_address(covered[0]), \
        watch.layout.element_end(covered[-1])


def shadow(frame, family):
    """memcheck's V bits of a register family, as valgrind shows them to
    gdb, a byte each; None when they cannot be read."""
    try:
        value = frame.read_register(carry.shadow_name(family))
        if family.startswith("xmm"):
            return (int(value["uint128"]) & (2 ** 128 - 1)).to_bytes(
                16, "little")
        return (int(value) & (2 ** 64 - 1)).to_bytes(8, "little")
    except (gdb.error, ValueError):
        return None


def stop_address():
    """The address whose access valgrind stopped the program for, from its
    own stop reply; None when it does not tell."""
    try:
        out = gdb.execute("maint packet ?", to_string=True)
    except gdb.error:
        return None
    found = re.search(r"watch:([0-9a-f]+);", out)
    return int(found.group(1), 16) if found else None


def stepping():
    """Whether valgrind stopped by stepping on: it stops before a load of
    watched memory at once, but after a store only once it has stepped on
    from it; None when it does not say."""
    try:
        out = gdb.execute("monitor v.info gdbserver_status", to_string=True)
    except gdb.error:
        return None
    found = re.search(r"single stepping (\d+)", out)
    return found.group(1) != "0" if found else None


def undefined_result(value):
    """Whether memcheck holds a scalar result, in rax or xmm0 as the call
    left it, indeterminate: a value made of bytes never written."""
    kind = value.type.strip_typedefs()
    if kind.code == gdb.TYPE_CODE_FLT:
        family = "xmm0"
    elif kind.code in (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_CHAR,
                       gdb.TYPE_CODE_BOOL, gdb.TYPE_CODE_ENUM,
                       gdb.TYPE_CODE_PTR) and kind.sizeof <= 8:
        family = "rax"
    else:
        return False
    bits = shadow(gdb.newest_frame(), family)
    return bits is not None and any(bits[:kind.sizeof])
