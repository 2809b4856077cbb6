"""A local's bytes as a value of the model, dispatching on the code of its
type as gdb's own explore command does."""
import itertools
import struct

import gdb

import model
from . import seen
from .debuginfo import short_name
from .hidden import HIDDEN, read_bytes
from .literals import char_text, float_text, signed, string_text
from .memory import Held

# An array shows this many elements at most, a string this many bytes;
# an array of arrays or structs as many of them as hold this many scalars
# at most, as every row reads what it shows.
ARRAY_SHOWN = 100
LEAVES_SHOWN = 1000
STRING_MAX = 4096
SEEN = seen.Seen()  # one program a recorder

REFERENCES = (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF)
AGGREGATES = (gdb.TYPE_CODE_ARRAY, gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION)
POINTERS = (gdb.TYPE_CODE_PTR,) + REFERENCES


def strip(t):
    return t.strip_typedefs().unqualified()


def is_byte(t):
    return t.sizeof == 1 and t.code in (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_CHAR)


def is_char(t):
    """Plain char, a character; signed and unsigned char are small numbers
    (int8_t, uint8_t), as their arithmetic is."""
    return is_byte(t) and (t.name == "char" or t.code == gdb.TYPE_CODE_CHAR)


def read_local(frame, sym, block):
    """A local's value, or None.  Its frame is selected first, as gdb reads
    the bounds of a variable-length array in the selected frame."""
    try:
        frame.select()
        return frame.read_var(sym, block)
    except (gdb.error, ValueError, RuntimeError):
        return None


def integer_bytes(value):
    """The bytes of an integer or a pointer from its value, or None: for
    a local, from gdb's own copy of the stack, read as the program
    stopped."""
    t = strip(value.type)
    if t.code not in (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_ENUM,
                      gdb.TYPE_CODE_BOOL, gdb.TYPE_CODE_CHAR,
                      gdb.TYPE_CODE_PTR):
        return None
    return (int(value) & ((1 << 8 * t.sizeof) - 1)).to_bytes(
        t.sizeof, "little")


def value_bytes(value):
    """The bytes of a value that may live in a register."""
    t = strip(value.type)
    if value.address is not None:
        return read_bytes(int(value.address), t.sizeof)
    if t.code == gdb.TYPE_CODE_FLT and t.sizeof in (4, 8):
        return struct.pack("<f" if t.sizeof == 4 else "<d", float(value))
    data = integer_bytes(value)
    if data is not None:
        return data
    if t.code not in (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION,
                      gdb.TYPE_CODE_ARRAY):
        return None
    return assembled(t, value)


def assembled(t, value):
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


def leaves(t):
    """The scalars a value of type t shows."""
    t = strip(t)
    if t.code == gdb.TYPE_CODE_ARRAY:
        low, high = t.range()
        return min(high - low + 1, ARRAY_SHOWN) * leaves(t.target())
    if t.code in (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION):
        return max(1, sum(leaves(f.type) for f in t.fields()
                          if hasattr(f, "bitpos")))
    return 1


class Reader:
    """Turns bytes into values of the model; a pointer is named by the
    object it points at, among the objects given."""

    def __init__(self, objects, memory, heap=None):
        self.objects = objects
        self.memory = memory
        self.heap = heap  # types a block by the first pointer to it

    def value(self, t, memory, address):
        t = strip(t)
        code = t.code
        if code == gdb.TYPE_CODE_ARRAY:
            return self.array(t, memory, address)
        if code in (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION):
            shown = self.visualized(t, address)
            if shown is not None:
                return shown
            return self.struct(t, memory, address)
        data, defined = memory.get(address, t.sizeof)
        if not defined:
            return model.indeterminate()
        return self.scalar(t, data)

    def array(self, t, memory, address):
        low, high = t.range()
        element = t.target()
        length = high - low + 1
        aggregate = strip(element).code in AGGREGATES
        shown = min(length, ARRAY_SHOWN)
        if aggregate:
            shown = min(shown, max(1, LEAVES_SHOWN // leaves(element)))
        # Only the elements shown are read, in one request.
        memory.fetch(address, shown * element.sizeof)
        if is_char(strip(element)):
            # The bytes first: only the string's own need be defined.
            data = memory.bytes_at(address, min(t.sizeof, STRING_MAX + 1))
            end = data.find(b"\0")
            if end >= 0 and memory.get(address, end + 1)[1]:
                # Its text, and every cell, the terminator and those after
                # it as they are.
                return model.string(string_text(data[:end]), end, [
                    self.value(element, memory, address + i)
                    for i in range(min(length, ARRAY_SHOWN))],
                    length - ARRAY_SHOWN if length > ARRAY_SHOWN else None)
        more = length - shown if length > shown else None
        if aggregate:
            return model.array(
                [self.value(element, memory, address + i * element.sizeof)
                 for i in range(shown)], more)
        # Scalars: their bytes and definedness asked once for them all.
        element = strip(element)
        data = memory.bytes_at(address, shown * element.sizeof)
        undefined = memory.undefined_bytes(address, shown * element.sizeof)
        return model.array(self.scalars(element, data, undefined), more)

    def scalars(self, t, data, undefined):
        """The values of scalars of type t side by side; integers' as told
        before from the same bytes (seen.py)."""
        told = None
        if t.code == gdb.TYPE_CODE_INT and not is_char(t):
            told = seen.key(t.sizeof, t.is_signed, data, undefined)
            found = SEEN.get(told)
            if found is not None:
                return found
        size, decode = t.sizeof, self.decoder(t)
        whole = bytes(size)  # an element's bits all defined
        out = [model.indeterminate() if undefined[i:i + size] != whole
               else decode(data[i:i + size])
               for i in range(0, len(data), size)]
        if told is not None:
            SEEN.put(told, out)
        return out

    def decoder(self, t):
        """bytes -> value, for one scalar type: an integer's asked of gdb's
        type once, not for each element."""
        if t.code == gdb.TYPE_CODE_INT and not is_char(t):
            is_signed = t.is_signed
            return lambda data: model.text(str(signed(data, is_signed)))
        return lambda data: self.scalar(t, data)

    def struct(self, t, memory, address):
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
        return model.struct(fields)

    def visualized(self, t, address):
        """A library type (std::string, std::vector, ...) as its printer
        in gdb shows it, or None for a type without one."""
        try:
            value = gdb.Value(address).cast(t.pointer()).dereference()
            printer = gdb.default_visualizer(value)
            if printer is None:
                return None
            HIDDEN.lift()  # the printer reads through gdb
            hint = printer.display_hint() \
                if hasattr(printer, "display_hint") else None
            if hint == "string" or not hasattr(printer, "children"):
                return model.text(value.format_string(max_elements=STRING_MAX))
            return self.children(printer, hint)
        except (gdb.error, gdb.MemoryError, RuntimeError, ValueError,
                TypeError, AttributeError, OverflowError):
            return None  # an object not built yet, or not whole

    def children(self, printer, hint):
        children = list(itertools.islice(printer.children(),
                                         2 * ARRAY_SHOWN + 1))
        more = len(children) > 2 * ARRAY_SHOWN
        if hint == "map":
            items = list(zip(children[0::2], children[1::2]))
            shown = model.pairs([[self.part(k), self.part(v)]
                                 for (_, k), (_, v) in items[:ARRAY_SHOWN]])
        elif hint == "array" or all(name.startswith("[")
                                    for name, _ in children):
            shown = model.array([self.part(v) for _, v in
                                 children[:ARRAY_SHOWN]])
            more = len(children) > ARRAY_SHOWN
        else:
            shown = model.struct([[name, self.part(v)]
                                  for name, v in children])
        if more:
            shown["more"] = True  # how many, the printer does not say
        return shown

    def part(self, value):
        """What a printer gives of a part of an object."""
        if not isinstance(value, gdb.Value):
            return model.text(str(value))
        t = strip(value.type)
        if value.address is not None:
            return self.value(t, self.memory, int(value.address))
        data = value_bytes(value)
        return model.text(value.format_string()) if data is None else \
            self.value(t, Held(data), 0)

    def bits(self, field, memory, address):
        first = address + field.bitpos // 8
        last = address + (field.bitpos + field.bitsize - 1) // 8
        data, _ = memory.get(first, last - first + 1)
        mask = ((1 << field.bitsize) - 1) << (field.bitpos % 8)
        if memory.undefined_bits(first, last - first + 1) & mask:
            return model.indeterminate()
        raw = (int.from_bytes(data, "little") & mask) >> (field.bitpos % 8)
        t = strip(field.type)
        if t.code == gdb.TYPE_CODE_BOOL:
            return model.text("true" if raw else "false")
        if getattr(t, "is_signed", False) and raw >> (field.bitsize - 1):
            raw -= 1 << field.bitsize
        return model.text(str(raw))

    def scalar(self, t, data):
        code = t.code
        if code == gdb.TYPE_CODE_BOOL:
            return model.text({0: "false", 1: "true"}.get(data[0],
                                                          str(data[0])))
        if is_char(t):
            return model.text("'%s'" % char_text(data[0]))
        if code == gdb.TYPE_CODE_INT:
            return model.text(str(signed(data, t.is_signed)))
        if code == gdb.TYPE_CODE_ENUM:
            number = signed(data, t.is_signed)
            for field in t.fields():
                if field.enumval == number:
                    return model.text(field.name)
            return model.text("(%s) %d" % (t, number))
        if code == gdb.TYPE_CODE_FLT:
            text = float_text(data)
            if text is None:
                text = gdb.Value(data, t).format_string()
            return model.text(text)
        if code in POINTERS:
            return self.pointer(t, int.from_bytes(data, "little"))
        if code == gdb.TYPE_CODE_MEMBERPTR or code == gdb.TYPE_CODE_METHODPTR:
            return model.text(gdb.Value(data, t).format_string())
        return model.text("0x" + data[::-1].hex())

    def pointer(self, t, address):
        if address == 0:
            return model.pointer("null")
        target = strip(t.target())
        if target.code == gdb.TYPE_CODE_FUNC:
            return model.pointer(self.function_name(address))
        if self.heap is not None:
            typed = self.heap.type_at(address, target)
            if typed is not None:
                self.objects.retype(address, typed)
        found = self.objects.name(address, target)
        if found is not None:
            return model.pointer(*found, self.objects.dangles(address))
        if is_byte(target):
            # Most often a string literal, which is no variable's.
            data, _ = self.memory.read(address, 64)
            end = data.find(b"\0") if data is not None else -1
            if end >= 0 and self.memory.read(address, end + 1)[1]:
                return model.pointer("-> " + string_text(data[:end]))
        return model.pointer("elsewhere")

    @staticmethod
    def function_name(address):
        block = gdb.block_for_pc(address)
        if block is not None and block.function is not None and \
                block.start == address:
            return "&" + short_name(block.function.name)
        return "elsewhere"

    def show(self, value):
        """A gdb value read where it lives: a reference as what it refers
        to, a value in a register from its bytes."""
        t = strip(value.type)
        if t.code in REFERENCES:
            target = value.referenced_value()
            if target.address is None:
                return model.text(target.format_string())
            address = int(target.address)
            shown = self.value(target.type, self.memory, address)
            found = self.objects.name(address, strip(target.type))
            if found is not None and found[1] and found[0].startswith("&"):
                shown = model.reference(shown, found[0][1:], found[1])
            return shown
        if value.address is None:
            if value.is_optimized_out:
                return model.text("(optimised out)")
            data = value_bytes(value)
            return model.text(value.format_string()) if data is None else \
                self.scalar(t, data)
        return self.value(t, self.memory, int(value.address))

