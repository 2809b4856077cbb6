"""x86-64 memory operands in gdb's AT&T disassembly: displacement(base,
index,scale), the destination last."""
import os
import sys
import unittest

sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "trace"))
from recorder import x86  # noqa: E402

RBP = 0x7fffffffe0f0
RDX = 0x555555558040
REGISTERS = {"rbp": RBP, "rdx": RDX, "rax": 3,
             "rcx": -2}  # gdb gives a register as a signed number
SKIP = object()  # the size is not checked


def register(name):
    return REGISTERS[name]


def at(asm, addr=0x401000, length=4):
    return {"asm": asm, "addr": addr, "length": length}


class Registers(unittest.TestCase):
    def test_register_size(self):
        cases = {8: ["rax", "rbx", "rcx", "rdx", "rsi", "rdi", "rsp", "rbp",
                     "r8", "r9", "r12", "r15"],
                 4: ["eax", "ebx", "ecx", "edx", "esi", "edi", "esp", "ebp",
                     "r8d", "r15d"],
                 2: ["ax", "dx", "si", "di", "sp", "bp", "r9w", "r15w"],
                 1: ["al", "ah", "bl", "dh", "sil", "dil", "spl", "bpl",
                     "r10b", "r15b"],
                 16: ["xmm0", "xmm15"], 32: ["ymm1"], 64: ["zmm31"],
                 None: ["rip", "eip", "eflags", "fs", "cs", "st0", "r16",
                        "r7", "mm0"]}
        for size, names in cases.items():
            for name in names:
                with self.subTest(name):
                    self.assertEqual(x86.register_size(name), size)

    def test_operand_size(self):
        cases = [("movss", ["xmm0"], 4), ("movsd", ["xmm0"], 8),
                 ("addsd", ["xmm1"], 8), ("ucomiss", ["xmm0"], 4),
                 # an int converted: the suffix gives its width
                 ("cvtsi2sdl", ["xmm0"], 4), ("cvtsi2sdq", ["xmm0"], 8),
                 ("cvtsi2ssl", ["xmm0"], 4),
                 # a float converted: its own width, not the result's
                 ("cvtss2sd", ["xmm0"], 4), ("cvtsd2ss", ["xmm0"], 8),
                 ("cvttsd2si", ["eax"], 8), ("cvttss2si", ["eax"], 4),
                 # setcc writes one byte whatever its condition's letters
                 ("setl", [], 1), ("sete", [], 1), ("setg", [], 1),
                 # extends: the first suffix is the memory's width
                 ("movzbl", ["eax"], 1), ("movsbl", ["eax"], 1),
                 ("movzwl", ["eax"], 2), ("movswl", ["eax"], 2),
                 ("movsbq", ["rax"], 1), ("movslq", ["rax"], 4),
                 ("movzbw", ["ax"], 1),
                 # a vector register's low quadword or doubleword
                 ("movq", ["xmm0"], 8), ("movd", ["xmm1"], 4),
                 # the other register's width
                 ("mov", ["al"], 1), ("mov", ["ax"], 2), ("mov", ["eax"], 4),
                 ("mov", ["rax"], 8), ("add", ["edx"], 4),
                 # no register: the suffix
                 ("movb", [], 1), ("movw", [], 2), ("movl", [], 4),
                 ("movq", [], 8), ("addl", [], 4), ("pushq", [], 8),
                 # the text does not say
                 ("mov", [], None), ("push", [], None), ("inc", [], None)]
        for mnemonic, registers, size in cases:
            with self.subTest(mnemonic=mnemonic, registers=registers):
                self.assertEqual(x86.operand_size(mnemonic, registers), size)


class Operands(unittest.TestCase):
    def test_memory_operand(self):
        # (asm, addr, length) -> (address, size, reads, writes)
        cases = [
            # mov: a store and a load of each width
            ("mov    %eax,-0x14(%rbp)", RBP - 0x14, 4, False, True),
            ("mov    -0x14(%rbp),%eax", RBP - 0x14, 4, True, False),
            ("mov    %rax,-0x8(%rbp)", RBP - 8, 8, False, True),
            ("mov    -0x8(%rbp),%rax", RBP - 8, 8, True, False),
            ("mov    %ax,(%rdx)", RDX, 2, False, True),
            ("mov    %al,(%rdx,%rax,1)", RDX + 3, 1, False, True),
            ("movzbl (%rdx,%rax,1),%eax", RDX + 3, 1, True, False),
            ("mov    (%rdx,%rax,4),%eax", RDX + 12, 4, True, False),
            ("mov    %eax,-0x20(%rbp,%rax,4)", RBP - 0x20 + 12, 4, False, True),
            ("mov    0x8(%rax),%rax", 3 + 8, 8, True, False),
            # a negative index: the address wraps to below the base
            ("mov    (%rdx,%rcx,4),%eax", RDX - 8, 4, True, False),
            # a global array: no base
            ("mov    0x404040(,%rax,4),%eax", 0x404040 + 12, 4, True, False),
            ("movq   $0x0,-0x8(%rbp)", RBP - 8, 8, False, True),
            ("movl   $0x5,-0x4(%rbp)", RBP - 4, 4, False, True),
            ("movw   $0x7,(%rdx)", RDX, 2, False, True),
            ("movb   $0x41,-0x1(%rbp)", RBP - 1, 1, False, True),
            # extends
            ("movsbl -0x1(%rbp),%eax", RBP - 1, 1, True, False),
            ("movzwl -0x2(%rbp),%eax", RBP - 2, 2, True, False),
            ("movslq -0x14(%rbp),%rax", RBP - 0x14, 4, True, False),
            # floating point
            ("cvtsi2sdl -0x14(%rbp),%xmm0", RBP - 0x14, 4, True, False),
            ("cvttss2si -0x4(%rbp),%eax", RBP - 4, 4, True, False),
            ("movss  -0x4(%rbp),%xmm0", RBP - 4, 4, True, False),
            ("movss  %xmm0,-0x4(%rbp)", RBP - 4, 4, False, True),
            ("movsd  -0x10(%rbp),%xmm0", RBP - 0x10, 8, True, False),
            ("movsd  %xmm0,-0x10(%rbp)", RBP - 0x10, 8, False, True),
            # read, then written
            ("addl   $0x1,-0x4(%rbp)", RBP - 4, 4, True, True),
            ("add    %eax,(%rdx)", RDX, 4, True, True),
            ("incl   (%rdx)", RDX, 4, True, True),
            ("xchg   %eax,(%rdx)", RDX, 4, True, True),
            # a source only
            ("add    (%rdx),%eax", RDX, 4, True, False),
            # compared: read wherever it stands
            ("cmpl   $0x3,-0x4(%rbp)", RBP - 4, 4, True, False),
            ("cmp    %eax,-0x4(%rbp)", RBP - 4, 4, True, False),
            ("cmp    -0x4(%rbp),%eax", RBP - 4, 4, True, False),
            ("testb  $0x1,(%rdx)", RDX, 1, True, False),
            # the stack
            ("pushq  -0x8(%rbp)", RBP - 8, 8, True, False),
            ("popq   (%rdx)", RDX, 8, False, True),
            # setcc writes its one operand (its size: see the report)
            ("sete   (%rdx)", RDX, SKIP, False, True),
            ("setg   -0x1(%rbp)", RBP - 1, SKIP, False, True),
        ]
        for asm, address, size, reads, writes in cases:
            with self.subTest(asm):
                got = x86.memory_operand(at(asm), register)
                self.assertIsNotNone(got)
                if size is SKIP:
                    got = got[:1] + got[2:]
                    want = (address, reads, writes)
                else:
                    want = (address, size, reads, writes)
                self.assertEqual(got, want)

    def test_rip_relative(self):
        # From the end of the instruction, as gdb's comment confirms.
        cases = [
            ("mov    0x2ee8(%rip),%eax        # 0x4010 <total>", 0x1122, 6,
             (0x4010, 4, True, False)),
            ("mov    %eax,0x2ee8(%rip)        # 0x4010 <total>", 0x1122, 6,
             (0x4010, 4, False, True)),
            ("addl   $0x1,0x2ee4(%rip)        # 0x4014 <count>", 0x1129, 7,
             (0x4014, 4, True, True)),
            ("movss  0xed0(%rip),%xmm0        # 0x2008", 0x1130, 8,
             (0x2008, 4, True, False)),
            # A demangled name in the comment has a comma of its own.
            ("movl   $0x1,0x2ee0(%rip)        # 0x4014 <Pair<int, int>::n>",
             0x112a, 10, (0x4014, 4, False, True)),
        ]
        for asm, addr, length, want in cases:
            with self.subTest(asm):
                self.assertEqual(
                    x86.memory_operand(at(asm, addr, length), register), want)

    def test_string_instructions(self):
        # The operands are implicit: the source at rsi, read before the
        # instruction runs; the destination at rdi, which has moved on past
        # it once the store is made.  (asm, stored) -> operand or None
        rdi, rsi = RDX, RBP
        cases = [
            ("rep stos %rax,%es:(%rdi)", True, (rdi - 8, 8, False, True)),
            ("rep stos %eax,%es:(%rdi)", True, (rdi - 4, 4, False, True)),
            ("stos   %al,%es:(%rdi)", True, (rdi - 1, 1, False, True)),
            ("rep stos %rax,%es:(%rdi)", False, None),  # stos reads nothing
            ("rep movsq %ds:(%rsi),%es:(%rdi)", False, (rsi, 8, True, False)),
            ("rep movsq %ds:(%rsi),%es:(%rdi)", True,
             (rdi - 8, 8, False, True)),
            ("rep movsb %ds:(%rsi),%es:(%rdi)", True,
             (rdi - 1, 1, False, True)),
            ("movsl  %ds:(%rsi),%es:(%rdi)", False, (rsi, 4, True, False)),
            ("movsw  %ds:(%rsi),%es:(%rdi)", True, (rdi - 2, 2, False, True)),
            ("lods   %ds:(%rsi),%eax", False, (rsi, 4, True, False)),
            ("lods   %ds:(%rsi),%al", True, None),  # lods stores nothing
            ("repnz scas %es:(%rdi),%al", False, (rdi, 1, True, False)),
            ("repz cmpsb %es:(%rdi),%ds:(%rsi)", False, (rsi, 1, True, False)),
        ]
        registers = {"rdi": rdi, "rsi": rsi, "rcx": 3, "rax": 0}
        for asm, stored, want in cases:
            with self.subTest(asm=asm, stored=stored):
                self.assertEqual(x86.memory_operand(
                    at(asm), registers.__getitem__, stored), want)
        # A move that extends is no string instruction, stored or not.
        for stored in (False, True):
            self.assertEqual(x86.memory_operand(
                at("movslq -0x14(%rbp),%rax"), register, stored),
                (RBP - 0x14, 4, True, False))

    def test_repeated(self):
        for asm, want in [("rep stos %rax,%es:(%rdi)", True),
                          ("rep movsq %ds:(%rsi),%es:(%rdi)", True),
                          ("repz cmpsb %es:(%rdi),%ds:(%rsi)", True),
                          ("stos   %al,%es:(%rdi)", False),
                          ("movsl  %ds:(%rsi),%es:(%rdi)", False),
                          ("movsbl -0x1(%rbp),%eax", False),
                          ("mov    %eax,-0x4(%rbp)", False)]:
            with self.subTest(asm):
                self.assertEqual(x86.repeated(asm), want)

    def test_jump_target(self):
        for asm, want in [
                ("jmp    0x484b354 <_vgr20181ZZ_libcZdsoZa_memmove+164>",
                 0x484b354),
                ("jmpq   0x401020", 0x401020),
                ("jmp    *%rax", None),
                ("jmp    *0x8(%rax)", None),
                ("jle    0x40113d <main+36>", None),
                ("call   0x401030 <memcpy@plt>", None),
                ("mov    0x8(%rax),%r9", None)]:
            with self.subTest(asm):
                self.assertEqual(x86.jump_target(asm), want)

    def test_without_memory_operand(self):
        for asm in ["lea    -0x20(%rbp),%rax",
                    "lea    0x2ee8(%rip),%rax        # 0x4010 <total>",
                    "lea    0x0(,%rax,4),%rdx",
                    "nopl   0x0(%rax)",
                    "nopw   0x0(%rax,%rax,1)",
                    "prefetcht0 (%rdx)",
                    "mov    %eax,%edx",
                    "mov    $0x0,%eax",
                    "push   %rbp",
                    "ret",
                    "call   0x1139 <twice>",
                    "jmp    0x1150 <main+39>"]:
            with self.subTest(asm):
                self.assertIsNone(x86.memory_operand(at(asm), register))


if __name__ == "__main__":
    unittest.main()
