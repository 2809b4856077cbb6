"""Which bytes a store into watched memory stored undefined.  memcheck
keeps no V bits under a watch, so they come from the stored register:
its shadow, as memcheck has it, for what came from unwatched memory, and,
for what a load of watched memory put in it (memcheck takes those bytes
for defined), the bytes' definedness as the recorder kept it at the
load's stop, followed through the code between to the store of the
register they reach, as memcheck follows arithmetic (c[1]++ of an
indeterminate c[1] is indeterminate), while that code runs straight on.
Where the register's bytes are not known the store claims them defined,
as before.  Nothing here needs gdb."""
import re

from . import x86

# A plain move: what it stores is its source register's bytes as they are.
MOVE = re.compile(r"v?mov(|[bwlq]|d|q|ss|sd|aps|ups|apd|upd|dq[au]\w*)$")
# A load that extends: the first suffix is the memory's width.
EXTEND = re.compile(r"mov([sz])([bwl])[wlq]$|movs(lq)$")
# Instructions that may change a register they do not name, or leave the
# straight line from a load to its store.
HIDDEN_WRITES = re.compile(
    r"(j|call|ret|loop|syscall|sysenter|int|iret|ud|hlt|enter|leave|cltq|"
    r"cltd|cwtl|cwtd|cqto|cbtw|mul|imul|div|idiv|cpuid|rdtsc|xgetbv|rdrand|"
    r"rdseed|lods|stos|"
    r"movs[bwlq]?$|scas|cmps|cmpxchg|xchg|xadd|xlat|rep|vzero|pop|push|"
    r"xsave|xrstor|fxsave|fxrstor|in|out)")


def register(name):
    """(family, offset, width) of a data register's bytes; a vector
    register its own family, its low bytes; None for another."""
    if name in x86.GENERAL:
        return x86.GENERAL[name]
    vector = re.fullmatch(r"([xyz])mm([0-9]+)", name)
    if vector:
        return "xmm" + vector.group(2), 0, x86.register_size(name)
    return None


def shadow_name(family):
    """gdb's name of the register holding memcheck's V bits of a family."""
    return family + "s1"


def registers(text):
    return re.findall(r"%([a-z0-9]+)", text)


def store_source(asm):
    """What a move into memory stores: ("register", its name), or
    ("immediate", None), defined, or ("string", None), a string move's
    bytes from behind rsi; None for an instruction that is not a plain
    move from a register, an immediate or memory."""
    text = asm.split("#")[0].strip()
    string = x86.STRING.match(text)
    if string:
        names = [r for r in registers(text) if register(r) is not None and
                 r not in ("rsi", "rdi", "esi", "edi")]
        if string.group(1) == "movs":
            return "string", None
        if string.group(1) == "stos" and len(names) == 1:
            return "register", names[0]
        return None
    mnemonic, found, outside, roles = x86.split(text)
    if found is None or roles != (False, True) or not MOVE.match(mnemonic):
        return None
    if outside.lstrip().startswith("$"):
        return "immediate", None
    names = registers(outside)
    if len(names) == 1 and register(names[0]) is not None:
        return "register", names[0]
    return None


def load_target(asm):
    """(register, how the bytes past the memory's are filled: "zero",
    "sign" or None, left as they were) of a load into a register; None for
    another instruction."""
    text = asm.split("#")[0].strip()
    if x86.STRING.match(text):
        return None
    mnemonic, found, outside, roles = x86.split(text)
    if found is None or roles != (True, False):
        return None
    names = registers(outside)
    if len(names) != 1 or register(names[0]) is None:
        return None
    extend = EXTEND.match(mnemonic)
    if extend:
        return names[0], "zero" if extend.group(1) == "z" else "sign"
    if not MOVE.match(mnemonic):
        return None
    family, _, width = register(names[0])
    # A 32-bit register's write clears the upper half, as a vector load's
    # of a scalar or of a whole register does what is past it.
    if family.startswith("xmm") or width == 4:
        return names[0], "zero"
    return names[0], None


def loaded(asm, undefined):
    """(family, its bytes' undefined bits or None where not known) that a
    load leaves in its register, undefined the memory's bytes' bits (None
    for a byte memcheck knows of, as it tells in the shadow); None for an
    instruction that is not such a load."""
    target = load_target(asm)
    if target is None:
        return None
    name, fill = target
    family, offset, width = register(name)
    whole = 16 if family.startswith("xmm") else 8
    bits = [None] * whole
    for k in range(min(width, len(undefined))):
        bits[offset + k] = undefined[k]
    top = undefined[-1] if undefined else None
    for k in range(offset + len(undefined), whole):
        if fill == "zero":
            bits[k] = 0
        elif fill == "sign" and top is not None:
            bits[k] = 0xff if top & 0x80 else 0
    return family, bits


def holds(between, family):
    """Whether a register loaded just before the instructions (their
    text) holds what the load put there after them: none may name it, nor
    change it or the way on unseen."""
    for asm in between:
        text = asm.split("#")[0].strip()
        mnemonic = text.partition(" ")[0]
        if HIDDEN_WRITES.match(mnemonic):
            return False
        if any((register(r) or (None,))[0] == family
               for r in registers(text)):
            return False
    return True


def stored_bits(name, size, shadow, carried):
    """Each stored byte's undefined bits, a byte each, of a store of size
    bytes from register name: its shadow's (bytes, or None when it cannot
    be read) with what a load of watched memory carried (a list, None
    where not known), either's undefined bits undefined."""
    _, offset, _ = register(name)
    out = bytearray(size)
    for k in range(size):
        at = offset + k
        if shadow is not None and at < len(shadow):
            out[k] |= shadow[at]
        if carried is not None and at < len(carried) and carried[at]:
            out[k] |= carried[at]
    return bytes(out)


# Arithmetic whose result memcheck takes as undefined from the lowest
# undefined bit of its operands up; and the shifts, whose bits move as
# the value does.
SMEARED = ("add", "sub", "adc", "sbb", "inc", "dec", "neg", "imul")
# Scalar floating-point arithmetic, of which memcheck takes the result as
# undefined where any bit of an operand is.
# The instructions that set the flags alone, from their operands.
COMPARES = ("cmp", "test", "ucomis", "comis")
# rax's sign spread: (its bytes read, the family written, its bytes
# written).
SPREADS = {"cltq": (4, "rax", 8), "cwtl": (2, "rax", 4),
           "cltd": (4, "rdx", 4), "cqto": (8, "rdx", 8)}
FLOATING = re.compile(r"v?(add|sub|mul|div|min|max|sqrt)s([sd])$")
# A product or quotient of one operand: rax (and for a quotient rdx) by
# it, into rax and rdx; the suffix a memory operand's width.
WIDE = re.compile(r"(i?mul|i?div)([wlq]?)$")
SHIFTS = {"shl": "left", "sal": "left", "shr": "right", "sar": "sign"}


def through(between, state, family):
    """The undefined bits (a byte each) that a load of watched memory
    left in what a family holds after the instructions (their text),
    state the bits that families held before them; None where nothing is
    known of them but memcheck's shadow."""
    return changes(between, state).get(family)


def changes(between, state):
    """The families' bits after the instructions: a family absent holds
    nothing of a load's, either as memcheck's shadow has it or where an
    instruction changes it in a way not followed here."""
    state = dict(state)
    for asm in between:
        state = changed(asm.split("#")[0].strip(), state)
    return state


def changed(text, state):
    """The families' bits after one instruction: a family it writes in a
    way not followed here dropped, every one where it may write one
    unnamed or go elsewhere."""
    mnemonic, _, operands = text.partition(" ")
    if mnemonic in SPREADS:
        return spread(mnemonic, state)
    one = WIDE.match(mnemonic)
    if one and operands.strip() and "," not in operands:
        return wide(one, operands.strip(), state)
    # imul of two or three operands writes its last alone, as a scalar
    # floating-point division or product does.
    explicit = mnemonic == "imul" and "," in operands.split(")")[-1] or \
        FLOATING.match(mnemonic)
    if HIDDEN_WRITES.match(mnemonic) and not explicit:
        return {}
    _, found, outside, roles = x86.split(text)
    last = operands.rstrip().rpartition(",")[2].strip()
    target = register(last[1:]) if last.startswith("%") else None
    if mnemonic.startswith("set") and target is not None:
        # A condition's byte: undefined where the flags it tests are.
        held = list(state.get(target[0], [0] * 8))
        held[target[1]] = 0xff if "flags" in state else 0
        return dict(state, **{target[0]: held})
    if mnemonic.startswith(COMPARES):
        return flagged(state, any(
            any(state.get(r[0], [0] * 16)[r[1]:r[1] + r[2]])
            for r in map(register, registers(outside)) if r is not None))
    if not any((register(r) or (None,))[0] in state
               for r in registers(text)):
        return state
    if mnemonic.startswith("bt") or roles[1] or target is None:
        return state  # no register written
    state = dict(state)
    # A source in memory: its bits, where memcheck knows them, are in the
    # shadow; smeared, its own are the target's and the shadow's.
    sources = [] if found is not None else \
        [p.strip() for p in operands.split(",")[:-1]]
    floating = FLOATING.match(mnemonic)
    bits = lane(floating.group(2), sources, state, target) if floating \
        else result(mnemonic, sources, state, target, found is not None)
    if bits is None:
        state.pop(target[0], None)
    else:
        state[target[0]] = bits
    if floating or mnemonic.startswith(("mov", "lea", "cvt")):
        return state  # the flags as they were
    return flagged(state, bits is not None and
                   any(bits[target[1]:target[1] + target[2]]))


def wide(found, operand, state):
    """The families after a product or a quotient of one operand, which
    memcheck takes as undefined wholly where any bit of what it is made
    of is: rax, rdx too for a quotient, and the operand where it is a
    register (a memory operand's bits are in the shadow alone)."""
    source = register(operand[1:]) if operand.startswith("%") else None
    size = source[2] if source else \
        {"w": 2, "l": 4, "q": 8}.get(found.group(2))
    if size not in (2, 4, 8):
        return {}
    made = [state.get("rax", [0] * 8)[:size]]
    if found.group(1).endswith("div"):
        made.append(state.get("rdx", [0] * 8)[:size])
    if source is not None:
        made.append(state.get(source[0], [0] * 16)[
            source[1]:source[1] + source[2]])
    out = dict(state)
    if not any(any(bits) for bits in made):
        out.pop("rax", None)  # nothing of a load's: the shadow tells
        out.pop("rdx", None)
        return flagged(out, False)
    for family in ("rax", "rdx"):
        held = list(state.get(family, [0] * 8)) if size == 2 else [0] * 8
        held[:size] = [0xff] * size
        out[family] = held
    return flagged(out, True)


def flagged(state, undefined):
    """The state with the flags undefined, or not."""
    state = dict(state)
    if undefined:
        state["flags"] = [0xff]
    else:
        state.pop("flags", None)
    return state


def spread(mnemonic, state):
    """The bits after a spread of rax's sign: its sign bit's to each bit
    the spread writes."""
    read, family, width = SPREADS[mnemonic]
    held = state.get("rax", [0] * 8)
    fill = 0xff if held[read - 1] & 0x80 else 0
    start = read if family == "rax" else 0
    out = list(held) if family == "rax" else [0] * 8
    out[start:width] = [fill] * (width - start)
    if width == 4:
        out[4:8] = [0] * 4
    return dict(state, **{family: out})


def lane(kind, sources, state, target):
    """A scalar floating-point operation's result's bits: its low lane of
    the target all undefined where any bit of its operands' is, the rest
    as it was."""
    family, offset, width = target
    size = 8 if kind == "d" else 4
    held = list(state.get(family, [0] * 16))
    undefined = any(held[:size])
    for part in sources:
        named = register(part[1:]) if part.startswith("%") else None
        if named is None:
            return None
        undefined |= any(state.get(named[0], [0] * 16)[:size])
    held[:size] = [0xff if undefined else 0] * size
    return held


def result(kind, sources, state, target, memory=False):
    """An instruction's result's bits in its target's family, sources its
    operands but the target; memory, that it has a source in memory;
    None where not followed."""
    family, offset, width = target
    mask = (1 << 8 * width) - 1

    def bits_of(named):
        held = state.get(named[0], [0] * 16)
        return int.from_bytes(bytes(b or 0 for b in held[
            named[1]:named[1] + width]), "little")
    named = [register(p[1:]) for p in sources if not p.startswith("$")]
    extend = EXTEND.match(kind)
    if extend and len(named) == 1 and named[0] is not None:
        return extended(extend.group(1), named[0], state, target)
    if None in named or any(r[2] != width for r in named) or \
            memory and kind not in SMEARED:
        return None
    # imul of three operands: its target is no operand.
    own = 0 if kind == "imul" and len(sources) == 2 else bits_of(target)
    others = [bits_of(r) for r in named]
    constant = int(sources[0][1:], 16) & mask if len(sources) == 1 and \
        sources[0].startswith("$") else None
    if kind == "mov":
        value = others[0] if others else 0
    elif kind in ("xor", "sub", "pxor", "xorps", "xorpd") and \
            named == [target]:
        value = 0  # the register with itself: zero, defined
    elif kind in SMEARED:
        value = own
        for other in others:
            value |= other
        value = (value | -value) & mask
    elif kind in ("xor", "not"):
        value = own | (others[0] if others else 0)
    elif kind in ("and", "or") and constant is not None:
        value = own & (constant if kind == "and" else ~constant)
    elif kind in SHIFTS and constant is not None:
        value = shifted(own, constant, SHIFTS[kind], width)
    else:
        return None
    out = list(state.get(family, [0] * 8))
    if width == 4:
        out[4:8] = [0] * 4  # a 32-bit write clears the upper half
    out[offset:offset + width] = list((value & mask).to_bytes(width,
                                                              "little"))
    return out


def extended(how, source, state, target):
    """A register's bytes moved into a wider one, the rest filled with
    zeros ("z") or with its sign bit's."""
    family, offset, width = target
    part = list(state.get(source[0], [0] * 16)[
        source[1]:source[1] + source[2]])
    fill = 0 if how == "z" else 0xff if part[-1] & 0x80 else 0
    out = list(state.get(family, [0] * 8))
    if width == 4:
        out[4:8] = [0] * 4
    out[offset:offset + width] = (part + [fill] * width)[:width]
    return out


def shifted(bits, count, how, width):
    """Undefined bits shifted as the value is."""
    count &= 63 if width == 8 else 31
    mask = (1 << 8 * width) - 1
    if how == "left":
        return (bits << count) & mask
    out = bits >> count
    if how == "sign" and bits >> (8 * width - 1) & 1:
        out |= mask & ~(mask >> count)
    return out
