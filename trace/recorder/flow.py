"""Which statement starts need no stop: those that a run reaches only by
running on from an instruction of their own line.  A stop there is the
same run of the line going on, and each stop is a round trip to valgrind;
a line's start, a jump's target from another line and whatever follows a
jump or a return keep theirs, and so does every start of a line with a
loop of its own (a jump back within it), whose runs are told apart by the
order of the stops in it."""
import re

from . import x86

# After these the next instruction is reached only by a jump, if at all.
NO_FALL = re.compile(r"(jmp[q]?|ret[q]?|ud2|hlt)\b")


def needless(instructions, starts, line_of):
    """The statement starts of one function that need no stop.
    instructions: [(address, length, asm)] of the function, in order;
    starts: its statement starts; line_of: a pc's line.  None are needless
    in a function with an indirect jump, whose targets are unknown."""
    ending = {}
    jumps = []  # (from, to)
    for address, length, asm in instructions:
        text = asm.split("#")[0].strip()
        ending[address + length] = (address, text)
        found = x86.jump(text)
        if found is not None:
            if found[1] is None:
                return set()
            jumps.append((address, found[1]))
    looping = {line_of(source) for source, to in jumps
               if to <= source and line_of(to) == line_of(source)}
    out = set()
    for start in starts:
        before = ending.get(start)
        if before is None or NO_FALL.match(before[1]):
            continue
        line = line_of(start)
        if line in looping or line_of(before[0]) != line:
            continue
        if any(to == start and line_of(source) != line
               for source, to in jumps):
            continue
        out.add(start)
    return out
