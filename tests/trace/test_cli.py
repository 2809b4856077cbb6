"""The command's own rules before a run, without valgrind or gdb: its
numbers, the program and outputs it takes or refuses, the program's
standard input, and what it prints itself.  What needs a descriptor of
the process's own (a closed or full standard output) runs in a child;
the whole road is trace_cli.sh's."""
import argparse
import contextlib
import io
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import types
import unittest

sys.dont_write_bytecode = True  # leave no cache in trace/
TRACE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                     "trace")
sys.path.insert(0, TRACE)
from command import cli, outputs  # noqa: E402


def options(**given):
    base = dict(output=None, html=None, svg=None, input=None, source=None,
                error_exitcode=None, steps=1000, timeout=30, function=None)
    return types.SimpleNamespace(**dict(base, **given))


def parsed(*args):
    """The options, or the exit status and what argparse said."""
    err = io.StringIO()
    out = io.StringIO()
    try:
        with contextlib.redirect_stderr(err), contextlib.redirect_stdout(out):
            return cli.parser().parse_args(list(args))
    except SystemExit as e:
        return e.code, out.getvalue() + err.getvalue()


def child(code, **kwargs):
    """A Python child that imports the command and runs code, its standard
    output buffered as a user's is."""
    env = dict(os.environ)
    env.pop("PYTHONUNBUFFERED", None)
    return subprocess.run(
        [sys.executable, "-B", "-c",
         "import sys; sys.path.insert(0, %r); from command import cli\n%s"
         % (TRACE, code)], stderr=subprocess.PIPE, text=True, timeout=30,
        env=env, **kwargs)


class Numbers(unittest.TestCase):
    def test_whole_number(self):
        take = cli.whole_number(1, 1000, "a number of rows")
        for text, want in [("5", 5), ("0005", 5), ("1000", 1000)]:
            with self.subTest(text=text):
                self.assertEqual(take(text), want)
        # Superscript and Arabic-Indic digits are digits to Python, and
        # 5000 nines too many for int(): each one line, not a ValueError.
        for text in ["0", "1001", "-1", "", "x", "1.5", "\u00b2", "\u0661",
                     "9" * 5000]:
            with self.subTest(text=text[:10]):
                with self.assertRaises(argparse.ArgumentTypeError) as e:
                    take(text)
                self.assertLess(len(str(e.exception)), 100)

    def test_bounds(self):
        # As the manual gives them: the clock's longest wait, a billion
        # rows, an exit status a shell can tell from 0.
        cases = [("--timeout", "2147423", True), ("--timeout", "2147424", False),
                 ("--steps", "1000000000", True),
                 ("--steps", "1000000001", False),
                 ("--error-exitcode", "1", True),
                 ("--error-exitcode", "255", True),
                 ("--error-exitcode", "0", False),
                 ("--error-exitcode", "256", False)]
        for option, value, taken in cases:
            with self.subTest(option=option, value=value):
                got = parsed(option, value, "prog")
                if taken:
                    self.assertIsInstance(got, argparse.Namespace)
                else:
                    self.assertEqual(got[0], 2)
                    self.assertIn(option, got[1])

    def test_function(self):
        cases = [("sort", True), ("_x9", True), ("Stack::push", True),
                 ("A::~A", True), ("", False), ("a b", False), ("9x", False),
                 ("f()", False), ("a::", False), ("sort\n", False)]
        for name, taken in cases:
            with self.subTest(name=name):
                got = parsed("--function", name, "prog")
                if taken:
                    self.assertEqual(got.function, name)
                else:
                    self.assertEqual(got[0], 2)
                    self.assertIn("--function: takes the name of a function",
                                  got[1])

    def test_program_and_args(self):
        got = parsed("--steps", "5", "prog", "-o", "x")
        self.assertEqual((got.steps, got.program, got.args),
                         (5, "prog", ["-o", "x"]))
        self.assertEqual(parsed("prog").args, [])

    def test_version(self):
        status, said = parsed("--version")
        self.assertEqual(status, 0)
        self.assertRegex(said, r"^.+ [0-9]+(\.[0-9]+)+\n$")


class Told(unittest.TestCase):
    """What the command prints itself, to a standard output it cannot
    write: one line and exit 1."""

    def test_version_closed(self):
        done = child("cli.parser().parse_args(['--version'])",
                     preexec_fn=lambda: os.close(1))
        self.assertEqual(done.returncode, 1)
        self.assertRegex(done.stderr, r"^.+: standard output: .*\n$")

    def test_help_full(self):
        with open("/dev/full", "w") as full:
            done = child("cli.parser().parse_args(['--help'])", stdout=full)
        self.assertEqual(done.returncode, 1)
        self.assertRegex(done.stderr, r"^.+: standard output: .*\n$")

    def test_trace_to_full(self):
        # One line, and nothing left in the buffer to fail again at exit.
        code = ("try:\n    cli.write('x' * 100, None)\n"
                "except cli.Failure as e:\n    sys.stderr.write(str(e))\n"
                "else:\n    sys.stderr.write('written')\n")
        with open("/dev/full", "w") as full:
            done = child(code, stdout=full)
        self.assertEqual((done.returncode, done.stderr),
                         (0, "standard output: No space left on device"))

    def test_stdout_checked(self):
        code = ("from command import outputs\ntry:\n    outputs.check_stdout()\n"
                "except outputs.Failure as e:\n    sys.stderr.write(str(e))\n")
        done = child(code, preexec_fn=lambda: os.close(1))
        self.assertEqual(done.stderr, "standard output: closed")
        with open(os.devnull) as reading:
            done = child(code, stdout=reading)
        self.assertEqual(done.stderr, "standard output: not open for writing")


class Scratch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="test_cli.")
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, name, text=None, mode=0o644):
        path = os.path.join(self.dir, name)
        if text is not None:
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, mode)
        return path

    def fifo(self, name):
        path = self.path(name)
        os.mkfifo(path)
        return path

    def patch(self, owner, name, value):
        old = getattr(owner, name)
        setattr(owner, name, value)
        self.addCleanup(setattr, owner, name, old)

    def refused(self, function, *args):
        with self.assertRaises((cli.Failure, outputs.Failure)) as e:
            function(*args)
        return str(e.exception)


class Program(Scratch):
    def test_program(self):
        elf = self.path("prog")
        shutil.copy(sys.executable, elf)
        self.assertFalse(cli.check_program(elf))
        self.assertTrue(cli.check_program(self.path("p.c", "int x;\n")))
        os.chmod(elf, 0o644)
        cases = [(elf, "is not executable"),
                 (self.path("none"), "none: no such file"),
                 (self.dir, "is a directory, not a program"),
                 (self.path("p.h", "int f(void);\n"), "is a header: give "
                  "the source file with main"),
                 (self.path("notes", "hello\n"), "is not a program (not an "
                  "ELF file) nor a C or C++ source file")]
        for path, want in cases:
            with self.subTest(path=os.path.basename(path)):
                self.assertIn(want, self.refused(cli.check_program, path))

    def test_fifo_not_opened(self):
        # Opened, it would wait for a writer: one comes at once here, so
        # that a check that opens it fails rather than hangs.
        path = self.fifo("fifo")
        writer = threading.Thread(target=lambda: open(path, "wb").close())
        writer.start()
        try:
            self.assertIn("is not a program (not a file)",
                          self.refused(cli.check_program, path))
        finally:  # a reader for the writer, however late it comes
            while writer.is_alive():
                os.close(os.open(path, os.O_RDONLY | os.O_NONBLOCK))
                writer.join(0.05)


class Outputs(Scratch):
    def test_files(self):
        there = self.path("there", "kept\n")
        outputs.check_file(there)
        outputs.check_file(self.path("new"))
        self.assertEqual(os.listdir(self.dir), ["there"])
        with open(there) as f:
            self.assertEqual(f.read(), "kept\n")
        cases = [(self.dir, "Is a directory"),
                 (self.path("none/trace.md"), "No such file or directory")]
        for path, want in cases:
            with self.subTest(path=path):
                self.assertEqual(self.refused(outputs.check_file, path),
                                 "%s: %s" % (path, want))

    def test_fifo(self):
        # With no reader, refused; with one, held open until the trace is
        # written, so that the reader never sees an end before it.
        path = self.fifo("fifo")
        self.assertEqual(self.refused(outputs.check_file, path),
                         "%s: a FIFO that nothing reads" % path)
        reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, reader)
        outputs.check_file(path)
        self.assertIn(path, outputs.HELD)
        with self.assertRaises(BlockingIOError):  # no end: a writer holds it
            os.read(reader, 10)
        cli.write("# trace\n", path)
        self.assertEqual(os.read(reader, 100), b"# trace\n")
        self.assertNotIn(path, outputs.HELD)

    def test_directories(self):
        outputs.check_directory(self.path("a/b/c"))
        self.assertEqual(os.listdir(self.dir), [])
        there = self.path("file", "x")
        for path in (there, os.path.join(there, "pictures")):
            with self.subTest(path=path):
                self.assertIn("Not a directory",
                              self.refused(outputs.check_directory, path))

    def test_before_the_run(self):
        # Refused before a tool is looked for, let alone started.
        started = []
        self.patch(cli, "find_tools", lambda: started.append(1))
        c = self.path("p.c", "int main(void) { return 0; }\n")
        for given in [dict(output=self.dir), dict(html=self.dir),
                      dict(svg=self.path("f", "x")),
                      dict(output=self.path("none/x.md"))]:
            with self.subTest(given=given):
                self.refused(cli.record, c, [], options(**given), 0)
        self.assertEqual(started, [])
        self.assertIn("--source is for a program", self.refused(
            cli.record, c, [], options(source=self.dir), 0))

    def test_tmpdir(self):
        # Refused before a tool is looked for.
        self.patch(cli, "find_tools", lambda: self.fail("tools looked for"))
        c = self.path("p.c", "int main(void) { return 0; }\n")
        ro = self.path("ro")
        os.mkdir(ro, 0o555)
        cases = [(self.path("none"), "no such directory"),
                 (self.path("p.c"), "no such directory")]
        if not os.access(ro, os.W_OK):  # as root, any directory is
            cases.append((ro, "not writable"))
        for where, why in cases:
            with self.subTest(where=where):
                self.patch(os, "environ", dict(os.environ, TMPDIR=where))
                self.assertEqual(
                    self.refused(cli.record, c, [], options(), 0),
                    "TMPDIR %s cannot be used: %s" % (where, why))


class Input(Scratch):
    def test_own_input(self):
        given = self.path("in.txt", "42\n")
        saved = os.dup(0)
        fd = None
        try:
            with open(given) as f:
                os.dup2(f.fileno(), 0)
            fd = cli.open_input("-")
            self.assertEqual(os.read(fd, 10), b"42\n")
        finally:
            os.dup2(saved, 0)
            os.close(saved)
            if fd is not None:
                os.close(fd)

    def test_files(self):
        for name, want in [(None, b""), (self.path("in", "7\n"), b"7\n")]:
            fd = cli.open_input(name)
            self.addCleanup(os.close, fd)
            self.assertEqual(os.read(fd, 10), want)
        self.assertEqual(self.refused(cli.open_input, self.dir),
                         "%s: Is a directory" % self.dir)
        self.assertIn("No such file",
                      self.refused(cli.open_input, self.path("none")))

    def test_fifo_without_writer(self):
        # Opened at once, then read as a file is: waiting for its writer.
        path = self.fifo("fifo")
        rescued = []

        def rescue():  # a writer after a while, should the open wait
            time.sleep(3)
            rescued.append(1)
            with contextlib.suppress(OSError):
                os.close(os.open(path, os.O_WRONLY | os.O_NONBLOCK))
        threading.Thread(target=rescue, daemon=True).start()
        fd = cli.open_input(path)
        self.addCleanup(os.close, fd)
        self.assertEqual(rescued, [])
        self.assertTrue(os.get_blocking(fd))



if __name__ == "__main__":
    unittest.main()
