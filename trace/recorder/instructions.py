"""Which instruction made a watch's access: valgrind stops on a load before
its instruction runs and on a store after it, so it is the one at the pc or
one that ends there, the one whose memory operand lies in the watched
object; and the memory it named."""
import re

import gdb

from . import x86
from .hidden import read_bytes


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

    def accessing(self, watch):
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
        load_next, read_at = self.load_next, self.read_at
        self.load_next = self.read_at = None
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
    found += [("write", i) for i in ending_at(arch, pc)]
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


def scalars(watch, address, size):
    """The bytes of the watched scalars that memory from address covers."""
    covered = watch.layout.covered(address, size or 1)
    if not covered:
        return address, address
    return watch.layout.element_address(covered[0]), \
        watch.layout.element_end(covered[-1])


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
