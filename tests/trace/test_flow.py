"""The statement starts that need no stop, on functions as gcc -O0 lays
them out: instructions (address, length, text) and the line of each."""
import os
import sys
import unittest

sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "trace"))
from recorder.flow import needless  # noqa: E402


def function(*rows):
    """(line, text) at addresses 0x10, 0x20, ... each 0x10 long."""
    instructions = [(0x10 * (k + 1), 0x10, text)
                    for k, (_, text) in enumerate(rows)]
    lines = {0x10 * (k + 1): line for k, (line, _) in enumerate(rows)}
    return instructions, lines.get


class Needless(unittest.TestCase):
    def test_cases(self):
        # for (int i = 0; i < n; i++) { a[i] = i; }: the test is reached
        # by running on from the step and by a jump from the start, both
        # of its own line, forwards.
        loop = function(
            (3, "movl   $0x0,-0x4(%rbp)"),       # 0x10 i = 0
            (3, "jmp    0x40 <f+48>"),           # 0x20
            (4, "mov    %eax,-0x20(%rbp,%rdx,4)"),  # 0x30 body
            (3, "addl   $0x1,-0x4(%rbp)"),       # 0x40 i++
            (3, "cmpl   $0x9,-0x4(%rbp)"),       # 0x50 i < n
            (3, "jle    0x30 <f+32>"),           # 0x60
            (5, "ret"))                          # 0x70
        # a[i % n] = i; with a second statement start in the line.
        within = function(
            (7, "mov    -0x4(%rbp),%eax"),       # 0x10
            (7, "cltd"),                         # 0x20 a start of line 7
            (8, "ret"))                          # 0x30
        # for (i = 0; i < 3; i++) s += i; on one line: each pass a run of
        # its own, told by the stops' order, so every start keeps its stop.
        one_line = function(
            (2, "movl   $0x0,-0x4(%rbp)"),       # 0x10
            (2, "addl   $0x1,-0x8(%rbp)"),       # 0x20 s += i
            (2, "addl   $0x1,-0x4(%rbp)"),       # 0x30 i++
            (2, "jle    0x20 <g+16>"),           # 0x40
            (3, "ret"))                          # 0x50
        # After a jump, only a jump, a landing pad or the unwinder comes.
        after_jump = function(
            (5, "jmp    0x40 <h+48>"),           # 0x10
            (5, "mov    %rax,%rdi"),             # 0x20 a landing pad
            (5, "call   0x1030 <_Unwind_Resume@plt>"),  # 0x30
            (6, "ret"))                          # 0x40
        # A switch's table of jumps: its targets are unknown, the case at
        # 0x40 reached by falling through as well.
        switch = function(
            (9, "mov    -0x4(%rbp),%eax"),       # 0x10
            (9, "jmp    *%rax"),                 # 0x20
            (9, "mov    $0x1,%eax"),             # 0x30
            (9, "add    $0x1,%eax"),             # 0x40
            (10, "ret"))                         # 0x50
        # A goto on line 3 into the middle of line 2's code.
        into = function(
            (2, "mov    -0x4(%rbp),%eax"),       # 0x10
            (2, "add    $0x1,%eax"),             # 0x20 a start of line 2
            (3, "cmpl   $0x0,-0x8(%rbp)"),       # 0x30
            (3, "jne    0x20 <k+16>"),           # 0x40
            (4, "ret"))                          # 0x50
        cases = [
            ("a for loop's test", loop, [0x10, 0x30, 0x40, 0x50], {0x50}),
            ("a second start in a line", within, [0x10, 0x20, 0x30], {0x20}),
            ("a loop on one line", one_line, [0x10, 0x20, 0x30], set()),
            ("after a jump", after_jump, [0x10, 0x20, 0x40], set()),
            ("a jump table", switch, [0x10, 0x30, 0x40, 0x50], set()),
            ("a jump from another line", into, [0x10, 0x20, 0x30], set()),
            ("no instruction ends there", within, [0x18], set()),
        ]
        for name, (instructions, line_of), starts, want in cases:
            with self.subTest(name):
                self.assertEqual(needless(instructions, starts, line_of),
                                 want)


if __name__ == "__main__":
    unittest.main()
