"""The blocks that the program's own code allocates: caught at its own
calls of malloc, calloc, realloc, strdup, new and new[], and of free and
delete, each block typed by the first pointer that names it, as a learner
reads it, and named by the line that allocated it and its order there."""
import re

import gdb

import model
from .copies import COPY, Copies
from .hidden import read_bytes
from .memory import make_undefined
from .values import STRING_MAX, strip

# What each allocating function is called in the disassembly, and how its
# size is found.
ALLOCATE = {"malloc": "malloc", "calloc": "calloc", "realloc": "realloc",
            "reallocarray": "realloc", "strdup": "strdup",
            "strndup": "strdup", "_Znwm": "new", "_Znam": "new[]",
            "_ZnwmRKSt9nothrow_t": "new", "_ZnamRKSt9nothrow_t": "new[]"}
FREE = {"free": "free", "_ZdlPv": "delete", "_ZdlPvm": "delete",
        "_ZdaPv": "delete[]", "_ZdaPvm": "delete[]"}
CALL = re.compile(r"^call\w*\s+\S+\s+<([^>@+]+)(?:@plt)?>")
# Blocks shown, whose values are read at every row; the rest are counted.
BLOCKS_SHOWN = 100


class Block:
    def __init__(self, index, address, size, how, line, step, order):
        self.index = index
        self.address = address
        self.size = size
        self.how = how
        self.line = line
        self.step = step
        self.name = "heap%d#%d" % (line or 0, order)
        self.type = None  # from the first pointer that names it
        self.freed = None  # the step that freed it
        self.freed_line = None
        self.freed_how = None
        self.last = None  # its value when last read

    @property
    def cell(self):
        return model.cell_id(model.HEAP, self.name)

    def gdb_type(self):
        """Its type, or bytes while no pointer has named it."""
        if self.type is not None:
            return self.type
        return gdb.lookup_type("unsigned char").array(max(self.size, 1) - 1)


def call_sites(program):
    """Every call of an allocating or freeing function in the program's own
    functions: [(call pc, next pc, function, kind)]."""
    arch = gdb.newest_frame().architecture()
    sites = []
    for function in program.functions.values():
        try:
            code = arch.disassemble(function.entry, function.end - 1)
        except gdb.error:
            continue
        for instruction in code:
            found = CALL.match(instruction["asm"])
            name = found.group(1) if found else None
            if name in ALLOCATE or name in FREE or name in COPY:
                sites.append((instruction["addr"],
                              instruction["addr"] + instruction["length"],
                              name, "free" if name in FREE else "copy"
                              if name in COPY else "allocate"))
    return sites


class Heap:
    def __init__(self, program, run):
        self.run = run
        self.blocks = []
        self.more = 0  # blocks past the cap, counted only
        self.orders = {}  # line -> blocks allocated there so far
        self.calls = {}  # breakpoint number -> (function, "call" | "return")
        self.pending = None  # an allocation between its call and return
        self.copies = Copies(run)
        for call, after, function, kind in call_sites(program):
            if kind == "copy":
                self.copies.site(call, after, function)
                continue
            self.calls[gdb.Breakpoint("*0x%x" % call,
                                      internal=True).number] = \
                (function, "call")
            if kind == "allocate":
                self.calls[gdb.Breakpoint("*0x%x" % after,
                                          internal=True).number] = \
                    (function, "return")

    def stopped(self, numbers):
        """Deals with the heap's breakpoints among those hit; whether
        there were any."""
        mine = [n for n in numbers if n in self.calls]
        copied = self.copies.stopped(numbers)
        for number in mine:
            function, when = self.calls[number]
            frame = gdb.newest_frame()
            if when == "call":
                self.called(function, frame)
            else:
                self.returned(frame)
        return bool(mine) or copied

    def called(self, function, frame):
        def arg(name):
            return int(frame.read_register(name)) & (2 ** 64 - 1)
        line = gdb.find_pc_line(frame.pc()).line
        step = self.run.current_step()
        if function in FREE:
            self.free(arg("rdi"), FREE[function], line, step)
            return
        how = ALLOCATE[function]
        old = None
        if how == "calloc":
            size = arg("rdi") * arg("rsi")
        elif function == "reallocarray":
            old, size = arg("rdi"), arg("rsi") * arg("rdx")
        elif how == "realloc":
            old, size = arg("rdi"), arg("rsi")
        elif how == "strdup":
            size = self.string_size(arg("rdi"),
                                    arg("rsi") if function == "strndup"
                                    else None)
        else:
            size = arg("rdi")
        if old:
            # A watched block would be copied as memory nobody may read;
            # and memcheck takes the bytes of a watch it lifts for defined:
            # those that were not are told it again, for realloc to copy.
            before = self.block_at(old, live=True)
            if before is not None:
                undefined = self.run.watched.undefined_runs(
                    before.address, before.address + before.size)
                self.run.watches.forget_block(before)
                make_undefined(undefined)
        self.pending = (how, size, old, line, step)

    @staticmethod
    def string_size(address, limit):
        data = read_bytes(address, STRING_MAX)
        if data is None:
            return None
        end = data.find(b"\0")
        end = len(data) if end < 0 else end
        return (min(end, limit) if limit is not None else end) + 1

    def returned(self, frame):
        if self.pending is None:
            return
        how, size, old, line, step = self.pending
        self.pending = None
        address = int(frame.read_register("rax")) & (2 ** 64 - 1)
        before = self.block_at(old, live=True) if old else None
        if address == 0:
            if before is not None and how == "realloc" and size == 0:
                self.free(old, "realloc", line, step)  # freed, no new block
            elif before is not None:
                self.watch(before)  # it failed, and nothing changed
            return
        if before is not None and before.address == address:
            before.size = size
            before.type = self.resized(before.type, size)
            self.watch(before)
            return
        block = self.allocate(address, size, how, line, step)
        if before is not None:
            if block is not None:
                block.type = self.resized(before.type, size)
                self.watch(block)
            self.free(old, "realloc", line, step)

    def watch(self, block):
        if block.type is not None:
            self.run.watches.arm_block(block)
        self.run.objects_changed()

    def allocate(self, address, size, how, line, step):
        if len(self.blocks) >= BLOCKS_SHOWN:
            self.more += 1
            return None
        order = self.orders[line] = self.orders.get(line, 0) + 1
        block = Block(len(self.blocks), address, size, how, line, step,
                      order)
        self.blocks.append(block)
        self.run.objects_changed()
        return block

    @staticmethod
    def resized(t, size):
        if t is None:
            return None
        element = strip(t.target()) if strip(t).code == \
            gdb.TYPE_CODE_ARRAY else strip(t)
        if element.sizeof <= 0 or size % element.sizeof or size == 0:
            return None
        count = size // element.sizeof
        return element if count == 1 else element.array(count - 1)

    def free(self, address, how, line, step):
        block = self.block_at(address, live=True)
        if block is None:
            return  # null, or a block not the program's: memcheck tells
        block.freed, block.freed_line, block.freed_how = step, line, how
        self.run.watches.forget_block(block)
        self.run.objects_changed()

    def block_at(self, address, live=False):
        for block in reversed(self.blocks):
            if block.address == address and \
                    (block.freed is None or not live):
                return block
        return None

    def freed_at(self, address):
        """Whether address lies in a block the program freed, and in no
        live one since: what was there is no value any more."""
        inside = [b for b in self.blocks
                  if b.address <= address < b.address + max(b.size or 0, 1)]
        return bool(inside) and all(b.freed is not None for b in inside)

    def live(self):
        return [b for b in self.blocks if b.freed is None]

    def type_at(self, address, target):
        """The first typed pointer to a block's start types it: a pointer
        to T makes it a T, or an array of T when it holds more than one."""
        target = strip(target)
        if target.code in (gdb.TYPE_CODE_VOID, gdb.TYPE_CODE_FUNC) or \
                target.sizeof <= 0:
            return None
        for block in self.live():
            if block.address == address and block.type is None:
                block.type = self.resized(target, block.size)
                if block.type is not None:
                    self.run.watches.arm_block(block)
                return block.type
        return None

    def add_objects(self, objects):
        """The blocks as objects that pointers are named by: live ones
        first, then freed ones, which a pointer into dangles."""
        for block in self.live() + [b for b in self.blocks
                                    if b.freed is not None]:
            objects.add(block.name, block.address, block.gdb_type(),
                        block.cell, freed=block.freed is not None)

    def values(self, reader, freed_since):
        """[[block, value], ...] for the blocks live now, and with a third
        item true for those freed in the row that ended."""
        out = []
        for block in self.blocks:
            if block.freed is None:
                try:
                    block.last = reader.value(block.gdb_type(),
                                              reader.memory, block.address)
                except gdb.MemoryError:
                    block.last = model.text("(unreadable)")
                out.append([block.index, block.last])
            elif block.freed == freed_since and block.last is not None:
                out.append([block.index, block.last, True])
        return out

    def model(self):
        return [{"name": b.name, "line": b.line, "step": b.step,
                 "size": b.size, "how": b.how, "address": b.address,
                 "type": str(b.type) if b.type is not None else None,
                 "freed": b.freed, "freed_line": b.freed_line,
                 "freed_how": b.freed_how} for b in self.blocks]
