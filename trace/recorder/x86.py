"""An x86-64 instruction's memory operand, as gdb disassembles it in AT&T
syntax: where it points, how many bytes it covers, and whether the
instruction reads it, writes it or both; a string instruction's implicit
ones too.  Nothing here needs gdb."""
import re

# displacement(base, index, scale)
OPERAND = re.compile(r"(-?0x[0-9a-f]+|-?[0-9]+)?"
                     r"\((%[a-z0-9]+)?(?:,(%[a-z0-9]+)(?:,([1248]))?)?\)")
SUFFIX_SIZE = {"b": 1, "w": 2, "l": 4, "q": 8}

# Instructions whose memory operand is only read wherever it stands, and
# those that only write it.
ONLY_READ = ("cmp", "test", "bt", "ucomis", "comis", "push", "call", "jmp",
             "mul", "imul", "div", "idiv", "fld", "fild", "fcom", "fadd",
             "fsub", "fmul", "fdiv")
ONLY_WRITTEN = ("pop", "set", "fst", "fist", "movnt")

# A string instruction, maybe repeated: its operands are implicit, the
# source at rsi and the destination at rdi, each moved on by the size as it
# runs (the direction flag is clear in compiled code).
STRING = re.compile(r"(?:rep[a-z]*\s+)?(movs|stos|lods|cmps|scas)([bwlq]?)"
                    r"\s+.*%[ed]s:\(%[re][sd]i\)")
# A jump, direct to an address or indirect ("*%rax").
JUMP = re.compile(r"(j[a-z]+)\s+(\*)?(0x[0-9a-f]+)?")


# The general registers by each of their names: (the 64-bit register,
# the offset of the named bytes in it, their width).
GENERAL = {}
for _n in "abcd":
    GENERAL.update({"r%sx" % _n: ("r%sx" % _n, 0, 8),
                    "e%sx" % _n: ("r%sx" % _n, 0, 4),
                    "%sx" % _n: ("r%sx" % _n, 0, 2),
                    "%sl" % _n: ("r%sx" % _n, 0, 1),
                    "%sh" % _n: ("r%sx" % _n, 1, 1)})
for _n in ("si", "di", "bp", "sp"):
    GENERAL.update({"r" + _n: ("r" + _n, 0, 8), "e" + _n: ("r" + _n, 0, 4),
                    _n: ("r" + _n, 0, 2), _n + "l": ("r" + _n, 0, 1)})
for _k in range(8, 16):
    _r = "r%d" % _k
    GENERAL.update({_r: (_r, 0, 8), _r + "d": (_r, 0, 4),
                    _r + "w": (_r, 0, 2), _r + "b": (_r, 0, 1)})


def register_size(name):
    """The width of a data register, in bytes; None for another."""
    if re.fullmatch(r"[xyz]mm[0-9]+", name):
        return {"x": 16, "y": 32, "z": 64}[name[0]]
    return GENERAL[name][2] if name in GENERAL else None


def operand_size(mnemonic, registers):
    """How many bytes of memory an instruction's memory operand covers,
    from its mnemonic and the other registers it names, or None when its
    text does not say."""
    # A conversion's memory operand is its source, named first.
    source = re.match(r"cvtt?(ss|sd|si)2", mnemonic)
    if source:
        return {"ss": 4, "sd": 8}.get(source.group(1)) or \
            SUFFIX_SIZE.get(mnemonic[-1], 4)
    if re.search(r"(ss|sd)$", mnemonic):
        return 4 if mnemonic.endswith("ss") else 8
    if mnemonic.startswith("set"):
        return 1
    # A vector register's low quadword or doubleword alone.
    if mnemonic in ("movq", "movd", "vmovq", "vmovd"):
        return 8 if mnemonic.endswith("q") else 4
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


def jump(asm):
    """A jump's mnemonic and where it goes, the target None for an
    indirect jump (a switch's table); None for another instruction."""
    found = JUMP.match(asm.split("#")[0].strip())
    if found is None:
        return None
    indirect = found.group(2) or not found.group(3)
    return found.group(1), None if indirect else int(found.group(3), 16)


def jump_target(asm):
    """Where an unconditional direct jump goes, or None for another
    instruction: valgrind may stop at a jump for the load at its target,
    both run as one piece of its translation."""
    found = jump(asm)
    return found[1] if found is not None and found[0] in ("jmp", "jmpq") \
        else None


def repeated(asm):
    """Whether an instruction is a string instruction with a rep prefix."""
    found = STRING.match(asm.split("#")[0].strip())
    return bool(found) and asm.lstrip().startswith("rep")


def string_operand(found, text, register, stored):
    """A string instruction's memory: before it runs, what it reads (the
    source at rsi, or for scas at rdi); once it has stored, the
    destination it wrote, just behind rdi.  None for what it has not."""
    kind, suffix = found.groups()
    # The data register's width, when no suffix gives it.
    registers = [r for r in re.findall(r"%([a-z0-9]+)", text)
                 if r not in ("es", "ds", "rsi", "rdi", "esi", "edi")]
    size = SUFFIX_SIZE.get(suffix) or operand_size("", registers) or 1
    if stored:
        if kind not in ("movs", "stos"):
            return None
        return (register("rdi") - size) & (2 ** 64 - 1), size, False, True
    if kind == "stos":
        return None
    source = "rdi" if kind == "scas" else "rsi"
    return register(source) & (2 ** 64 - 1), size, True, False


def split(text):
    """An instruction's text about its memory operand: its mnemonic, the
    operand's match (None for none, and for lea, which computes an
    address, and nop and prefetch, which touch nothing), the operands
    outside it, and (reads, writes) of the memory."""
    mnemonic, _, operands = text.partition(" ")
    found = OPERAND.search(operands)
    if found is None:
        return mnemonic, None, operands, (False, False)
    outside = operands[:found.start()] + operands[found.end():]
    if mnemonic.startswith(("lea", "nop", "prefetch")):
        return mnemonic, None, outside, (False, False)
    return mnemonic, found, outside, memory_roles(
        mnemonic, "," in operands[found.end():],
        "," in operands[:found.start()])


def memory_operand(instruction, register, stored=False):
    """(address, size, reads, writes) of the memory that an instruction's
    operand names, or None for an instruction without one.  instruction is
    gdb's disassembly of it (asm, addr, length); register(name) gives a
    register's value now, by its name without the %; stored, that the
    instruction has just stored (a string instruction's registers have moved
    on by then)."""
    text = instruction["asm"].split("#")[0].strip()
    string = STRING.match(text)
    if string:
        return string_operand(string, text, register, stored)
    mnemonic, found, outside, roles = split(text)
    if found is None:
        return None
    displacement, base, index, scale = found.groups()

    def value(name):
        if name == "%rip":
            return instruction["addr"] + instruction["length"]
        return register(name[1:]) & (2 ** 64 - 1)
    address = int(displacement or "0", 0)
    if base:
        address += value(base)
    if index:
        address += value(index) * int(scale or "1")
    size = operand_size(mnemonic, re.findall(r"%([a-z0-9]+)", outside))
    return (address & (2 ** 64 - 1), size) + roles
