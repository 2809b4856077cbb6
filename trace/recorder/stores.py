"""Which of a frame's bytes the run from one stop to the next may store
into: for each stop of a function, the places below the frame pointer that
the code it runs until the next stop writes, and the stores into the frame
at an offset an index picks, or None when that code may write elsewhere or
move the stack (a call, a store through a pointer, a string instruction, a
jump whose target is unknown).  A local that none of them covers keeps its
definedness from one stop to the next, so memcheck is asked only of the
others; a store through an index counts as one into the frame only where a
watch saw it land in an array, which it can tell only of code that runs
each store once.  Nothing here needs gdb."""
import re
from collections import namedtuple

from . import x86

# What may store, move the stack or jump without an operand that says
# where: calls, returns, the stack's own instructions, system calls,
# prefixes, and what a client request of valgrind's ends with.
ANYWHERE = re.compile(r"(?:call|ret|push|pop|leave|enter|syscall|sysenter"
                      r"|int3?|hlt|ud2|loop[a-z]*|xbegin|lock|rep[a-z]*|bnd"
                      r"|notrack|f?xsave[a-z0-9]*|f?xrstor[a-z0-9]*)[lwq]?\b"
                      r"|xchg\s+%rbx,%rbx")
FRAME = ("%rbp", "%ebp", "%bp", "%bpl")
STACK = ("%rsp", "%esp", "%sp", "%spl")
# An operand that is an address alone, maybe behind a segment: memory
# whose place is no frame's.
ABSOLUTE = re.compile(r"(?:%[a-z]s:)?-?(?:0x[0-9a-f]+|[0-9]+)")

# places: (offset from the frame pointer, size); indexed: the addresses of
# the stores through an index off the frame pointer.
Stores = namedtuple("Stores", "places indexed")


def stores(text):
    """(offset, size) of the frame pointer's places that an instruction
    writes, offset None for a place its index picks: () for one that
    writes no memory; None for one that may write elsewhere, or move the
    frame or the stack pointer."""
    if ANYWHERE.match(text) or x86.STRING.match(text):
        return None
    mnemonic, found, outside, (_, writes) = x86.split(text)
    registers = re.findall(r"%[a-z0-9]+", outside)
    if any(r in FRAME or r in STACK for r in registers):
        return None
    last = outside.split(",")[-1].strip()
    if ABSOLUTE.fullmatch(last):
        return None  # a store to an address, or a jump's kind unknown
    if not writes:
        return ()
    displacement, base, index, _ = found.groups()
    size = x86.operand_size(mnemonic, [r[1:] for r in registers])
    if base != "%rbp" or size is None:
        return None
    return ((None if index else int(displacement or "0", 0), size),)


def written(instructions, stops):
    """{stop: Stores, or None} for the stops of one function.
    instructions: [(address, length, asm)] of the function, in order;
    stops: the addresses where it stops."""
    index = {address: i for i, (address, _, _) in enumerate(instructions)}
    stops = set(stops)
    out = {}
    for stop in stops:
        out[stop] = reached(instructions, index, stops, stop)
    return out


def reached(instructions, index, stops, stop):
    places, indexed, seen, todo = set(), set(), set(), [stop]
    looped = False  # a jump back that is no stop: code that may run twice
    while todo:
        address = todo.pop()
        if address in seen or address != stop and address in stops:
            continue
        seen.add(address)
        if address not in index:
            return None  # out of the function, or into an instruction
        _, length, asm = instructions[index[address]]
        text = asm.split("#")[0].strip()
        found = x86.jump(text)
        if found is not None:
            if found[1] is None:
                return None
            looped |= found[1] <= address and found[1] not in stops
            todo.append(found[1])
            if found[0] not in ("jmp", "jmpq"):
                todo.append(address + length)
            continue
        written_here = stores(text)
        if written_here is None:
            return None
        for offset, size in written_here:
            if offset is None:
                indexed.add(address)
            else:
                places.add((offset, size))
        todo.append(address + length)
    if indexed and looped:
        return None
    return Stores(frozenset(places), frozenset(indexed))
