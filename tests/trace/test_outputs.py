"""The files a run writes, refused before it when one of them is the
program, its source file, its input, another output or a picture's
place: the learner's files are never overwritten, and no output replaces
another.  Each refusal one line; nothing is written."""
import os
import shutil
import sys
import unittest

sys.dont_write_bytecode = True
from test_cli import Scratch, cli, options, outputs  # noqa: E402


class Distinct(Scratch):
    def setUp(self):
        super().setUp()
        self.c = self.path("p.c", "int main(void) { return 0; }\n")
        self.prog = self.path("prog")
        shutil.copy(sys.executable, self.prog)
        self.given = self.path("in.txt", "42\n")

    def test_refused(self):
        c, prog, given, new = self.c, self.prog, self.given, self.path("x")
        os.symlink(c, self.path("link.c"))
        os.link(c, self.path("hard.c"))
        pics = self.path("pics")
        cases = [
            (c, dict(output=c), "-o %s is the source file" % c),
            (c, dict(html=c), "--html %s is the source file" % c),
            (c, dict(output=self.path("link.c")), "is the source file"),
            (c, dict(output=self.path("hard.c")), "is the source file"),
            (prog, dict(output=prog), "-o %s is the program" % prog),
            (prog, dict(svg=prog), "--svg %s is the program" % prog),
            (prog, dict(input=given, output=given),
             "-o %s is the program's input" % given),
            (prog, dict(output=new, html=new),
             "-o and --html are both %s" % new),
            (prog, dict(output=new, html=os.path.join(self.dir, ".", "x")),
             "-o and --html are both"),
            (prog, dict(html=pics, svg=pics),
             "--html and --svg are both %s" % pics),
            (prog, dict(html=os.path.join(pics, "4.1.svg"), svg=pics),
             "is in the --svg directory"),
        ]
        for program, given_options, want in cases:
            with self.subTest(options=given_options):
                said = self.refused(outputs.check, program,
                                    program.endswith(".c"),
                                    options(**given_options))
                self.assertIn(want, said)
                self.assertEqual(said.count("\n"), 0)
        with open(c) as f:
            self.assertEqual(f.read(), "int main(void) { return 0; }\n")
        self.assertFalse(os.path.exists(new) or os.path.exists(pics))

    def test_taken(self):
        # A device is no file to keep; the page beside the pictures, not
        # among them, is no picture.
        pics = self.path("pics")
        os.mkdir(pics)
        for given in [dict(input=os.devnull, output=os.devnull),
                      dict(output=self.path("t.md"), html=self.path("t.html"),
                           svg=pics),
                      dict(html=os.path.join(pics, "page.html"), svg=pics)]:
            with self.subTest(options=given):
                outputs.check(self.prog, False, options(**given))
        # The tracer's own standard input is no file named -.
        outputs.check_distinct(self.prog, False, options(input="-",
                                                         output="-"))

    def test_before_the_run(self):
        started = []
        self.patch(cli, "find_tools", lambda: started.append(1))
        self.assertIn("is the source file", self.refused(
            cli.record, self.c, [], options(output=self.c), 0))
        self.assertEqual(started, [])

    def test_found_source(self):
        # A program's source is known once its run has said where.
        self.refused(outputs.check_source, self.c, options(html=self.c))
        outputs.check_source(self.c, options(output=self.path("t.md")))


if __name__ == "__main__":
    unittest.main()
