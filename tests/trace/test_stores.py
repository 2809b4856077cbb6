"""What the run from each stop of a function may store into, on code as
gcc -O0 lays it out: instructions (address, length, text)."""
import os
import sys
import unittest

sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "trace"))
from recorder.stores import Stores as Found, stores, written  # noqa: E402


def found(*places, indexed=()):
    return Found(frozenset(places), frozenset(indexed))


def function(*texts):
    """The texts at addresses 0x10, 0x20, ... each 0x10 long."""
    return [(0x10 * (k + 1), 0x10, text) for k, text in enumerate(texts)]


class Stores(unittest.TestCase):
    def test_one_instruction(self):
        cases = [
            # Into the frame: the place and its size.
            ("mov    %eax,-0x14(%rbp)", ((-0x14, 4),)),
            ("movl   $0x0,-0x4(%rbp)", ((-0x4, 4),)),
            ("addl   $0x1,-0xc(%rbp)", ((-0xc, 4),)),
            ("movb   $0x41,-0x1(%rbp)", ((-0x1, 1),)),
            ("movq   $0x0,-0x18(%rbp)", ((-0x18, 8),)),
            ("mov    %rax,-0x20(%rbp)", ((-0x20, 8),)),
            ("movss  %xmm0,-0x8(%rbp)", ((-0x8, 4),)),
            ("incl   -0x4(%rbp)", ((-0x4, 4),)),
            # No store: loads, compares, register arithmetic.
            ("mov    -0x14(%rbp),%eax", ()),
            ("cmp    -0x18(%rbp),%eax", ()),
            ("cmpl   $0x9,-0x4(%rbp)", ()),
            ("add    %edx,%eax", ()),
            ("cltq", ()),
            ("lea    -0x20(%rbp),%rax", ()),
            ("mov    %fs:0x28,%rax", ()),
            ("imul   $0x3,-0x4(%rbp),%eax", ()),
            # Into the frame where an index says: an array's element.
            ("mov    %eax,-0x20(%rbp,%rdx,4)", ((None, 4),)),
            ("movb   $0x0,-0x10(%rbp,%rax,1)", ((None, 1),)),
            # Anywhere: through a pointer, with an index or not, an
            # address alone, a size unsaid, the stack or the frame pointer
            # moved, calls, string instructions, client requests.
            ("mov    %edx,(%rax)", None),
            ("mov    %edx,(%rax,%rdx,4)", None),
            ("mov    %eax,0x2ee6(%rip)", None),
            ("mov    %eax,0x601040", None),
            ("fstpt  -0x10(%rbp)", None),
            ("sub    $0x10,%rsp", None),
            ("sub    %rax,%rsp", None),
            ("mov    %rsp,%rbp", None),
            ("push   %rbp", None),
            ("pop    %rbp", None),
            ("leave", None),
            ("call   0x1050 <printf@plt>", None),
            ("ret", None),
            ("syscall", None),
            ("rep stos %rax,%es:(%rdi)", None),
            ("lock addl $0x1,-0x4(%rbp)", None),
            ("xchg   %rbx,%rbx", None),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(stores(text), expected)


class Written(unittest.TestCase):
    def test_loop(self):
        # for (int i = 0; i < n; i++) { sum += i; sum ^= i; }, a stop at
        # each line's start and at the step.
        code = function(
            "movl   $0x0,-0x4(%rbp)",   # 0x10 i = 0
            "jmp    0x60 <main+80>",    # 0x20
            "mov    -0x4(%rbp),%eax",   # 0x30 sum += i
            "add    %eax,-0x8(%rbp)",   # 0x40
            "xor    %eax,-0x8(%rbp)",   # 0x50 (as if sum ^= i)
            "addl   $0x1,-0x4(%rbp)",   # 0x60 i++
            "mov    -0x4(%rbp),%eax",   # 0x70 i < n
            "cmp    -0xc(%rbp),%eax",   # 0x80
            "jl     0x30 <main+32>",    # 0x90
            "mov    $0x0,%eax",         # 0xa0
            "leave",                    # 0xb0
            "ret")                      # 0xc0
        got = written(code, [0x10, 0x30, 0x50, 0x60, 0xa0])
        self.assertEqual(got, {
            # i = 0, then the jump to the step, itself a stop.
            0x10: found((-0x4, 4)),
            0x30: found((-0x8, 4)),
            0x50: found((-0x8, 4)),
            # The step, the test and its jump back, or on to the end.
            0x60: found((-0x4, 4)),
            0xa0: None,
        })

    def test_runs_on_through_starts_that_do_not_stop(self):
        # A start at 0x20 that has no stop: its store is the first one's.
        code = function(
            "movl   $0x1,-0x4(%rbp)",
            "movl   $0x2,-0x8(%rbp)",
            "mov    %eax,(%rdx)",
            "ret")
        self.assertEqual(written(code, [0x10, 0x30]),
                         {0x10: found((-0x4, 4), (-0x8, 4)), 0x30: None})

    def test_both_ways_of_a_branch(self):
        # if (x) y = 1; else z = 2;, all on one stop's line.
        code = function(
            "cmpl   $0x0,-0x4(%rbp)",
            "je     0x50 <f+64>",
            "movl   $0x1,-0x8(%rbp)",
            "jmp    0x60 <f+80>",
            "movl   $0x2,-0xc(%rbp)",
            "mov    $0x0,%eax")        # 0x60, the next stop
        self.assertEqual(written(code, [0x10, 0x60])[0x10],
                         found((-0x8, 4), (-0xc, 4)))

    def test_through_an_index(self):
        # a[i] = i; then, on one line with no stop inside, the same
        # store made by a loop: for (j = 0; j <= 3; j++) a[j] = 0;
        once = function(
            "mov    -0x4(%rbp),%eax",
            "cltq",
            "mov    -0x4(%rbp),%edx",
            "mov    %edx,-0x30(%rbp,%rax,4)",   # 0x40
            "addl   $0x1,-0x8(%rbp)")          # 0x50, the next stop
        loop = function(
            "movl   $0x0,-0x4(%rbp)",           # 0x10 j = 0
            "jmp    0x60 <f+80>",
            "mov    -0x4(%rbp),%eax",           # 0x30 a[j] = 0
            "movl   $0x0,-0x30(%rbp,%rax,4)",   # 0x40
            "addl   $0x1,-0x4(%rbp)",           # 0x50 j++
            "cmpl   $0x3,-0x4(%rbp)",           # 0x60 j <= 3
            "jle    0x30 <f+32>",
            "nop")                              # 0x80, the next stop
        cases = [
            (once, {0x10, 0x50}, 0x10, found(indexed={0x40})),
            # Each pass's store may land elsewhere, and a watch would see
            # one pc for all of them.
            (loop, {0x10, 0x80}, 0x10, None),
            # A stop at the body's start: each stop's code runs once.
            (loop, {0x10, 0x30, 0x80}, 0x10, found((-0x4, 4))),
            (loop, {0x10, 0x30, 0x80}, 0x30,
             found((-0x4, 4), indexed={0x40})),
        ]
        for code, stops, stop, expected in cases:
            with self.subTest(stops=sorted(stops), stop=stop):
                self.assertEqual(written(code, stops)[stop], expected)

    def test_anywhere(self):
        cases = [
            # A call on one way of a branch.
            function("cmpl   $0x0,-0x4(%rbp)",
                     "je     0x40 <f+48>",
                     "call   0x1000 <g>",
                     "movl   $0x1,-0x8(%rbp)",
                     "nop"),
            # An indirect jump, as a switch's.
            function("mov    -0x4(%rbp),%eax",
                     "jmp    *%rax",
                     "nop"),
            # A jump out of the function, or into an instruction.
            function("jmp    0x1000 <g>", "nop"),
            function("jmp    0x15 <f+5>", "nop"),
            # Running off the function's end.
            function("movl   $0x1,-0x8(%rbp)"),
        ]
        for code in cases:
            with self.subTest(code=code):
                stops = {0x10, code[-1][0]}  # the first and the last
                self.assertIsNone(written(code, stops)[0x10])


if __name__ == "__main__":
    unittest.main()
