"""How a run ends as the command tells it: what it says of a run cut
short, which runs fail with --error-exitcode, main's exit status, a
source file built and run in a scratch directory, and the trace and
pictures written after; the run itself stood in for."""
import contextlib
import io
import json
import os
import signal
import sys
import unittest

sys.dont_write_bytecode = True
from test_cli import Scratch, cli, options  # noqa: E402
import runs  # noqa: E402


class Ends(unittest.TestCase):
    def test_cut_short(self):
        cases = [({"how": "cap", "rows": 1},
                  "stopped after 1 row; --steps N raises the cap"),
                 ({"how": "cap", "rows": 1000},
                  "stopped after 1000 rows; --steps N raises the cap"),
                 ({"how": "timeout", "seconds": 1},
                  "stopped after 1 second; --timeout S raises the limit"),
                 ({"how": "timeout", "seconds": 30},
                  "stopped after 30 seconds; --timeout S raises the limit"),
                 ({"how": "exit", "status": 0}, None),
                 ({"how": "exit", "status": 0, "capped": 5},
                  "stopped after 5 rows; --steps N raises the cap"),
                 ({"how": "timeout", "seconds": 9, "capped": 1},
                  "stopped after 1 row; --steps N raises the cap"),
                 ({"how": "signal", "signal": "SIGSEGV"}, None)]
        for end, want in cases:
            with self.subTest(end=end):
                self.assertEqual(cli.cut_short(end), want)

    def test_failed(self):
        cases = [({"how": "signal"}, True), ({"how": "killed"}, True),
                 ({"how": "cap"}, True), ({"how": "timeout"}, True),
                 ({"how": "exit", "errors": 1}, True),
                 ({"how": "exit", "errors": 0}, False),
                 ({"how": "exit"}, False), ({"how": "exec"}, False),
                 ({"how": "exit", "errors": 0, "capped": 3}, True)]
        for end, want in cases:
            with self.subTest(end=end):
                self.assertEqual(cli.failed(end), want)


class Main(Scratch):
    """main's exit status and what it says, the run and its report
    stood in for."""

    def main(self, args, end):
        self.patch(cli, "record", lambda *a: ({"end": end}, None))
        self.patch(cli, "report", lambda *a: None)
        self.patch(sys, "argv", ["trace"] + args)
        for signum in (signal.SIGTERM, signal.SIGHUP):
            self.addCleanup(signal.signal, signum, signal.getsignal(signum))
        return cli.main()

    def test_status(self):
        crash = {"how": "signal", "signal": "SIGSEGV"}
        cases = [([], crash, 0), (["--error-exitcode", "9"], crash, 9),
                 (["--error-exitcode", "9"], {"how": "exit", "status": 3}, 0),
                 ([], {"how": "exit", "status": 3, "errors": 2}, 0)]
        for args, end, want in cases:
            with self.subTest(args=args, end=end):
                self.assertEqual(self.main(args + ["prog"], end), want)

    def test_no_program(self):
        # ARGS is optional: PROGRAM alone is named.
        err = io.StringIO()
        with contextlib.redirect_stderr(err), \
                self.assertRaises(SystemExit) as e:
            self.main([], {"how": "exit", "status": 0})
        self.assertEqual(e.exception.code, 2)
        self.assertTrue(err.getvalue().endswith(
            ": error: the following argument is required: PROGRAM\n"))

    def test_killed_ends_the_run(self):
        # SIGTERM and SIGHUP end a run as ^C does: gdb and the program too.
        self.main(["prog"], {"how": "exit", "status": 0})
        for signum in (signal.SIGTERM, signal.SIGHUP):
            self.assertIs(signal.getsignal(signum), cli.interrupted)


class Record(Scratch):
    """A source file built, then run with its arguments, in a scratch
    directory that is gone after."""

    def test_source_built_and_run(self):
        seen = {}

        def built(source, out, deadline=None, started=None):
            seen["built"] = (source, out)
            self.assertIsNotNone(deadline)  # the build is bound by it too
            return out

        def ran(tools, program, args, opts, work, stdin, deadline, debug,
                watcher):
            seen.update(program=program, args=args, work=work)
            self.assertTrue(os.path.isdir(work))
            with open(c, "w") as f:  # a run that rewrites its own source
                f.write("rewritten\n")
            return {"end": {"how": "exit", "status": 0}}
        self.patch(cli, "find_tools", lambda: {})
        self.patch(cli.build, "build", built)
        self.patch(cli.launch, "record", ran)
        c = self.path("p.c", "int main(void) { return 0; }\n")
        got = cli.record(c, ["a", "-b"], options(), 0)
        self.assertEqual(got, ({"end": {"how": "exit", "status": 0}},
                               ["int main(void) { return 0; }"]))
        self.assertEqual(seen["built"][0], c)
        self.assertEqual((seen["program"], seen["args"]),
                         (seen["built"][1], ["a", "-b"]))
        self.assertFalse(os.path.exists(seen["work"]))


    def test_refusal_named_by_the_source(self):
        def ran(tools, program, *rest):
            raise cli.launch.Failure("%s has no function main" % program)
        self.patch(cli, "find_tools", lambda: {})
        self.patch(cli.build, "build", lambda source, out, **given: out + "/p")
        self.patch(cli.launch, "record", ran)
        c = self.path("p.c", "int main;\n")
        with self.assertRaises(cli.Failure) as e:
            cli.record(c, [], options(), 0)
        self.assertEqual(str(e.exception), c + " has no function main")


class SoFar(Scratch):
    """gdb still busy past the timeout's grace: the rows it had saved,
    ended by the timeout and saying so, or one line when it saved none
    that can be read."""

    def test_read(self):
        walk = runs.walk()
        walk["end"] = {"how": "timeout", "seconds": 2, "errors": 1}
        whole = json.dumps(walk)
        other = json.dumps(dict(walk, version=0))
        none = ("stopped by the timeout after %s, before gdb gave any "
                "trace; --timeout S raises the limit")
        cases = [(None, 2, none % "2 seconds"), (None, 1, none % "1 second"),
                 ("", 2, none % "2 seconds"),
                 (whole[:len(whole) // 2], 2, none % "2 seconds"),
                 (other, 2, none % "2 seconds"),
                 (whole, 2, {"how": "timeout", "seconds": 2, "errors": 1,
                             "busy": True})]
        for i, (text, seconds, want) in enumerate(cases):
            with self.subTest(i=i):
                path = self.path("so-far%d.json" % i, text) \
                    if text is not None else self.path("none.json")
                try:
                    got = cli.launch.rows_so_far(path, seconds)["end"]
                except cli.launch.Failure as failure:
                    got = str(failure)
                self.assertEqual(got, want)
        got = cli.launch.rows_so_far(self.path("so-far5.json"), 2)
        self.assertEqual(got["calls"], walk["calls"])

    def test_told(self):
        # The trace's end and the line on standard error.
        source = self.path("walk.c", "\n".join(runs.WALK_SOURCE) + "\n")
        run = runs.walk()
        run["end"] = {"how": "timeout", "seconds": 2, "busy": True}
        trace = self.path("walk.md")
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            cli.report(run, source, runs.WALK_SOURCE, options(output=trace))
        with open(trace) as f:
            self.assertTrue(f.read().endswith(
                "\n## End\n\nStopped after 2 seconds; the program was still "
                "running. gdb was busy at that moment: the trace ends at the "
                "last row it had saved, and any rows after it are not "
                "shown.\n"))
        self.assertTrue(err.getvalue().endswith(
            ": stopped after 2 seconds; --timeout S raises the limit\n"))


class Report(Scratch):
    """The trace and the pictures of a run written by hand."""

    def report(self, **given):
        source = self.path("walk.c", "\n".join(runs.WALK_SOURCE) + "\n")
        out = io.StringIO()
        err = io.StringIO()
        run = runs.walk()
        run["end"] = {"how": "cap", "rows": 1}
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            try:
                cli.report(run, source, runs.WALK_SOURCE, options(**given))
            except cli.Failure as failure:
                return out.getvalue(), err.getvalue(), str(failure)
        return out.getvalue(), err.getvalue(), None

    def test_to_a_file(self):
        trace = self.path("walk.md")
        out, err, failure = self.report(output=trace)
        self.assertEqual((out, failure), ("", None))
        with open(trace) as f:
            self.assertTrue(f.read().startswith("# walk.c\n"))
        self.assertTrue(err.endswith(
            ": stopped after 1 row; --steps N raises the cap\n"))

    def test_source_found_kept(self):
        # A program's source, found after its run, is never an output.
        source = self.path("walk.c", "int main(void) { return 4; }\n")
        self.patch(cli.sources, "program_source",
                   lambda program, run, opts: (source, False))
        with self.assertRaises(cli.Failure) as e:
            cli.report(runs.walk(), self.path("walk"), None,
                       options(html=source))
        self.assertIn("is the program's source file", str(e.exception))
        with open(source) as f:
            self.assertEqual(f.read(), "int main(void) { return 4; }\n")

    def test_older_pictures_said(self):
        pics = self.path("pics")
        os.mkdir(pics)
        for name in ("1.svg", "99.svg", "c7.2.svg", "notes.txt"):
            self.path(os.path.join("pics", name), "old")
        out, err, failure = self.report(output=self.path("t.md"), svg=pics)
        self.assertIsNone(failure)
        # walk's eight steps drawn anew, 1.svg among them; two are older.
        self.assertIn(": note: %s also holds 2 pictures that this run did "
                      "not draw\n" % pics, err)
        with open(os.path.join(pics, "1.svg")) as f:
            self.assertNotEqual(f.read(), "old")
        os.unlink(os.path.join(pics, "99.svg"))
        out, err, failure = self.report(output=self.path("t.md"), svg=pics)
        self.assertIn("also holds 1 picture that", err)
        os.unlink(os.path.join(pics, "c7.2.svg"))
        out, err, failure = self.report(output=self.path("t.md"), svg=pics)
        self.assertNotIn("note", err)

    def test_lines_as_compiled(self):
        # The source as it was built, not as the run left it.
        source = self.path("walk.c", "rewritten\n")
        trace = self.path("walk.md")
        cli.report(runs.walk(), source, runs.WALK_SOURCE,
                   options(output=trace))
        with open(trace) as f:
            text = f.read()
        self.assertIn("`int tab[3] = {4, 5, 6};`", text)
        self.assertNotIn("rewritten", text)

    def test_pictures_unwritten(self):
        # The trace all the same, then the failure for the exit status.
        trace = self.path("walk.md")
        svg = self.path("file", "x")
        out, err, failure = self.report(output=trace, svg=svg)
        self.assertTrue(failure.startswith("cannot write the pictures: "))
        self.assertTrue(os.path.getsize(trace) > 0)


if __name__ == "__main__":
    unittest.main()
