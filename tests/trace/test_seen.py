"""The shown integers told before by their bytes (recorder/seen.py): which
bytes tell the same values, and what is kept."""
import os
import sys
import unittest

sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "trace"))
from recorder.seen import Seen, key  # noqa: E402

FULL = b"\xff" * 4
NONE = bytes(4)


class Keys(unittest.TestCase):
    # (why, first, second, the same values): (size, is_signed, data,
    # undefined) each, two ints of 4 bytes.
    CASES = [
        ("the same bytes", (4, True, b"\x01\0\0\0\x02\0\0\0", NONE * 2),
         (4, True, b"\x01\0\0\0\x02\0\0\0", NONE * 2), True),
        ("an element's value changed",
         (4, True, b"\x01\0\0\0\x02\0\0\0", NONE * 2),
         (4, True, b"\x01\0\0\0\x03\0\0\0", NONE * 2), False),
        ("other garbage under undefined bits",
         (4, True, b"\x01\0\0\0\xaa\xbb\xcc\xdd", NONE + FULL),
         (4, True, b"\x01\0\0\0\x11\x22\x33\x44", NONE + FULL), True),
        ("a defined 0 against an undefined element",
         (4, True, bytes(8), NONE * 2), (4, True, bytes(8), NONE + FULL),
         False),
        ("one bit undefined, the garbage the same",
         (4, True, bytes(8), NONE * 2),
         (4, True, bytes(8), NONE + b"\x01\0\0\0"), False),
        ("signed against unsigned", (4, True, FULL, NONE),
         (4, False, FULL, NONE), False),
        ("one int of 8 against two of 4", (8, True, bytes(8), NONE * 2),
         (4, True, bytes(8), NONE * 2), False),
    ]

    def test_keys(self):
        for why, first, second, same in self.CASES:
            with self.subTest(why):
                self.assertEqual(key(*first) == key(*second), same)


class Kept(unittest.TestCase):
    def test_a_copy_each_time(self):
        seen = Seen()
        told = key(4, True, bytes(4), NONE)
        self.assertIsNone(seen.get(told))
        values = [{"text": "0"}]
        seen.put(told, values)
        values.append({"text": "1"})  # the caller's own list
        got = seen.get(told)
        self.assertEqual(got, [{"text": "0"}])
        got.append("x")
        self.assertEqual(seen.get(told), [{"text": "0"}])

    def test_forgotten_past_most(self):
        seen = Seen(most=2)
        keys = [key(4, True, bytes([n, 0, 0, 0]), NONE) for n in range(3)]
        for n, told in enumerate(keys):
            seen.put(told, [n])
        # The third put found two kept and forgot them.
        self.assertEqual([seen.get(k) for k in keys], [None, None, [2]])


if __name__ == "__main__":
    unittest.main()
