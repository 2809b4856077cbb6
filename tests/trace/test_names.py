"""The names of frames and locals: numbered frames of a recursion, locals
named by their frame where another frame or a global has the name."""
import os
import sys
import unittest

sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "trace"))
from recorder.names import Naming  # noqa: E402


class Thing:
    """A function, call, symbol or program: hashed by identity, as theirs
    are."""

    def __init__(self, **fields):
        self.__dict__.update(fields)


def function(name, *locals_):
    return Thing(name=name, cols=[
        {"sym": Thing(name=n)} for n in locals_])


def program(*globals_):
    return Thing(globals=[Thing(name=n)
                                    for n in globals_])


def calls(*functions):
    return [Thing(function=f) for f in functions]


MAIN = function("main", "total", "data")
FACT = function("fact", "n")
FILL = function("fill", "data", "i")
# A local declared twice, in two blocks of one frame.
LOOPS = function("loops", "i", "i")


class Names(unittest.TestCase):
    def test_labels(self):
        cases = [
            ((MAIN,), ["main"]),
            ((MAIN, FACT), ["main", "fact"]),
            # Numbered from the outermost, whatever the depth.
            ((MAIN, FACT, FACT, FACT), ["main", "fact#1", "fact#2", "fact#3"]),
            ((MAIN, FACT, FILL, FACT), ["main", "fact#1", "fill", "fact#2"]),
        ]
        for functions, want in cases:
            stack = calls(*functions)
            naming = Naming(program(), stack)
            with self.subTest(functions=[f.name for f in functions]):
                self.assertEqual([naming.label(c) for c in stack], want)

    def test_a_call_gone_from_the_stack_is_its_function(self):
        stack = calls(MAIN, FACT, FACT)
        naming = Naming(program(), stack[:2])
        self.assertEqual(naming.label(stack[2]), "fact")

    def test_locals(self):
        # (globals, stack, which call, local, its name)
        cases = [
            ((), (MAIN,), 0, "total", "total"),
            # Another function's local of the name: both by their frames.
            ((), (MAIN, FILL), 0, "data", "main::data"),
            ((), (MAIN, FILL), 1, "data", "fill::data"),
            ((), (MAIN, FILL), 1, "i", "i"),
            # Every local of a numbered frame, shared or not.
            ((), (MAIN, FACT, FACT), 2, "n", "fact#2::n"),
            ((), (MAIN, FACT, FACT), 0, "total", "total"),
            # A global of the name hides no local: the global is "::".
            (("total",), (MAIN,), 0, "total", "total"),
            # One frame's two blocks are one place.
            ((), (MAIN, LOOPS), 1, "i", "i"),
        ]
        for globals_, functions, which, local, want in cases:
            stack = calls(*functions)
            naming = Naming(program(*globals_), stack)
            with self.subTest(stack=[f.name for f in functions], local=local):
                self.assertEqual(naming.qualified(stack[which], local), want)

    def test_globals(self):
        cases = [
            (("limits",), (MAIN, FILL), "limits", "limits"),
            (("data",), (MAIN,), "data", "::data"),
            (("n",), (MAIN, FACT, FACT), "n", "::n"),
        ]
        for globals_, functions, name, want in cases:
            naming = Naming(program(*globals_), calls(*functions))
            with self.subTest(name=name, want=want):
                self.assertEqual(naming.global_name(name), want)


if __name__ == "__main__":
    unittest.main()
