"""Values written as a C programmer writes them: characters, strings and
floating-point numbers, from their bytes.  Nothing here needs gdb."""
import struct

NAMED = {0: "\\0", 7: "\\a", 8: "\\b", 9: "\\t", 10: "\\n", 11: "\\v",
         12: "\\f", 13: "\\r", 39: "\\'", 92: "\\\\"}


def char_text(code):
    """A character as it stands between single quotes."""
    if code in NAMED:
        return NAMED[code]
    if 32 <= code < 127:
        return chr(code)
    return "\\x%02x" % code


def string_text(data):
    """Bytes as a string literal."""
    out = []
    for code in data:
        out.append('\\"' if code == 34 else
                   "'" if code == 39 else char_text(code))
    return '"' + "".join(out) + '"'


def float_text(data):
    """A float or double of 4 or 8 bytes, else None."""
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
            try:
                again = struct.unpack("<f", struct.pack("<f", float(text)))[0]
            except OverflowError:
                continue  # rounded past the largest float
            if again == value:
                break
        return repr(float(text))
    return None


def signed(data, is_signed):
    return int.from_bytes(data, "little", signed=is_signed)
