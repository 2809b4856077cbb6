"""memcheck's answers to check_memory and get_vbits, and valgrind's to a
raw memory read, as they come."""
import os
import sys
import unittest

sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "trace"))
from recorder import monitor  # noqa: E402

STACK = " Address 0x1fff0001e4 is on thread 1's stack\n" \
        " in frame #0, created by main (array.c:11)\n"


class CheckMemory(unittest.TestCase):
    def test_first_undefined(self):
        at = 0x1FFF0001E4
        cases = [
            ("Address 0x1FFF0001E4 len 4 defined\n" + STACK, 4, None),
            ("Address 0x1FFF0001E4 len 64 not defined:\n"
             "Uninitialised value at 0x1FFF0001E8\n" + STACK, 64, at + 4),
            ("Address 0x1FFF0001E4 len 1024 not addressable:\n"
             "bad address 0x1FFF000200\n" + STACK, 1024, at + 0x1c),
            # the first byte itself
            ("Address 0x1FFF0001E4 len 4 not defined:\n"
             "Uninitialised value at 0x1FFF0001E4\n" + STACK, 4, at),
            # an answer not understood: nothing taken for defined
            ("no such command\n", 4, at),
            ("Address 0x1FFF0001E4 len 4 not defined:\n"
             "Uninitialised value at 0x1FFF000100\n" + STACK, 4, at),
        ]
        for out, size, want in cases:
            with self.subTest(out=out.split("\n")[:2]):
                self.assertEqual(monitor.first_undefined(out, at, size), want)


class GetVbits(unittest.TestCase):
    def test_vbits(self):
        cases = [
            ("ff00ff00 ff00ff00 ff00\n", 10,
             ["ff", "00", "ff", "00", "ff", "00", "ff", "00", "ff", "00"]),
            ("00000000 ____\nAddress 0x1FFF0001E4 len 6 has 2 bytes "
             "unaddressable\n", 6, ["00"] * 4 + ["__"] * 2),
            ("0000fe00\n", 4, ["00", "00", "fe", "00"]),
        ]
        for out, size, want in cases:
            with self.subTest(out=out):
                self.assertEqual(monitor.vbits(out, size), want)


class RawRead(unittest.TestCase):
    def test_packet_bytes(self):
        cases = [
            ('sending: m1ffeff6790,4\nreceived: "2a000000"\n',
             b"\x2a\0\0\0"),
            ('sending: m1ffeff6790,2\nreceived: "ff01"\n', b"\xff\x01"),
            # an error, an empty answer, half a byte, no hex: no bytes
            ('sending: m8,4\nreceived: "E01"\n', None),
            ('sending: m8,4\nreceived: ""\n', b""),
            ('sending: m8,4\nreceived: "2a0"\n', None),
            ('sending: m8,4\nreceived: "OK"\n', None),
            ("Remote connection closed\n", None),
        ]
        for out, want in cases:
            with self.subTest(out=out):
                self.assertEqual(monitor.packet_bytes(out), want)


if __name__ == "__main__":
    unittest.main()
