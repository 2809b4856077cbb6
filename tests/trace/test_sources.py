"""Where the source file of a program is found: the directory given with
--source first, then where the debug information says, or the tree of
the CMake build that holds the program; never a file of the same name in
the directory the tracer runs in."""
import os
import shutil
import sys
import tempfile
import types
import unittest

sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "trace"))
from command import sources  # noqa: E402
import source_lines  # noqa: E402


def touch(path, text=""):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


class Find(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.top)
        self.tree = os.path.join(self.top, "tree")
        # A build in the tree, the cache naming where its sources are.
        touch(os.path.join(self.tree, "b", "CMakeCache.txt"),
              "X:STRING=1\nCMAKE_HOME_DIRECTORY:INTERNAL=%s\n" % self.tree)
        touch(os.path.join(self.tree, "b", "prog"))
        touch(os.path.join(self.tree, "src", "m.c"))
        touch(os.path.join(self.top, "given", "m.c"))
        touch(os.path.join(self.top, "m.c"))  # where the tracer runs
        self.program = os.path.join(self.tree, "b", "prog")
        # Run where a file of the same name lies, put back before the
        # directory goes.
        self.addCleanup(os.chdir, os.getcwd())
        os.chdir(self.top)

    def find(self, filename, compdir=None, given=None):
        options = types.SimpleNamespace(source=given)
        return sources.find_source(
            self.program, {"filename": filename, "compdir": compdir},
            options)

    def test_where_it_is_found(self):
        given = os.path.join(self.top, "given")
        cases = [
            ("--source, before the debug information", "src/m.c",
             self.tree, given, os.path.join(given, "m.c")),
            ("the compilation directory", "src/m.c", self.tree, None,
             os.path.join(self.tree, "src", "m.c")),
            ("an absolute name", os.path.join(self.tree, "src", "m.c"),
             None, None, os.path.join(self.tree, "src", "m.c")),
            ("no compilation directory: the CMake tree", "src/m.c", None,
             None, os.path.join(self.tree, "src", "m.c")),
        ]
        for name, filename, compdir, given_dir, want in cases:
            with self.subTest(name):
                self.assertEqual(self.find(filename, compdir, given_dir),
                                 want)

    def test_not_found(self):
        # m.c is in the directory the tracer runs in, which is no reason.
        with self.assertRaisesRegex(sources.Failure,
                                    "cannot find m.c.*--source DIR"):
            self.find("m.c", "relative/dir")

    def test_changed_since_the_build(self):
        source = os.path.join(self.tree, "src", "m.c")
        os.utime(self.program, (1000, 1000))
        run = {"source": {"filename": "src/m.c", "compdir": self.tree}}
        options = types.SimpleNamespace(source=None)
        os.utime(source, (900, 900))
        self.assertEqual(sources.program_source(self.program, run, options),
                         (source, False))
        os.utime(source, (2000, 2000))
        stderr, sys.stderr = sys.stderr, open(os.devnull, "w")
        try:
            self.assertEqual(
                sources.program_source(self.program, run, options),
                (source, True))
        finally:
            sys.stderr.close()
            sys.stderr = stderr


class Lines(unittest.TestCase):
    def test_as_the_compiler_counts_them(self):
        # A line feed ends a line; a form feed, a vertical tab, a file
        # separator or a Unicode line separator does not.
        cases = [("a\nb\n", ["a", "b"]), ("a\nb", ["a", "b"]),
                 ("a\r\nb\r\n", ["a", "b"]), ("\n\n", ["", ""]),
                 ("a\fb\nc\n", ["a\fb", "c"]),
                 ("a\u2028b\nc\n", ["a\u2028b", "c"]),
                 ("a\x0bb\x1cc\x85d\nc\n", ["a\x0bb\x1cc\x85d", "c"]),
                 ("a\rb\n", ["a\rb"]), ("", [])]
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "p.c")
            for text, want in cases:
                with self.subTest(text=text):
                    with open(path, "w", encoding="utf-8", newline="") as f:
                        f.write(text)
                    self.assertEqual(source_lines.lines(path), want)
