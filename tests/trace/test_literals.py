"""Characters, strings and floating-point numbers written as C writes
them."""
import math
import os
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "trace"))
from recorder import literals  # noqa: E402


def f32(x):
    return struct.pack("<f", x)


def f64(x):
    return struct.pack("<d", x)


class Characters(unittest.TestCase):
    def test_char_text(self):
        cases = [(0, "\\0"), (7, "\\a"), (8, "\\b"), (9, "\\t"), (10, "\\n"),
                 (11, "\\v"), (12, "\\f"), (13, "\\r"),
                 (39, "\\'"),  # ' ends a character literal
                 (92, "\\\\"),
                 (34, '"'),  # " needs no escape between single quotes
                 (32, " "), (65, "A"), (126, "~"),
                 (1, "\\x01"), (27, "\\x1b"), (31, "\\x1f"), (127, "\\x7f"),
                 (128, "\\x80"), (233, "\\xe9"), (255, "\\xff")]
        for code, want in cases:
            with self.subTest(code=code):
                self.assertEqual(literals.char_text(code), want)

    def test_string_text(self):
        cases = [(b"", '""'),
                 (b"hi", '"hi"'),
                 (b'say "hi"', '"say \\"hi\\""'),
                 (b"it's", '"it\'s"'),  # ' needs no escape in a string
                 (b"a\\b", '"a\\\\b"'),
                 (b"tab\tend\n", '"tab\\tend\\n"'),
                 (b"\x00", '"\\0"'),
                 (b"\xff ok", '"\\xff ok"')]
        for data, want in cases:
            with self.subTest(data=data):
                self.assertEqual(literals.string_text(data), want)


class Floats(unittest.TestCase):
    def test_float(self):
        # The fewest digits that read back as the same float, as Python
        # writes a double of those digits.
        cases = [("20", f32(20.0), "20.0"),  # not 2e+01
                 ("100", f32(100.0), "100.0"),
                 ("1/3", f32(1 / 3), "0.33333334"),
                 ("0.1", f32(0.1), "0.1"),
                 ("pi", f32(math.pi), "3.1415927"),
                 ("1.5", f32(1.5), "1.5"),
                 ("-2.5", f32(-2.5), "-2.5"),
                 ("zero", f32(0.0), "0.0"),
                 ("negative zero", f32(-0.0), "-0.0"),
                 ("2^24", f32(16777216.0), "16777216.0"),
                 # Held as 123456792; 123456790 is the shorter that reads
                 # back as it.
                 ("123456789", f32(123456789.0), "123456790.0"),
                 ("1e20", f32(1e20), "1e+20"),
                 # Its shorter roundings are past the largest float.
                 ("largest", struct.pack("<I", 0x7f7fffff), "3.4028235e+38"),
                 ("least subnormal", struct.pack("<I", 1), "1e-45"),
                 ("inf", f32(math.inf), "inf"),
                 ("-inf", f32(-math.inf), "-inf"),
                 ("nan", f32(math.nan), "nan")]
        for name, data, want in cases:
            with self.subTest(name):
                self.assertEqual(literals.float_text(data), want)

    def test_double(self):
        cases = [("0.1", f64(0.1), "0.1"),
                 ("1/3", f64(1 / 3), "0.3333333333333333"),
                 ("20", f64(20.0), "20.0"),
                 ("1e300", f64(1e300), "1e+300"),
                 ("-inf", f64(-math.inf), "-inf"),
                 ("nan", f64(math.nan), "nan")]
        for name, data, want in cases:
            with self.subTest(name):
                self.assertEqual(literals.float_text(data), want)

    def test_other_widths_are_not_read(self):
        # A long double is left to gdb.
        for data in [b"", b"\x00\x3c", bytes(10), bytes(16)]:
            with self.subTest(size=len(data)):
                self.assertIsNone(literals.float_text(data))


class Integers(unittest.TestCase):
    def test_signed(self):
        cases = [(b"\xff", True, -1), (b"\xff", False, 255),
                 (b"\x01\x02", False, 0x0201),  # little-endian
                 (b"\x00\x80", True, -32768), (b"\x00\x80", False, 32768),
                 (b"\xfe\xff\xff\xff", True, -2),
                 (b"\xff\xff\xff\x7f", True, 2147483647),
                 (b"\xff" * 8, False, 2 ** 64 - 1)]
        for data, is_signed, want in cases:
            with self.subTest(data=data, is_signed=is_signed):
                self.assertEqual(literals.signed(data, is_signed), want)


if __name__ == "__main__":
    unittest.main()
