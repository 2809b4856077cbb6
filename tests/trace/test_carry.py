"""What a store into watched memory stored undefined: the stored register
named from the move's text, a load's bytes carried to it while nothing
between changes it, and the two combined with its shadow."""
import os
import sys
import unittest

sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "trace"))
from recorder import carry  # noqa: E402

U = 0xff  # an undefined byte


class Registers(unittest.TestCase):
    def test_register(self):
        cases = [("rax", ("rax", 0, 8)), ("eax", ("rax", 0, 4)),
                 ("ax", ("rax", 0, 2)), ("al", ("rax", 0, 1)),
                 ("ah", ("rax", 1, 1)), ("edx", ("rdx", 0, 4)),
                 ("sil", ("rsi", 0, 1)), ("ebp", ("rbp", 0, 4)),
                 ("r8", ("r8", 0, 8)), ("r9d", ("r9", 0, 4)),
                 ("r10w", ("r10", 0, 2)), ("r15b", ("r15", 0, 1)),
                 ("xmm0", ("xmm0", 0, 16)), ("ymm3", ("xmm3", 0, 32)),
                 ("rip", None), ("eflags", None), ("st0", None)]
        for name, want in cases:
            with self.subTest(name):
                self.assertEqual(carry.register(name), want)

    def test_shadow_name(self):
        self.assertEqual(carry.shadow_name("rax"), "raxs1")
        self.assertEqual(carry.shadow_name("xmm1"), "xmm1s1")


class Moves(unittest.TestCase):
    def test_store_source(self):
        cases = [("mov    %eax,-0x10(%rbp)", ("register", "eax")),
                 ("mov    %rax,-0x18(%rbp)", ("register", "rax")),
                 ("mov    %dl,(%rax,%rcx,1)", ("register", "dl")),
                 ("movss  %xmm0,-0x4(%rbp)", ("register", "xmm0")),
                 ("movups %xmm1,0x10(%rax)", ("register", "xmm1")),
                 ("movaps %xmm2,-0x30(%rbp)", ("register", "xmm2")),
                 ("movl   $0x5,-0x10(%rbp)", ("immediate", None)),
                 ("movq   $0x0,(%rax)  # a comment", ("immediate", None)),
                 # not a store, or not a plain move of the register's bytes
                 ("mov    -0xc(%rbp),%rax", None),
                 ("add    %eax,-0x10(%rbp)", None),
                 ("addl   $0x1,-0x4(%rbp)", None),
                 ("cvtsi2sdl -0x4(%rbp),%xmm0", None),
                 ("movnti %eax,(%rdi)", None),
                 # a string move's bytes come from memory, a string
                 # store's from its register
                 ("rep stos %rax,%es:(%rdi)", ("register", "rax")),
                 ("stos   %al,%es:(%rdi)", ("register", "al")),
                 ("rep movsq %ds:(%rsi),%es:(%rdi)", ("string", None)),
                 ("movsl  %ds:(%rsi),%es:(%rdi)", ("string", None)),
                 ("repz cmpsb %es:(%rdi),%ds:(%rsi)", None),
                 ("lea    -0x10(%rbp),%rax", None),
                 ("push   -0x8(%rbp)", None)]
        for asm, want in cases:
            with self.subTest(asm):
                self.assertEqual(carry.store_source(asm), want)

    def test_loaded(self):
        """The register's bytes after a load of watched memory: the
        memory's, then what the move fills the rest with (None: not
        known, the shadow tells)."""
        n = None
        cases = [
            ("mov    -0xc(%rbp),%rax", [0, 0, 0, 0, U, U, U, U],
             ("rax", [0, 0, 0, 0, U, U, U, U])),
            # a 32-bit register's write clears the upper half
            ("mov    -0x4(%rbp),%eax", [U, U, U, U],
             ("rax", [U, U, U, U, 0, 0, 0, 0])),
            ("mov    -0x4(%rbp),%r9d", [0, U, 0, 0],
             ("r9", [0, U, 0, 0, 0, 0, 0, 0])),
            # a narrower one's leaves the rest as it was
            ("mov    -0x2(%rbp),%ax", [U, 0], ("rax", [U, 0, n, n, n, n,
                                                       n, n])),
            ("mov    -0x1(%rbp),%ah", [U], ("rax", [n, U, n, n, n, n, n,
                                                    n])),
            # extends
            ("movzbl -0x1(%rbp),%eax", [U], ("rax", [U, 0, 0, 0, 0, 0, 0,
                                                      0])),
            ("movsbl -0x1(%rbp),%eax", [U], ("rax", [U, U, U, U, U, U, U,
                                                      U])),
            ("movswl -0x2(%rbp),%edx", [0, 0], ("rdx", [0] * 8)),
            ("movslq -0x4(%rbp),%rax", [0, 0, 0, U],
             ("rax", [0, 0, 0, U, U, U, U, U])),
            # a byte of unwatched memory: its own shadow tells
            ("mov    -0x8(%rbp),%rax", [0, 0, 0, 0, n, n, n, n],
             ("rax", [0, 0, 0, 0, n, n, n, n])),
            ("movss  -0x4(%rbp),%xmm0", [0, 0, U, 0],
             ("xmm0", [0, 0, U] + [0] * 13)),
            ("movdqu (%rax),%xmm1", [U] * 16, ("xmm1", [U] * 16)),
            # not a load into a register alone
            ("add    -0x4(%rbp),%eax", [0] * 4, None),
            ("cmp    -0x4(%rbp),%eax", [0] * 4, None),
            ("mov    %eax,-0x4(%rbp)", [0] * 4, None),
            ("lods   %ds:(%rsi),%al", [0], None)]
        for asm, memory, want in cases:
            with self.subTest(asm):
                self.assertEqual(carry.loaded(asm, memory), want)


class Between(unittest.TestCase):
    def test_holds(self):
        """Whether a register loaded before the instructions still holds
        the load's bytes at a store after them."""
        cases = [
            ([], "rax", True),
            # the struct copy's two loads, then its two stores
            (["mov    -0x18(%rbp),%rdx"], "rax", True),
            (["mov    %rax,-0x40(%rbp)"], "rdx", True),
            (["mov    -0x18(%rbp),%rdx", "mov    %rax,-0x40(%rbp)"],
             "rdx", False),
            # written, whatever its width
            (["mov    $0x0,%eax"], "rax", False),
            (["xor    %al,%al"], "rax", False),
            (["add    -0x4(%rbp),%ah"], "rax", False),
            (["pxor   %xmm0,%xmm0"], "xmm0", False),
            (["pxor   %xmm1,%xmm1"], "xmm0", True),
            # changed unnamed, or the way left
            (["cltq"], "rax", False), (["cqto"], "rdx", False),
            (["call   0x401000 <f>"], "rbx", False),
            (["jmp    0x401000"], "rbx", False),
            (["jne    0x401000"], "rbx", False),
            (["ret"], "rbx", False), (["syscall"], "rbx", False),
            (["rep stos %al,%es:(%rdi)"], "rbx", False),
            (["mull   -0x4(%rbp)"], "rdx", False),
            (["xchg   %ebx,%ecx"], "rdx", False),
            (["vzeroupper"], "xmm0", False),
            (["pop    %rbx"], "rax", False),
            # another register's and the frame's
            (["mov    -0x4(%rbp),%ecx", "add    $0x1,%ecx"], "rax", True)]
        for between, family, want in cases:
            with self.subTest(between=between, family=family):
                self.assertEqual(carry.holds(between, family), want)

    def test_through(self):
        """The bits a load left in a register followed through the code
        to its store, as memcheck would have them."""
        n = None
        one = [U, 0, 0, 0, 0, 0, 0, 0]  # an undefined low byte
        top = [0, 0, 0, 1, 0, 0, 0, 0]  # bit 24 alone undefined
        high = [0, 0, 0, 0x80, 0, 0, 0, 0]  # the sign bit alone
        second = [0, U, 0, 0, 0, 0, 0, 0]  # an undefined second byte
        rdx = {"rax": [0] * 8, "rdx": second}
        cases = [
            # moves of other registers, and no code at all
            ([], {"rax": one}, "rax", one),
            (["mov    %eax,%edx"], {"rax": one}, "rdx", one),
            (["mov    %rax,-0x40(%rbp)"], {"rax": one}, "rax", one),
            (["cmp    $0x3,%eax"], {"rax": one}, "rax", one),
            (["mov    %edx,%ecx"], {"rax": one}, "rax", one),
            # arithmetic: undefined from the lowest undefined bit up, in
            # the operation's width; a 32-bit one clears the upper half
            (["add    $0x1,%eax"], {"rax": one}, "rax", [U] * 4 + [0] * 4),
            (["add    $0x1,%rax"], {"rax": one}, "rax", [U] * 8),
            (["sub    $0x1,%ax"], {"rax": one}, "rax",
             [U, U, 0, 0, 0, 0, 0, 0]),
            (["neg    %eax"], {"rax": top}, "rax", [0, 0, 0, U, 0, 0, 0, 0]),
            (["add    $0x1,%eax"], {"rax": [0] * 8}, "rax", [0] * 8),
            (["add    $0x1,%eax"], {"rax": [0] * 4 + [U] * 4}, "rax",
             [0] * 8),
            (["mov    %edx,%eax"], {"rax": [U] * 8, "rdx": second}, "rax",
             second),
            (["add    %edx,%eax"], rdx, "rax", [0, U, U, U, 0, 0, 0, 0]),
            (["add    -0x4(%rbp),%eax"], {"rax": one}, "rax",
             [U] * 4 + [0] * 4),
            # bitwise: bit by bit, a constant's zeros of and defined
            (["and    $0xffffff00,%eax"], {"rax": one}, "rax", [0] * 8),
            (["and    $0x10,%eax"], {"rax": one}, "rax",
             [0x10, 0, 0, 0, 0, 0, 0, 0]),
            (["or     $0xf,%eax"], {"rax": one}, "rax",
             [0xf0, 0, 0, 0, 0, 0, 0, 0]),
            (["xor    $0xff,%eax"], {"rax": one}, "rax", one),
            (["not    %eax"], {"rax": one}, "rax", one),
            (["xor    %edx,%eax"], rdx, "rax", second),
            (["xor    %eax,%eax"], {"rax": one}, "rax", [0] * 8),
            (["sub    %eax,%eax"], {"rax": one}, "rax", [0] * 8),
            (["mov    $0x0,%eax"], {"rax": one}, "rax", [0] * 8),
            # shifts move the bits as the value
            (["shl    $0x8,%eax"], {"rax": one}, "rax", second),
            (["shl    $0x18,%eax"], {"rax": second}, "rax", [0] * 8),
            (["shr    $0x4,%eax"], {"rax": one}, "rax",
             [0x0f, 0, 0, 0, 0, 0, 0, 0]),
            (["sar    $0x8,%eax"], {"rax": high}, "rax",
             [0, 0, 0x80, U, 0, 0, 0, 0]),
            (["shr    $0x8,%eax"], {"rax": high}, "rax",
             [0, 0, 0x80, 0, 0, 0, 0, 0]),
            # not followed: memory's bits, a count in a register, a
            # conversion, a call; another family's as it was
            (["and    -0x4(%rbp),%eax"], {"rax": one}, "rax", n),
            (["mov    -0x4(%rbp),%eax"], {"rax": one}, "rax", n),
            (["shl    %cl,%eax"], {"rax": one}, "rax", n),
            (["and    %edx,%eax"], rdx, "rax", n),
            # a product or quotient of one operand: rax and rdx undefined
            # wholly from any bit of rax, of rdx too for a quotient, and
            # of the operand; a memory operand's in the shadow alone
            (["imul   %ecx"], {"rax": one}, "rax", [U] * 4 + [0] * 4),
            (["imul   %ecx"], {"rax": one}, "rdx", [U] * 4 + [0] * 4),
            (["idiv   %ecx"], {"rcx": one}, "rax", [U] * 4 + [0] * 4),
            (["idiv   %ecx"], {"rdx": second}, "rax", [U] * 4 + [0] * 4),
            (["mul    %rcx"], {"rdx": second}, "rax", n),
            (["idivl  -0x8(%rbp)"], {"rax": one}, "rdx", [U] * 4 + [0] * 4),
            (["idivl  -0x8(%rbp)"], {"rbx": one}, "rax", n),
            (["idivw  -0x8(%rbp)"], {"rax": [0, 0, U, U, U, U, U, U],
                                     "rdx": [0] * 8}, "rax", n),
            (["idiv   %cx"], {"rcx": one, "rax": [0, 0, U, 0, 0, 0, 0, 0]},
             "rax", [U, U, U, 0, 0, 0, 0, 0]),
            (["cltd", "idiv   %ecx"], {"rax": high}, "rax", [U] * 4 + [0] * 4),
            (["cvtsi2sd %eax,%xmm0"], {"xmm0": [U] + [0] * 15}, "xmm0", n),
            # extensions and the spreads of rax's sign
            (["movzbl %al,%eax"], {"rax": [0x80] * 8}, "rax",
             [0x80, 0, 0, 0, 0, 0, 0, 0]),
            (["movsbl %al,%eax"], {"rax": [0x80] * 8}, "rax",
             [0x80, U, U, U, 0, 0, 0, 0]),
            (["movslq %eax,%rdx"], {"rax": top}, "rdx", top),
            (["movslq %eax,%rdx"], {"rax": high}, "rdx", high[:4] + [U] * 4),
            (["cltq"], {"rax": one}, "rax", one),
            (["cltq"], {"rax": high}, "rax", high[:4] + [U] * 4),
            (["cltd"], {"rax": high}, "rdx", [U] * 4 + [0] * 4),
            (["cltd"], {"rax": one, "rdx": [U] * 8}, "rdx", [0] * 8),
            (["cqto"], {"rax": [0] * 7 + [0x80]}, "rdx", [U] * 8),
            (["cwtl"], {"rax": [0, 0x80, U, U, U, U, U, U]}, "rax",
             [0, 0x80, U, U, 0, 0, 0, 0]),
            # imul naming its target
            (["imul   $0x55555556,%rdx,%rdx"], {"rdx": second}, "rdx",
             [0] + [U] * 7),
            (["imul   $0x3,%edx,%eax"], {"rax": one, "rdx": [0] * 8}, "rax",
             [0] * 8),
            (["imul   %edx,%eax"], rdx, "rax", [0, U, U, U, 0, 0, 0, 0]),
            # a condition's byte undefined where the flags it tests are
            (["cmp    $0x3,%eax", "sete   %al"], {"rax": second}, "rax",
             [U, U, 0, 0, 0, 0, 0, 0]),
            (["cmp    $0x3,%eax", "sete   %al"], {"rax": [0] * 4 + [U] * 4},
             "rax", [0] * 4 + [U] * 4),
            (["cmp    %edx,-0x4(%rbp)", "setg   %cl"], rdx, "rcx",
             [U, 0, 0, 0, 0, 0, 0, 0]),
            (["test   %eax,%eax", "mov    %edx,%eax", "setne  %dl"],
             {"rax": one}, "rdx", [U, 0, 0, 0, 0, 0, 0, 0]),
            (["add    $0x1,%eax", "setg   %dl"], {"rax": one}, "rdx",
             [U, 0, 0, 0, 0, 0, 0, 0]),
            (["add    $0x1,%eax", "cmp    $0x2,%ecx", "setg   %dl"],
             {"rax": one}, "rdx", [0] * 8),
            (["ucomisd %xmm1,%xmm0", "setp   %al"],
             {"xmm1": [1] + [0] * 15}, "rax", [U, 0, 0, 0, 0, 0, 0, 0]),
            # a scalar double's or float's lane all undefined from any bit
            (["addsd  %xmm1,%xmm0"], {"xmm1": [0, 1] + [0] * 14}, "xmm0",
             [U] * 8 + [0] * 8),
            (["mulss  %xmm1,%xmm0"], {"xmm1": [0, 0, 0, 0, 1] + [0] * 11},
             "xmm0", [0] * 16),
            (["divsd  0x10(%rip),%xmm0"], {"xmm0": [1] + [0] * 15}, "xmm0",
             [U] * 8 + [0] * 8),
            (["pxor   %xmm0,%xmm0"], {"xmm0": [U] * 16}, "xmm0", [0] * 16),
            (["call   0x401000 <f>"], {"rbx": one}, "rbx", n),
            (["add    $0x1,%eax", "mov    -0x4(%rbp),%edx"], rdx, "rax",
             [0] * 8)]
        for between, state, family, want in cases:
            with self.subTest(between=between, state=state):
                self.assertEqual(carry.through(between, state, family),
                                 want)

    def test_stored_bits(self):
        n = None
        shadow = bytes([0, 0, U, 0, 0, 0, 0, 0x0f])
        cases = [
            # the shadow alone, from where the register's bytes start
            ("eax", 4, shadow, None, [0, 0, U, 0]),
            ("rax", 8, shadow, None, [0, 0, U, 0, 0, 0, 0, 0x0f]),
            ("ah", 1, shadow, None, [0]),
            ("al", 1, bytes([U] + [0] * 7), None, [U]),
            # a load's carried with it: either's undefined bits are
            ("rax", 8, bytes(8), [0, 0, 0, 0, U, U, U, U],
             [0, 0, 0, 0, U, U, U, U]),
            ("eax", 4, shadow, [U, 0, 0, 0, 0, 0, 0, 0], [U, 0, U, 0]),
            ("ax", 2, bytes(8), [n, U, n, n, n, n, n, n], [0, U]),
            ("ah", 1, bytes(8), [n, U, n, n, n, n, n, n], [U]),
            # no shadow: the carried alone, or all defined as before
            ("eax", 4, None, [0, U, 0, 0, 0, 0, 0, 0], [0, U, 0, 0]),
            ("eax", 4, None, None, [0, 0, 0, 0]),
            ("xmm0", 4, bytes([0, 0, 0, U] + [0] * 12), None, [0, 0, 0, U]),
            # wider than the shadow read: past it not known, defined
            ("ymm0", 32, bytes(16), None, [0] * 32)]
        for name, size, shade, carried, want in cases:
            with self.subTest(name=name, carried=carried):
                self.assertEqual(carry.stored_bits(name, size, shade,
                                                   carried), bytes(want))


if __name__ == "__main__":
    unittest.main()
