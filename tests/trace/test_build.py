"""A source file's language, compiler and command line, and its build with
stand-in compilers: shell scripts that show what they were given."""
import os
import shlex
import shutil
import signal
import stat
import sys
import tempfile
import threading
import time
import unittest

sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "trace"))
from command import build  # noqa: E402


class Languages(unittest.TestCase):
    def test_language(self):
        cases = [("list.c", "C"), ("dir/list.c", "C"),
                 ("a.cc", "C++"), ("a.cpp", "C++"), ("a.cxx", "C++"),
                 ("a.C", "C++"), ("a.c++", "C++"), ("my prog.cpp", "C++"),
                 ("a.h", None), ("a.hpp", None), ("a.txt", None),
                 ("list", None), ("list.c.txt", None), ("src.c/list", None),
                 (".c", None),  # a hidden file with no suffix
                 ("a.CC", None), ("a.cp", None)]
        for path, want in cases:
            with self.subTest(path=path):
                self.assertEqual(build.language(path), want)

    def test_header(self):
        for path in ("a.h", "a.hh", "a.hpp", "a.hxx", "a.H", "a.h++"):
            with self.subTest(path=path):
                self.assertTrue(build.is_header(path))
        for path in ("a.c", "a.cpp", "a.html", "header"):
            with self.subTest(path=path):
                self.assertFalse(build.is_header(path))


class Compilers(unittest.TestCase):
    def test_compiler(self):
        cases = [("C", {}, ["cc"]),
                 ("C++", {}, ["c++"]),
                 ("C", {"CXX": "clang++"}, ["cc"]),
                 ("C++", {"CC": "clang"}, ["c++"]),
                 ("C", {"CC": "clang"}, ["clang"]),
                 ("C++", {"CXX": "g++-12"}, ["g++-12"]),
                 ("C", {"CC": ""}, ["cc"]),
                 ("C", {"CC": "  "}, ["cc"]),
                 ("C", {"CC": "ccache gcc"}, ["ccache", "gcc"]),
                 ("C", {"CC": " gcc  -m32 "}, ["gcc", "-m32"]),
                 ("C", {"CC": "'/opt/my cc/bin/gcc' -m32"},
                  ["/opt/my cc/bin/gcc", "-m32"]),
                 ("C", {"CC": "$HOME/gcc"}, ["$HOME/gcc"]),  # not expanded
                 ("C", {"CC": "gcc # old"}, ["gcc", "#", "old"])]
        for lang, environ, want in cases:
            with self.subTest(lang=lang, environ=environ):
                self.assertEqual(build.compiler(lang, environ), want)

    def test_unsplittable(self):
        with self.assertRaisesRegex(
                build.Failure, r"^\$CXX cannot be split into words "
                               r"\(no closing quotation\): 'g\+\+$"):
            build.compiler("C++", {"CXX": "'g++"})

    def test_command(self):
        cases = [("list.c", "C", ["cc"], "/w/list",
                  ["cc", "-g", "-O0", "-Wall", "-std=gnu17", "-o", "/w/list",
                   "list.c", "-lm"]),
                 ("src/v.cpp", "C++", ["ccache", "g++"], "/w/v",
                  ["ccache", "g++", "-g", "-O0", "-Wall", "-std=gnu++17",
                   "-o", "/w/v", "src/v.cpp"]),
                 ("-x.c", "C", ["cc"], "/w/-x",
                  ["cc", "-g", "-O0", "-Wall", "-std=gnu17", "-o", "/w/-x",
                   "./-x.c", "-lm"])]
        for path, lang, words, program, want in cases:
            with self.subTest(path=path):
                self.assertEqual(build.command(path, lang, words, program),
                                 want)

    def test_ended(self):
        cases = [(1, "cc exited with status 1"),
                 (4, "cc exited with status 4"),
                 (-signal.SIGSEGV, "cc was killed by SIGSEGV"),
                 (-signal.SIGKILL, "cc was killed by SIGKILL"),
                 (-40, "cc was killed by signal 40")]
        for status, want in cases:
            with self.subTest(status=status):
                self.assertEqual(build.ended("cc", status), want)


# A stand-in compiler: writes its arguments, one a line, and $TMPDIR where
# the test says, "on stdout" to its standard output, then runs the rest.
STAND_IN = """#!/bin/sh
printf '%%s\\n' "$@" >'%(dir)s/args'
printf '%%s\\n' "$TMPDIR" >'%(dir)s/tmpdir'
echo on stdout
%(then)s
"""


class Builds(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.work = os.path.join(self.dir, "work")

    def stand_in(self, then):
        path = os.path.join(self.dir, "my cc")
        with open(path, "w") as f:
            f.write(STAND_IN % {"dir": self.dir, "then": then})
        os.chmod(path, 0o755)
        return path

    def build(self, source, environ, deadline=None):
        """build.build with its standard output and error caught: the
        result or the failure, and what each descriptor got."""
        with tempfile.TemporaryFile() as out, \
                tempfile.TemporaryFile() as err:
            saved = [os.dup(1), os.dup(2)]
            os.dup2(out.fileno(), 1)
            os.dup2(err.fileno(), 2)
            try:
                result = build.build(source, self.work, environ, deadline)
            except build.Failure as failure:
                result = failure
            finally:
                for fd, old in zip((1, 2), saved):
                    os.dup2(old, fd)
                    os.close(old)
            said = []
            for f in (out, err):
                f.seek(0)
                said.append(f.read().decode())
        return result, said[0], said[1]

    def read(self, name):
        with open(os.path.join(self.dir, name)) as f:
            return f.read().splitlines()

    def test_built(self):
        cc = self.stand_in('while [ $# -gt 0 ]; do\n'
                           '    [ "$1" = -o ] && touch "$2"\n'
                           '    shift\n'
                           'done')
        result, out, err = self.build(
            "my list.c", {"CC": "'%s' -m64" % cc, "PATH": os.defpath})
        program = os.path.join(self.work, "my list")
        self.assertEqual(result, program)
        self.assertEqual(self.read("args"),
                         ["-m64", "-g", "-O0", "-Wall", "-std=gnu17", "-o",
                          program, "my list.c", "-lm"])
        # Its temporary files in the directory the tracer removes.
        self.assertEqual(self.read("tmpdir"), [self.work])
        self.assertEqual(stat.S_IMODE(os.stat(self.work).st_mode), 0o700)
        # Its output kept off the trace's.
        self.assertTrue(os.path.exists(program))
        self.assertEqual((out, err), ("", "on stdout\n"))

    def test_failed(self):
        cases = [("exit 3", "x.cpp does not build: '%s' exited with "
                            "status 3"),
                 ("kill -TERM $$", "x.cpp does not build: '%s' was killed "
                                   "by SIGTERM")]
        for then, want in cases:
            with self.subTest(then=then):
                cc = self.stand_in("echo 'x.cpp:1:1: error: oops' >&2\n" +
                                   then)
                shutil.rmtree(self.work, True)
                result, out, err = self.build("x.cpp",
                                              {"CXX": shlex.quote(cc)})
                self.assertIsInstance(result, build.Failure)
                self.assertEqual(str(result), want % cc)
                # The compiler's own words, as it wrote them.
                self.assertEqual((out, err),
                                 ("", "on stdout\nx.cpp:1:1: error: oops\n"))

    def test_no_compiler(self):
        empty = os.path.join(self.dir, "empty")
        os.mkdir(empty)
        cases = [("a.c", {"PATH": empty},
                  "cannot build a.c: cc, the C compiler, is not installed "
                  "(or set $CC to one)"),
                 ("a.cpp", {"PATH": empty, "CC": "gcc"},
                  "cannot build a.cpp: c++, the C++ compiler, is not "
                  "installed (or set $CXX to one)"),
                 ("a.cpp", {"CXX": "/no/such/g++ -O2"},
                  "cannot build a.cpp: /no/such/g++, the C++ compiler that "
                  "$CXX names, is not installed"),
                 ("a.c", {"CC": "ccache gcc", "PATH": empty},
                  "cannot build a.c: ccache, the C compiler that $CC names, "
                  "is not installed")]
        for path, environ, want in cases:
            with self.subTest(path=path, environ=environ):
                result, out, err = self.build(path, environ)
                self.assertEqual(str(result), want)
                self.assertFalse(os.path.exists(self.work))

    def test_interrupted(self):
        """Interrupted, the build stops the compiler, which has the time
        to clean up, and goes on being interrupted."""
        cc = self.stand_in("sleep 30 &\n"
                           "trap 'kill $!; echo stopped >\"%s/end\"; "
                           "exit 1' TERM\n"
                           "touch '%s/began'\n"
                           "wait" % (self.dir, self.dir))
        began = os.path.join(self.dir, "began")

        def interrupt():
            while not os.path.exists(began):
                threading.Event().wait(0.05)
            os.kill(os.getpid(), signal.SIGUSR1)

        def raised(signum, frame):
            raise KeyboardInterrupt
        old = signal.signal(signal.SIGUSR1, raised)
        self.addCleanup(signal.signal, signal.SIGUSR1, old)
        threading.Thread(target=interrupt, daemon=True).start()
        with self.assertRaises(KeyboardInterrupt):
            self.build("a.c", {"CC": shlex.quote(cc)})
        self.assertEqual(self.read("end"), ["stopped"])


    def test_timeout(self):
        """Past the deadline the compiler is stopped as when the tracer
        is, its passes with it, and the build fails in one line."""
        cc = self.stand_in("sleep 6 &\n"
                           "trap 'kill $!; echo stopped >\"%s/end\"; "
                           "exit 1' TERM\n"
                           "wait" % self.dir)
        began = time.monotonic()
        result, out, err = self.build("a.c", {"CC": shlex.quote(cc)},
                                      time.monotonic() + 1)
        self.assertLess(time.monotonic() - began, 5)
        self.assertEqual(str(result), "the build of a.c was stopped by the "
                         "timeout; --timeout S raises the limit")
        self.assertEqual(self.read("end"), ["stopped"])

if __name__ == "__main__":
    unittest.main()
