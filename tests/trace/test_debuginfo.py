"""What the toolchain wrote: the producer's -O, a function's name without
its parameters, the statements of readelf's decoded line table."""
import os
import sys
import unittest

sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "trace"))
from recorder import debuginfo  # noqa: E402

GCC = "GNU C17 12.2.0 -mtune=generic -march=x86-64 -g"


class Optimised(unittest.TestCase):
    def test_optimised(self):
        cases = [(GCC + " -O0", False),
                 (GCC, False),
                 (GCC + " -O0 -fno-omit-frame-pointer", False),
                 (GCC + " -O2", True), (GCC + " -O1", True),
                 (GCC + " -O3", True), (GCC + " -Os", True),
                 (GCC + " -Og", True), (GCC + " -Oz", True),
                 (GCC + " -Ofast", True), (GCC + " -O", True),
                 (GCC + " -O -fno-inline", True),
                 ("-O2 -g", True),  # at the start
                 ("GNU C++17 12.2.0 -g -O2 -std=c++17", True),
                 ("", False), (None, False)]
        for producer, want in cases:
            with self.subTest(producer=producer):
                self.assertEqual(debuginfo.optimised(producer), want)


class ShortName(unittest.TestCase):
    def test_short_name(self):
        cases = [("main", "main"),
                 # qualifier words inside a name are the name's
                 ("make_const", "make_const"), ("to_volatile", "to_volatile"),
                 ("make_const(int)", "make_const"),
                 ("operator&", "operator&"),
                 ("foo(int const*, int const*)", "foo"),
                 ("ns::f()", "ns::f"),
                 ("Point::operator()(int) const", "Point::operator()"),
                 ("Point::operator()() const", "Point::operator()"),
                 ("S::get() const &", "S::get"),
                 ("S::take() &&", "S::take"),
                 ("S::peek() const volatile", "S::peek"),
                 ("main::{lambda(int)#1}::operator()(int) const",
                  "main::{lambda(int)#1}::operator()"),
                 ("apply<void (*)(int)>(void (*)(int), int)",
                  "apply<void (*)(int)>"),
                 ("call(int (*)(int, int))", "call"),
                 ("std::vector<int, std::allocator<int> >::size() const",
                  "std::vector<int, std::allocator<int> >::size")]
        for name, want in cases:
            with self.subTest(name):
                self.assertEqual(debuginfo.short_name(name), want)


HEADER = """Contents of the .debug_line section:

CU: ./main.c:
File name                            Line number    Starting address    View    Stmt
"""


class StatementRows(unittest.TestCase):
    def test_statement_rows(self):
        cases = [
            ("plain", HEADER +
             "main.c                                         3              0x1139               x\n"
             "main.c                                         4              0x1141               x\n",
             {0x1139, 0x1141}),
            # A row with a view: several rows at one address.
            ("with a view", HEADER +
             "main.c                                         5              0x1040       1       x\n"
             "main.c                                         6              0x1040      14       x\n"
             "main.c                                         7              0x1048               x\n",
             {0x1040, 0x1048}),
            ("not statements", HEADER +
             "main.c                                         3              0x1139               x\n"
             "main.c                                         4              0x1150\n"
             "main.c                                         5              0x1158       2\n"
             "main.c                                         -              0x1160\n",
             {0x1139}),
            ("a file name with spaces and digits",
             "CU: /src/my 2 loop.c:\n"
             "my 2 loop.c                                    5              0x1134               x\n"
             "my 2 loop.c                                    5              0x113b       3       x\n",
             {0x1134, 0x113b}),
            ("nothing", "", set()),
        ]
        for name, decoded, want in cases:
            with self.subTest(name):
                self.assertEqual(debuginfo.statement_rows(decoded), want)


class Rebase(unittest.TestCase):
    def test_rebase(self):
        cases = [
            ("a PIE loaded high",
             {0x1139, 0x1141, 0x1150},
             {0x555555555139, 0x555555555150},
             {0x555555555139, 0x555555555141, 0x555555555150}),
            # The lowest row would put 0x5010 on 0x100c, which is none.
            ("the lowest row does not fit",
             {0x1000, 0x1004, 0x1010}, {0x5004, 0x5010},
             {0x5000, 0x5004, 0x5010}),
            ("where it was linked", {0x401126, 0x40112e, 0x401135},
             {0x401126, 0x401135}, {0x401126, 0x40112e, 0x401135}),
            ("no offset fits", {0x1000, 0x1004}, {0x5000, 0x5010}, set()),
            ("no rows", set(), {0x5000}, set()),
            ("nothing known", {0x1000}, set(), set()),
        ]
        for name, rows, known, want in cases:
            with self.subTest(name):
                self.assertEqual(debuginfo.rebase(rows, known), want)


if __name__ == "__main__":
    unittest.main()
