"""The trace as Markdown: code spans that hold any text, values as text,
output escaped, how a run ended, and a whole trace of a small model; the
heap's blocks, their values after each step and memcheck's errors, of a
list of two nodes."""
import copy
import os
import re
import sys
import unittest

sys.dont_write_bytecode = True  # leave no cache in trace/
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "trace"))
sys.path.insert(0, HERE)
from renderers import ending, findings  # noqa: E402
from renderers import markdown  # noqa: E402
import runs  # noqa: E402
from renderers import texts  # noqa: E402


def t(text):
    return {"text": text}


def ints(*numbers):
    return {"elements": [t(str(n)) for n in numbers]}


def spans(line):
    """A line as CommonMark reads its code spans: (the spans' contents, the
    text outside them)."""
    inside, outside = [], []
    i = 0
    while i < len(line):
        if line[i] == "\\" and i + 1 < len(line) and line[i + 1] == "`":
            outside.append("`")  # an escaped backtick opens nothing
            i += 2
            continue
        if line[i] != "`":
            outside.append(line[i])
            i += 1
            continue
        run = len(line[i:]) - len(line[i:].lstrip("`"))
        # The next run of exactly as many backticks closes it.
        close = next((m for m in re.finditer(r"`+", line[i + run:])
                      if len(m.group()) == run), None)
        if close is None:
            outside.append(line[i:i + run])
            i += run
            continue
        content = line[i + run:i + run + close.start()]
        if content.startswith(" ") and content.endswith(" ") and \
                content.strip(" "):
            content = content[1:-1]
        inside.append(content)
        i += run + close.end()
    return inside, "".join(outside)


def cells(row):
    """A table row's cells as GFM splits them: at each unescaped "|", and
    "\\|" then read as "|"."""
    parts = re.split(r"(?<!\\)\|", row.strip())[1:-1]
    return [p.strip().replace("\\|", "|") for p in parts]


class CodeSpans(unittest.TestCase):
    def test_code(self):
        cases = [("x", "`x`"),
                 ("a|b", "`a\\|b`"),
                 ("a`b", "``a`b``"),
                 ("a``b`c", "```a``b`c```"),
                 ("`a", "`` `a ``"),
                 ("a`", "`` a` ``"),
                 ("`", "`` ` ``"),
                 ("", "`  `"),
                 ("  ", "`    `"),
                 ("a|`", "`` a\\|` ``")]
        for text, want in cases:
            with self.subTest(text):
                self.assertEqual(texts.code(text), want)

    def test_code_outside_a_cell(self):
        # A "|" is text there; a line break would end the heading.
        cases = [("a|b", "`a|b`"), ("a\nb", "`a\\nb`"),
                 ("a\r\n", "`a\\r\\n`"), (" a", "`  a `")]
        for text, want in cases:
            with self.subTest(text):
                self.assertEqual(texts.code(text, cell=False), want)

    def test_code_reads_back(self):
        # Whatever the text, a table cell of it reads back as the text.
        for text in ["x", "a|b", "`", "``x``", "a`|`b", "|", " a`", "<b>",
                     "\\|", "x\\"]:
            with self.subTest(text):
                (cell,) = cells("| " + texts.code(text) + " |")
                inside, outside = spans(cell)
                self.assertEqual((inside, outside), ([text], ""))


class Text(unittest.TestCase):
    def test_text(self):
        cases = [
            ("scalar", t("5"), "5"),
            ("indeterminate", {"indeterminate": True}, "?"),
            ("pointer", {"pointer": "&tab[1]", "to": "main/tab[1]"},
             "&tab[1]"),
            ("array", ints(1, 2, 3), "{1, 2, 3}"),
            ("empty array", {"elements": []}, "{}"),
            ("nine equal", ints(*[0] * 9), "{0, 0, 0, 0, 0, 0, 0, 0, 0}"),
            ("ten equal", ints(*[0] * 10), "{0 <repeats 10 times>}"),
            ("a run of twelve inside", ints(1, *[7] * 12, 2, 2),
             "{1, 7 <repeats 12 times>, 2, 2}"),
            ("runs apart do not add up", ints(*[5] * 6, 4, *[5] * 6),
             "{5, 5, 5, 5, 5, 5, 4, 5, 5, 5, 5, 5, 5}"),
            ("equal rows",
             {"elements": [ints(0, 0) for _ in range(10)]},
             "{{0, 0} <repeats 10 times>}"),
            ("indeterminate elements",
             {"elements": [{"indeterminate": True}, t("1")]}, "{?, 1}"),
            ("strings in an array, one with a cell after its terminator",
             {"elements": [
                 {"text": "\"ab\"", "string": 2, "elements": [
                     t("'a'"), t("'b'"), t("'\\0'"), t("'\\0'")]},
                 {"text": "\"c\"", "string": 1, "elements": [
                     t("'c'"), t("'\\0'"), t("'x'"), t("'\\0'")]}]},
             "{\"ab\", {\"c\", '\\0', 'x', '\\0'}}"),
            ("some left out", dict(ints(1, 2), more=5), "{1, 2, ... 5 more}"),
            ("left out, how many unknown", dict(ints(1, 2), more=True),
             "{1, 2, ...}"),
            ("struct", {"fields": [["x", t("1")], ["tag", t("'a'")]]},
             "{x = 1, tag = 'a'}"),
            ("struct in a struct",
             {"fields": [["p", {"fields": [["x", t("1")]]}],
                         ["v", ints(2, 3)]]},
             "{p = {x = 1}, v = {2, 3}}"),
            ("map", {"pairs": [[t("1"), t("\"one\"")], [t("2"), t("\"two\"")]]},
             "{[1] = \"one\", [2] = \"two\"}"),
            ("map, more", {"pairs": [[t("1"), t("2")]], "more": True},
             "{[1] = 2, ...}"),
        ]
        for name, value, want in cases:
            with self.subTest(name):
                self.assertEqual(texts.text(value), want)

    def test_value(self):
        # In a table: "?" and "-" stand alone, anything else in code.
        cases = [({"indeterminate": True}, "?"),
                 ({"text": "-", "absent": True}, "-"),
                 (t("-"), "`-`"),
                 (t("a|b"), "`a\\|b`"),
                 (ints(1, 2), "`{1, 2}`")]
        for value, want in cases:
            with self.subTest(value=value):
                self.assertEqual(texts.value(value), want)


class Output(unittest.TestCase):
    def test_escape_output(self):
        cases = [("", '""'),
                 ("hi\n", '"hi\\n"'),
                 ("a\tb", '"a\\tb"'),
                 ('say "x"', '"say \\"x\\""'),
                 ("back\\slash", '"back\\\\slash"'),
                 ("\r", '"\\x0d"'),
                 ("\x00\x1b", '"\\x00\\x1b"'),
                 ("\x7f", '"\\x7f"'),
                 ("caf\xe9", '"caf\\xe9"'),  # bytes above 127, one each
                 ("<b>|`'", '"<b>|`\'"')]
        for data, want in cases:
            with self.subTest(data=data):
                self.assertEqual(texts.escape_output(data), want)


class Ending(unittest.TestCase):
    def test_ending(self):
        cases = [
            ("main returned",
             {"how": "exit", "status": 0, "main": t("0")},
             "main returned 0; exit status 0."),
            ("main returned a status cut to a byte",
             {"how": "exit", "status": 1, "main": t("257")},
             "main returned 257; exit status 1."),
            ("void main", {"how": "exit", "status": 0, "main": None},
             "main returned; exit status 0."),
            ("exit() in a function",
             {"how": "exit", "status": 0,
              "exit_call": {"status": 256, "function": "fail", "line": 7,
                            "step": "2.1"}},
             "The program called exit(256) in fail at line 7; "
             "exit status 0."),
            ("exit() from outside the program's own code",
             {"how": "exit", "status": 3,
              "exit_call": {"status": 3, "function": None, "line": None,
                            "step": None}},
             "The program called exit(3); exit status 3."),
            ("ended otherwise", {"how": "exit", "status": 2},
             "The program ended; exit status 2."),
            ("a signal at a line",
             {"how": "signal", "signal": "SIGSEGV",
              "where": {"function": "walk", "line": 12}},
             "The program was killed by SIGSEGV in walk at line 12."),
            ("a signal elsewhere",
             {"how": "signal", "signal": "SIGABRT", "where": None},
             "The program was killed by SIGABRT."),
            ("killed", {"how": "killed"},
             "The program was killed by a signal."),
            ("exec, and the status of what ran",
             {"how": "exec", "path": "/bin/true", "function": "main",
              "line": 6, "step": "2", "status": 0},
             "The program ran `/bin/true` in its place (exec in main at "
             "line 6), which is not traced; exit status 0."),
            ("exec, and what ran killed",
             {"how": "exec", "path": "/bin/sh", "function": "run",
              "line": 3, "step": "1.1", "signal": "SIGTERM"},
             "The program ran `/bin/sh` in its place (exec in run at "
             "line 3), which is not traced; it was killed by SIGTERM."),
            ("exec from the library, its end unknown",
             {"how": "exec", "path": None, "function": None, "line": None,
              "step": None},
             "The program ran a program in its place (exec), which is not "
             "traced."),
            ("cap", {"how": "cap", "rows": 500},
             "Stopped after 500 rows; the program was still running."),
            ("timeout", {"how": "timeout", "seconds": 30},
             "Stopped after 30 seconds; the program was still running."),
            ("one row", {"how": "cap", "rows": 1},
             "Stopped after 1 row; the program was still running."),
            ("one second", {"how": "timeout", "seconds": 1},
             "Stopped after 1 second; the program was still running."),
            ("past the cap, main returned",
             {"how": "exit", "status": 3, "main": t("3"), "capped": 1000},
             "Stopped after 1000 rows; the program then ran on untraced to "
             "its end: main returned 3; exit status 3."),
            ("past the cap, exit called",
             {"how": "exit", "status": 2, "capped": 1,
              "exit_call": {"function": "stop", "line": 9, "status": 2}},
             "Stopped after 1 row; the program then ran on untraced to its "
             "end: the program called exit(2) in stop at line 9; exit "
             "status 2."),
            ("past the cap, killed",
             {"how": "signal", "signal": "SIGSEGV", "capped": 20,
              "where": {"function": "walk", "line": 14}},
             "Stopped after 20 rows; the program then ran on untraced to "
             "its end: the program was killed by SIGSEGV in walk at line "
             "14."),
            ("past the cap, then the timeout",
             {"how": "timeout", "seconds": 30, "capped": 1000},
             "Stopped after 1000 rows; the program then ran on untraced and "
             "was still running when the timeout stopped it, after 30 "
             "seconds."),
            ("timeout, gdb busy",
             {"how": "timeout", "seconds": 2, "busy": True},
             "Stopped after 2 seconds; the program was still running. gdb "
             "was busy at that moment: the trace ends at the last row it "
             "had saved, and any rows after it are not shown."),
            ("timeout, gdb busy, with errors",
             {"how": "timeout", "seconds": 2, "busy": True, "errors": 1},
             "Stopped after 2 seconds; the program was still running. gdb "
             "was busy at that moment: the trace ends at the last row it "
             "had saved, and any rows after it are not shown. memcheck "
             "found 1 memory error."),
        ]
        for name, end, want in cases:
            with self.subTest(name):
                self.assertEqual(ending.ending(end), want)


SOURCE = r"""#include <stdio.h>
int total;
int twice(int n) {
    total = 2 * n;
    return total;
}
int main(void) {
    int tab[2] = {4, 5};
    int x = twice(tab[0]);
    printf("%d|\n", x);
    return 0;
}""".split("\n")


def row(step, line, values, total):
    return {"step": step, "line": line, "frame": "main", "values": values,
            "globals": [t(total)], "callers": []}


def small_run():
    """main calls twice once; one global, one array, one line of output."""
    gone = {"text": "-", "absent": True}
    main_rows = [row("1", 8, [ints(4, 5), gone], "0"),
                 row("2", 9, [ints(4, 5), t("8")], "8"),
                 row("3", 10, [ints(4, 5), t("8")], "8"),
                 row("4", 11, [ints(4, 5), t("8")], "8"),
                 row("5", 12, [ints(4, 5), t("8")], "8")]
    twice_rows = [row("2.1", 4, [t("4")], "8"),
                  row("2.2", 5, [t("4")], "8"),
                  row("2.3", 6, [t("4")], "8")]
    for r in twice_rows:
        r["frame"] = "twice"
    return {
        "version": 1,
        "source": {"filename": "prog.c", "compdir": "/src"},
        "functions": {
            "main": {"name": "main",
                     "columns": [{"name": "tab", "type": "int [2]"},
                                 {"name": "x", "type": "int"}]},
            "twice": {"name": "twice",
                      "columns": [{"name": "n", "type": "int"}]}},
        "globals": [{"name": "total", "type": "int"}],
        "calls": [
            {"function": "main", "step": None, "args": [], "entry": [],
             "return": [], "result": t("0"), "returned": True,
             "rows": main_rows},
            {"function": "twice", "step": "2", "args": [["n", t("4")]],
             "entry": [], "return": [], "result": t("8"), "returned": True,
             "rows": twice_rows}],
        "accesses": [
            {"step": "1", "element": "tab[0]", "cell": "main/tab[0]",
             "access": "write", "value": t("4"), "line": 8},
            {"step": "2", "element": "tab[0]", "cell": "main/tab[0]",
             "access": "read", "value": t("4"), "line": 9}],
        "unwatched": [["buf", "too large"]],
        "output": [{"step": "3", "stream": "stdout", "data": "8|\n"}],
        "end": {"how": "exit", "status": 0, "main": t("0")},
    }


def sections(document):
    """{heading: its lines other than blank ones}, in order."""
    found = {}
    current = None
    for line in document.split("\n"):
        if line.startswith("#"):
            current = line
            found[current] = []
        elif line and current is not None:
            found[current].append(line)
    return found


class Others(unittest.TestCase):
    def test_other_text(self):
        cases = [
            ("a thread of the program's own", {"kind": "thread",
                                               "function": "work"},
             "started a thread running `work`; its lines are not traced"),
            ("a thread of the library's", {"kind": "thread",
                                           "function": None},
             "started a thread; its lines are not traced"),
            ("a child that exited", {"kind": "child", "end": {"status": 3}},
             "forked a child, which exited with status 3; its lines and "
             "output are not traced"),
            ("a child killed", {"kind": "child",
                                "end": {"signal": "SIGSEGV"}},
             "forked a child, which was killed by SIGSEGV; its lines and "
             "output are not traced"),
            ("a child reaped, its status not asked for",
             {"kind": "child", "end": {}},
             "forked a child, which ended; its lines and output are not "
             "traced"),
            ("a child never waited for", {"kind": "child", "end": None},
             "forked a child, whose end the trace did not see; its lines "
             "and output are not traced"),
            ("a signal to the parent", {"kind": "signal",
                                        "signal": "SIGTERM"},
             "sent SIGTERM to its parent, here the tracer, which ignored "
             "it"),
            ("a thread joined", {"kind": "join", "function": "work",
                                 "started": "4.2"},
             "joined the thread running `work` started at step 4.2; it "
             "has ended"),
            ("a thread of the library's joined",
             {"kind": "join", "function": None, "started": "3"},
             "joined the thread started at step 3; it has ended"),
            ("a thread joined whose start was not seen",
             {"kind": "join", "function": None, "started": None},
             "joined a thread; it has ended"),
        ]
        for name, other, want in cases:
            with self.subTest(name):
                self.assertEqual(markdown.other_text(other), want)

    def test_section(self):
        run = small_run()
        run["others"] = [{"step": "2.1", "line": 4, "kind": "thread",
                          "function": "twice"},
                         {"step": None, "line": None, "kind": "child",
                          "end": {"status": 0}}]
        found = sections(markdown.render(run, "prog", SOURCE))
        self.assertEqual(found["## Other threads and processes"], [
            "| step | line | code | what |", "|---:|---:|---|---|",
            "| 2.1 | 4 | %s | %s |" % (markdown.source_line(SOURCE, 4),
                                       markdown.other_text(
                                           run["others"][0])),
            "| - | - | - | %s |" % markdown.other_text(run["others"][1])])
        self.assertNotIn("## Other threads and processes",
                         markdown.render(small_run(), "prog", SOURCE))

    def test_changed_source(self):
        document = markdown.render(small_run(), "prog", SOURCE, "prog.c")
        found = sections(document)
        self.assertIn("`prog.c` has changed since `prog` was built: its "
                      "lines are not shown.", document.splitlines()[:4])
        rows = found["## Steps of main"][2:]
        self.assertTrue(rows)
        for row in rows:
            self.assertEqual(row.split(" | ")[2], "-", row)


class Render(unittest.TestCase):
    def setUp(self):
        self.document = markdown.render(small_run(), "prog", SOURCE)
        self.sections = sections(self.document)

    def test_headings(self):
        self.assertEqual(list(self.sections), [
            "# prog", "## Locals of main", "## Locals of twice", "## Globals",
            "## Steps of main", "## Calls", "### Step 2: `twice(n = 4)`",
            "## Globals after each step", "## Accesses to array elements",
            "## Output", "## End"])

    def test_declarations(self):
        cases = [("## Locals of main", ["| local | type |", "|---|---|",
                                        "| tab | `int [2]` |",
                                        "| x | `int` |"]),
                 ("## Locals of twice", ["| local | type |", "|---|---|",
                                         "| n | `int` |"]),
                 ("## Globals", ["| global | type |", "|---|---|",
                                 "| total | `int` |"])]
        for heading, want in cases:
            with self.subTest(heading):
                self.assertEqual(self.sections[heading], want)

    def test_steps(self):
        self.assertEqual(self.sections["## Steps of main"], [
            "| step | line | code | tab | x |",
            "|---:|---:|---|---|---|",
            "| 1 | 8 | `int tab[2] = {4, 5};` | `{4, 5}` | - |",
            "| 2 | 9 | `int x = twice(tab[0]);` | `{4, 5}` | `8` |",
            '| 3 | 10 | `printf("%d\\|\\n", x);` | `{4, 5}` | `8` |',
            "| 4 | 11 | `return 0;` | `{4, 5}` | `8` |",
            "| 5 | 12 | `}` | `{4, 5}` | `8` |"])

    def test_calls(self):
        self.assertEqual(self.sections["## Calls"], [
            "| step | call | on entry | on return | result |",
            "|---:|---|---|---|---|",
            "| 2 | `twice(n = 4)` | - | - | `8` |"])
        self.assertEqual(self.sections["### Step 2: `twice(n = 4)`"], [
            "| step | line | code | n |",
            "|---:|---:|---|---|",
            "| 2.1 | 4 | `total = 2 * n;` | `4` |",
            "| 2.2 | 5 | `return total;` | `4` |",
            "| 2.3 | 6 | `}` | `4` |"])

    def test_globals_by_step_number(self):
        # By number, a call's rows after the row that made it.
        lines = self.sections["## Globals after each step"]
        self.assertEqual(lines[:2], ["| step | total |", "|---:|---|"])
        self.assertEqual([cells(line)[0] for line in lines[2:]],
                         ["1", "2", "2.1", "2.2", "2.3", "3", "4", "5"])
        self.assertEqual(lines[2:4], ["| 1 | `0` |", "| 2 | `8` |"])

    def test_accesses(self):
        self.assertEqual(self.sections["## Accesses to array elements"], [
            "| step | element | access | value | line | code |",
            "|---:|---|---|---:|---:|---|",
            "| 1 | `tab[0]` | write | `4` | 8 | `int tab[2] = {4, 5};` |",
            "| 2 | `tab[0]` | read | `4` | 9 | `int x = twice(tab[0]);` |",
            "Not watched: `buf`, too large."])

    def test_static_locals(self):
        # Said once under their function's locals, as no type tells it.
        run = small_run()
        for n, names in [(1, ["tab"]), (2, ["tab", "x"])]:
            for c in run["functions"]["main"]["columns"][:n]:
                c["static"] = True
            found = sections(markdown.render(run, "prog", SOURCE))
            said = "`tab` is static: every call shares it, and it keeps " \
                "its value" if n == 1 else "`tab`, `x` are static: every " \
                "call shares them, and they keep their values"
            self.assertEqual(found["## Locals of main"][-1],
                             said + " from one call to the next.")
        self.assertNotIn("static", "\n".join(found["## Locals of twice"]))

    def test_no_accesses(self):
        # No table of only its header; the arrays not watched still said.
        run = small_run()
        run["accesses"] = []
        found = sections(markdown.render(run, "prog", SOURCE))
        self.assertEqual(found["## Accesses to array elements"],
                         ["Not watched: `buf`, too large."])
        run["unwatched"] = []
        document = markdown.render(run, "prog", SOURCE)
        self.assertNotIn("## Accesses to array elements", document)
        self.assertNotIn("| step | element |", document)
        self.assertIn("\n\n## Output\n", document)

    def test_accesses_by_other_threads(self):
        # Said after the table, and with no table or none watched at all.
        run = small_run()
        run["accesses_by_others"] = True
        found = sections(markdown.render(run, "prog", SOURCE))
        self.assertEqual(found["## Accesses to array elements"][-2:], [
            "Not watched: `buf`, too large.",
            "Accesses made by other threads are not shown."])
        run["accesses"], run["unwatched"] = [], []
        found = sections(markdown.render(run, "prog", SOURCE))
        self.assertEqual(found["## Accesses to array elements"],
                         ["Accesses made by other threads are not shown."])
        run["accesses_by_others"] = False
        self.assertNotIn("other threads",
                         markdown.render(run, "prog", SOURCE))

    def test_a_call_with_no_step(self):
        # Never "None", should a call be made where no row was running.
        run = small_run()
        run["calls"][1]["step"] = None
        found = sections(markdown.render(run, "prog", SOURCE))
        self.assertIn("### Step -: `twice(n = 4)`", found)
        self.assertEqual(found["## Calls"][2],
                         "| - | `twice(n = 4)` | - | - | `8` |")

    def test_output_and_end(self):
        self.assertEqual(self.sections["## Output"], [
            "| step | stream | text |", "|---:|---|---|",
            '| 3 | stdout | `"8\\|\\n"` |'])
        self.assertEqual(self.sections["## End"],
                         ["main returned 0; exit status 0."])

    def test_a_call_that_never_returned(self):
        run = small_run()
        run["calls"][1].update(returned=False, result=None)
        run["end"] = {"how": "signal", "signal": "SIGSEGV",
                      "where": {"function": "twice", "line": 4}}
        found = sections(markdown.render(run, "prog", SOURCE))
        self.assertEqual(found["## Calls"][2],
                         "| 2 | `twice(n = 4)` | - | never returned | "
                         "never returned |")
        self.assertEqual(found["## End"], [
            "The program was killed by SIGSEGV in twice at line 4."])


HOSTILE = "`<script>|"


class OwnColumns(unittest.TestCase):
    """A row's own columns beside a local or a global of their name, and
    the locals that have no storage."""

    def test_named_otherwise_only_where_a_name_clashes(self):
        cases = [(["tab", "x"], "total",
                  "| step | line | code | tab | x |", "| step | total |"),
                 (["line", "x"], "total",
                  "| step | line no. | code | line | x |", "| step | total |"),
                 (["step", "code"], "line",
                  "| step no. | line | line's code | step | code |",
                  "| step | line |"),
                 (["tab", "x"], "step",
                  "| step | line | code | tab | x |",
                  "| step no. | step |"),
                 (["line", "step"], "code",
                  "| step no. | line no. | code | line | step |",
                  "| step | code |")]
        for locals_, global_, steps, globals_ in cases:
            with self.subTest(locals_=locals_, global_=global_):
                run = small_run()
                for column, local in zip(
                        run["functions"]["main"]["columns"], locals_):
                    column["name"] = local
                run["globals"][0]["name"] = global_
                found = sections(markdown.render(run, "prog", SOURCE))
                self.assertEqual(found["## Steps of main"][0], steps)
                self.assertEqual(
                    found["## Globals after each step"][0], globals_)

    def test_no_storage_said_once_under_the_locals(self):
        said = ("has no place in memory: the compiler gave it none, as no "
                "code that can run uses it; it is never written.")
        cases = [([], None),
                 (["x"], "`x` " + said),
                 (["tab", "x"], "`tab`, `x` have no place in memory: the "
                  "compiler gave them none, as no code that can run uses "
                  "them; they are never written.")]
        for unstored, want in cases:
            with self.subTest(unstored=unstored):
                run = small_run()
                for column in run["functions"]["main"]["columns"]:
                    if column["name"] in unstored:
                        column["storage"] = False
                document = markdown.render(run, "prog", SOURCE)
                table = sections(document)["## Locals of main"]
                self.assertEqual(table[-1], want or "| x | `int` |")
                self.assertEqual(document.count("no place in memory"),
                                 1 if want else 0)


class Escaping(unittest.TestCase):
    def test_program_text_stays_in_code(self):
        run = copy.deepcopy(small_run())
        # A name with a backtick, and values, source and output of markup.
        run["functions"]["tw`ice"] = run["functions"].pop("twice")
        run["calls"][1]["function"] = "tw`ice"
        run["calls"][1]["args"] = [["n", t(HOSTILE)]]
        run["calls"][1]["result"] = t(HOSTILE)
        run["calls"][0]["rows"][1]["values"][1] = t(HOSTILE)
        run["accesses"][1]["value"] = t(HOSTILE)
        run["output"][0]["data"] = "</td><script>|`\n"
        lines = list(SOURCE)
        lines[8] = "    char *x = \"`<script>|\";"
        document = markdown.render(run, "prog", lines)
        found = []
        header = None
        for line in document.split("\n"):
            if line.startswith("|"):
                parts = cells(line)
                if header is None:
                    header = len(parts)
                with self.subTest(line=line):
                    # No "|" of the program's makes a cell.
                    self.assertEqual(len(parts), header)
            else:
                header = None
                parts = [line]
            for part in parts:
                inside, outside = spans(part)
                with self.subTest(part=part):
                    self.assertNotIn("<script>", outside)
                found += inside
        for want in [HOSTILE, "tw`ice(n = `<script>|)",
                     "char *x = \"`<script>|\";",
                     '"</td><script>|`\\n"']:
            with self.subTest(want=want):
                self.assertIn(want, found)

    def test_heading(self):
        cases = [("prog", "prog"), ("a.out", "a.out"),
                 ("my prog", "`my prog`"), ("<b>", "`<b>`"),
                 ("x`y", "``x`y``")]
        for name, want in cases:
            with self.subTest(name):
                self.assertEqual(texts.name(name, cell=False), want)


IMG = "<img src=x onerror=alert(1)>"


class HostileNames(unittest.TestCase):
    """Names of functions, locals and globals, and of the program, that a
    Markdown reader would take for markup or for the end of a line."""

    def setUp(self):
        run = copy.deepcopy(small_run())
        run["functions"]["named<script>"] = run["functions"].pop("twice")
        run["calls"][1].update(function="named<script>", returned=False)
        columns = run["functions"]["main"]["columns"]
        columns[0]["name"], columns[1]["name"] = IMG, "x`y"
        run["globals"][0]["name"] = "a|b"
        run["end"] = {"how": "signal", "signal": "SIGSEGV",
                      "where": {"function": "named<script>", "line": 4}}
        self.document = markdown.render(run, "prog\nname", SOURCE)
        self.sections = sections(self.document)

    def test_headings(self):
        self.assertEqual(list(self.sections), [
            "# `prog\\nname`", "## Locals of main",
            "## Locals of `named<script>`", "## Globals", "## Steps of main",
            "## Calls", "### Step 2: `named<script>(n = 4)`",
            "## Globals after each step", "## Accesses to array elements",
            "## Output", "## End"])

    def test_cells_and_end(self):
        found = self.sections
        self.assertEqual(found["## Locals of main"][2:], [
            "| `<img src=x onerror=alert(1)>` | `int [2]` |",
            "| ``x`y`` | `int` |"])
        self.assertEqual(found["## Globals"][2:], ["| `a\\|b` | `int` |"])
        self.assertEqual(found["## Steps of main"][0],
                         "| step | line | code | `%s` | ``x`y`` |" % IMG)
        self.assertEqual(found["## Globals after each step"][0],
                         "| step | `a\\|b` |")
        self.assertEqual(found["## End"], [
            "The program was killed by SIGSEGV in `named<script>` at line "
            "4."])

    def test_no_markup_outside_code(self):
        for line in self.document.split("\n"):
            with self.subTest(line=line):
                self.assertNotIn("<", spans(line)[1])


class Heap(unittest.TestCase):
    """The list of two nodes of runs.linked_list: the first freed, the
    second lost, and an array read one past its end."""

    def setUp(self):
        self.run = runs.linked_list()
        # An access too, to show where its table stands among the heap's.
        self.run["accesses"] = [runs.access("3", 0, "read", 4, 12)]
        self.sections = sections(markdown.render(self.run, "list",
                                                 runs.LIST_SOURCE))

    def test_headings(self):
        # After the globals' values, before the accesses.
        self.assertEqual(list(self.sections), [
            "# list", "## Locals of main", "## Locals of make", "## Globals",
            "## Steps of main", "## Calls",
            "### Step 1: `make(value = 1)`", "### Step 2: `make(value = 2)`",
            "## Globals after each step", "## Heap blocks",
            "## Heap after each step", "## Blocks no longer reached",
            "## Memory errors", "## Accesses to array elements", "## End"])

    def test_blocks(self):
        self.assertEqual(self.sections["## Heap blocks"], [
            "| block | type | bytes | allocated | freed | at the end |",
            "|---|---|---:|---|---|---|",
            "| `heap9#1` | `struct node` | 16 | step 1.1, line 9, malloc | "
            "step 6, line 21, free | - |",
            "| `heap9#2` | `struct node` | 16 | step 2.1, line 9, malloc | "
            "- | definitely lost |",
            "| `heap19#1` | `int [3]` | 12 | step 4, line 19, calloc | - | "
            "still reachable |"])

    def test_heap_after_each_step(self):
        unset = "`{value = ?, next = ?}`"
        one = "`{value = 1, next = null}`"
        linked = "`{value = 1, next = &heap9#2}`"
        two = "`{value = 2, next = null}`"
        zeros = "`{0, 0, 0}`"
        want = [("1", one, "-", "-"),
                ("1.1", unset, "-", "-"),
                ("1.2", "`{value = 1, next = ?}`", "-", "-"),
                ("1.3", one, "-", "-"),
                ("1.4", one, "-", "-"),
                ("1.5", one, "-", "-"),
                ("2", linked, two, "-"),
                ("2.1", one, unset, "-"),
                ("2.2", one, "`{value = 2, next = ?}`", "-"),
                ("2.3", one, two, "-"),
                ("2.4", one, two, "-"),
                ("2.5", one, two, "-"),
                ("3", linked, two, "-"),
                ("4", linked, two, zeros),
                ("5", linked, two, zeros),
                ("6", "freed", two, zeros),
                ("7", "-", two, zeros),
                ("8", "-", two, zeros),
                ("9", "-", two, zeros),
                ("10", "-", two, zeros)]
        self.assertEqual(self.sections["## Heap after each step"], [
            "| step | heap9#1 | heap9#2 | heap19#1 |",
            "|---:|---|---|---|"] + ["| %s |" % " | ".join(r) for r in want])

    def test_errors(self):
        self.assertEqual(self.sections["## Memory errors"], [
            "| step | line | code | error |",
            "|---:|---:|---|---|",
            "| 5 | 20 | `int x = a[3];` | read of 4 bytes just past the end "
            "of `heap19#1` (12 bytes, allocated at line 19) |"])

    def test_dangling(self):
        # From the row that freed the block on, every pointer into it.
        lines = self.sections["## Steps of main"]
        self.assertEqual(lines[6:9], [
            "| 5 | 20 | `int x = a[3];` | `&heap9#1` | `&heap9#1.next` | "
            "`0` |",
            "| 6 | 21 | `free(head);` | `&heap9#1 (dangling)` | "
            "`&heap9#1.next (dangling)` | `0` |",
            "| 7 | 22 | `head = NULL;` | `null` | "
            "`&heap9#1.next (dangling)` | `0` |"])

    def test_lost(self):
        # Once, at the step that freed the only block pointing at it.
        self.assertEqual(self.sections["## Blocks no longer reached"], [
            "| step | line | code | block |",
            "|---:|---:|---|---|",
            "| 6 | 21 | `free(head);` | `heap9#2` (16 bytes, allocated at "
            "line 9) can no longer be reached: no local, no global and no "
            "block still reached holds its address |"])

    def test_end(self):
        self.assertEqual(self.sections["## End"], [
            "main returned 0; exit status 0. memcheck found 1 memory error.",
            "Not freed: `heap9#2` (definitely lost; its last pointer was "
            "lost at step 6), `heap19#1` (still reachable)."])

    def test_end_where_the_step_is_not_known(self):
        run = runs.linked_list()
        run["blocks_more"] = 1  # blocks it does not show may point at it
        found = sections(markdown.render(run, "list", runs.LIST_SOURCE))
        self.assertNotIn("## Blocks no longer reached", found)
        self.assertEqual(found["## End"][1:], [
            "Not freed: `heap9#2` (definitely lost; the trace cannot tell "
            "at which step its last pointer was lost), `heap19#1` (still "
            "reachable)."])

    def test_no_leaks_told_of_a_run_that_did_not_end(self):
        cases = [("cap", {"how": "cap", "rows": 10, "errors": 1},
                  "Stopped after 10 rows; the program was still running. "
                  "memcheck found 1 memory error."),
                 ("timeout", {"how": "timeout", "seconds": 5, "errors": 1},
                  "Stopped after 5 seconds; the program was still running. "
                  "memcheck found 1 memory error."),
                 ("signal", {"how": "signal", "signal": "SIGSEGV",
                             "where": {"function": "main", "line": 20},
                             "errors": 1},
                  "The program was killed by SIGSEGV in main at line 20."),
                 ("killed", {"how": "killed", "errors": 1},
                  "The program was killed by a signal.")]
        for name, end, want in cases:
            with self.subTest(name):
                run = runs.linked_list()
                run["end"] = end
                for block in run["blocks"]:
                    block["leak"] = None  # no leak check ran
                found = sections(markdown.render(run, "list",
                                                 runs.LIST_SOURCE))
                self.assertEqual(found["## End"], [want])

    def test_function(self):
        """Under --function: main's rows said not traced, and a call that
        only led to its calls, with no rows, left out of the Calls."""
        run = runs.bump()
        run["function"] = "bump"
        run["calls"][0]["rows"] = []
        # A call between main and bump, untraced: bump's caller.
        run["calls"].insert(1, dict(run["calls"][1], function="main",
                                    step=None, args=[], rows=[]))
        found = sections(markdown.render(run, "bump", runs.BUMP_SOURCE))
        self.assertEqual(found["## Steps of main"], [
            "Not traced: only bump and the calls it makes are "
            "(--function)."])
        self.assertEqual(len(found["## Calls"]), 3)  # the header and bump
        self.assertIn("`bump(q = &tab[1])`", found["## Calls"][2])
        run["function"] = "main"  # its own rows, as they are
        run["calls"][0]["rows"] = runs.bump()["calls"][0]["rows"]
        found = sections(markdown.render(run, "bump", runs.BUMP_SOURCE))
        self.assertEqual(len(found["## Steps of main"]), 4)

    def test_past_the_cap(self):
        """Past the cap: what came after the rows marked so, the blocks not
        freed by then not followed, and memcheck's leak records alone,
        by verdict and line, the library's own left out."""
        run = runs.linked_list()
        run["end"] = {"how": "exit", "status": 0, "main": t("0"), "errors": 1,
                      "capped": 7,
                      "leaks": [["definitely lost", 9, 1],
                                ["definitely lost", 9, 2],
                                ["still reachable", 19, 1],
                                ["still reachable", None, 1]]}
        for block in run["blocks"]:
            block["leak"] = None
        run["errors"][0]["past"] = True
        run["output"] = [{"step": None, "stream": "stdout", "data": "a"},
                         {"step": None, "stream": "stdout", "data": "b",
                          "past": True}]
        found = sections(markdown.render(run, "list", runs.LIST_SOURCE))
        self.assertEqual(found["## End"], [
            "Stopped after 7 rows; the program then ran on untraced to its "
            "end: main returned 0; exit status 0. memcheck found 1 memory "
            "error.",
            "After the last row, memcheck found at the program's end: 3 "
            "blocks definitely lost, allocated at line 9; 1 block still "
            "reachable, allocated at line 19."])
        self.assertEqual([r.split(" | ")[0] for r in found["## Output"][2:]],
                         ["| -", "| after the rows"])
        self.assertTrue(found["## Memory errors"][2].startswith(
            "| after the rows | "), found["## Memory errors"])
        freed = [r.split(" | ")[4] for r in found["## Heap blocks"][2:]]
        self.assertIn("not followed past the last row", freed)
        self.assertNotIn("-", freed)

    def test_no_leaks_when_every_block_was_freed(self):
        run = runs.linked_list()
        for block in run["blocks"]:
            block.update(freed="9", freed_line=24, freed_how="free",
                         leak=None)
        found = sections(markdown.render(run, "list", runs.LIST_SOURCE))
        self.assertEqual(found["## End"], [
            "main returned 0; exit status 0. memcheck found 1 memory error."])


# The blocks the errors below are about: the list's, then three given back
# by the wrong function.
BLOCKS = runs.linked_list()["blocks"] + [
    {"name": name, "line": line, "step": "12", "size": size, "how": how,
     "type": kind, "freed": "14", "freed_line": line + 2, "freed_how": back,
     "leak": None}
    for name, line, size, how, kind, back in [
        ("heap30#1", 30, 40, "new[]", "int [10]", "delete"),
        ("heap40#1", 40, 4, "malloc", "int", "delete"),
        ("heap41#1", 41, 4, "new", "int", "free")]]
NOT_STACKED = "Address 0x%x is not stack'd, malloc'd or (recently) free'd"


def error(kind, what, size=None, block=None, relation=None, offset=None,
          freed=False, address=None, aux=()):
    return {"step": "5", "line": 20, "kind": kind, "what": what,
            "size": size, "block": block, "relation": relation,
            "offset": offset, "freed": freed, "address": address,
            "aux": list(aux)}


READ = "Invalid read of size %d"
WRITE = "Invalid write of size %d"
AFTER = "Address 0x4a8b0%x is %d bytes after a block of size 12 alloc'd"
FREE = "Invalid free() / delete / delete[] / realloc()"
MISMATCH = "Mismatched free() / delete / delete []"
ARRAY = "(12 bytes, allocated at line 19)"


class ErrorText(unittest.TestCase):
    def test_error_text(self):
        cases = [
            ("just past the end",
             error("InvalidRead", READ % 4, 4, 2, "after", 0,
                   aux=[AFTER % (0xac, 0)]),
             "read of 4 bytes just past the end of `heap19#1` " + ARRAY),
            ("8 bytes past the end",
             error("InvalidWrite", WRITE % 4, 4, 2, "after", 8,
                   aux=[AFTER % (0xb4, 8)]),
             "write of 4 bytes 8 bytes past the end of `heap19#1` " + ARRAY),
            ("1 byte past the end",
             error("InvalidWrite", WRITE % 2, 2, 2, "after", 1),
             "write of 2 bytes 1 byte past the end of `heap19#1` " + ARRAY),
            ("1 byte before the start",
             error("InvalidRead", READ % 1, 1, 2, "before", 1),
             "read of 1 byte 1 byte before the start of `heap19#1` " + ARRAY),
            ("4 bytes before the start",
             error("InvalidRead", READ % 4, 4, 2, "before", 4),
             "read of 4 bytes 4 bytes before the start of `heap19#1` " +
             ARRAY),
            ("a read of a freed block",
             error("InvalidRead", READ % 4, 4, 0, "inside", 0, True),
             "read of 4 bytes inside `heap9#1`, which was freed at step 6"),
            ("a write into a freed block",
             error("InvalidWrite", WRITE % 8, 8, 0, "inside", 8, True),
             "write of 8 bytes inside `heap9#1`, which was freed at step 6"),
            ("through null",
             error("InvalidWrite", WRITE % 4, 4, address=0,
                   aux=[NOT_STACKED % 0]),
             "write of 4 bytes through a null pointer (address 0)"),
            ("a field of a null struct pointer",
             error("InvalidRead", READ % 8, 8, address=8,
                   aux=[NOT_STACKED % 8]),
             "read of 8 bytes through a null pointer (address 8)"),
            ("a second free",
             error("InvalidFree", FREE, None, 0, "inside", 0, True),
             "free of `heap9#1`, which was freed already at step 6"),
            ("new[] given back with delete",
             error("MismatchedFree", MISMATCH, None, 3, "inside", 0),
             "`heap30#1` was allocated with new[] and given back with "
             "delete"),
            ("malloc given back with delete",
             error("MismatchedFree", MISMATCH, None, 4, "inside", 0),
             "`heap40#1` was allocated with malloc and given back with "
             "delete"),
            ("new given back with free",
             error("MismatchedFree", MISMATCH, None, 5, "inside", 0),
             "`heap41#1` was allocated with new and given back with free"),
            ("a branch on an indeterminate value",
             error("UninitCondition", "Conditional jump or move depends on "
                   "uninitialised value(s)"),
             "a branch or a choice depends on an indeterminate value"),
            ("an indeterminate address",
             error("UninitValue", "Use of uninitialised value of size 8"),
             "an indeterminate value is used"),
            ("a system call",
             error("SyscallParam", "Syscall param write(buf) points to "
                   "uninitialised byte(s)"),
             "a system call was given indeterminate bytes (`Syscall param "
             "write(buf) points to uninitialised byte(s)`)"),
            ("memcpy",
             error("Overlap", "Source and destination overlap in "
                   "memcpy(0x1ffefffe92, 0x1ffefffe90, 8)"),
             "the source and the destination of `memcpy` overlap"),
            ("strcpy",
             error("Overlap", "Source and destination overlap in "
                   "strcpy(0x1ffefffe91, 0x1ffefffe90)"),
             "the source and the destination of `strcpy` overlap"),
            ("gcc's checked copy",
             error("Overlap", "Source and destination overlap in "
                   "__memcpy_chk(0x1ffefffe92, 0x1ffefffe90, 8)"),
             "the source and the destination of `__memcpy_chk` overlap"),
        ]
        for name, found, want in cases:
            with self.subTest(name):
                self.assertEqual(
                    findings.error_text(found, BLOCKS, texts.code), want)

    def test_plural(self):
        cases = [(1, "byte", "1 byte"), (0, "byte", "0 bytes"),
                 (2, "byte", "2 bytes"), (12, "block", "12 blocks")]
        for n, noun, want in cases:
            with self.subTest(n=n, noun=noun):
                self.assertEqual(texts.plural(n, noun), want)

    def test_dangling_text(self):
        cases = [({"pointer": "&heap18#1[0]", "to": "[heap]/heap18#1[0]",
                   "dangling": True}, "&heap18#1[0] (dangling)"),
                 ({"pointer": "&heap18#1[0]", "to": "[heap]/heap18#1[0]"},
                  "&heap18#1[0]"),
                 ({"fields": [["next", {"pointer": "&heap13#2",
                                        "to": "[heap]/heap13#2",
                                        "dangling": True}]]},
                  "{next = &heap13#2 (dangling)}")]
        for value, want in cases:
            with self.subTest(want):
                self.assertEqual(texts.text(value), want)

    def test_memcheck_count(self):
        cases = [
            ("one", {"how": "exit", "status": 0, "main": t("0"),
                     "errors": 1},
             "main returned 0; exit status 0. memcheck found 1 memory "
             "error."),
            ("two", {"how": "exit", "status": 1,
                     "exit_call": {"status": 1, "function": "main",
                                   "line": 9, "step": "4"}, "errors": 2},
             "The program called exit(1) in main at line 9; exit status 1. "
             "memcheck found 2 memory errors."),
            ("none", {"how": "exit", "status": 0, "main": t("0"),
                      "errors": 0},
             "main returned 0; exit status 0."),
            ("cut by the cap", {"how": "cap", "rows": 500, "errors": 3},
             "Stopped after 500 rows; the program was still running. "
             "memcheck found 3 memory errors."),
            ("killed by the fault it found",
             {"how": "signal", "signal": "SIGSEGV", "where": None,
              "errors": 1},
             "The program was killed by SIGSEGV."),
            ("killed", {"how": "killed", "errors": 2},
             "The program was killed by a signal.")]
        for name, end, want in cases:
            with self.subTest(name):
                self.assertEqual(ending.ending(end), want)


if __name__ == "__main__":
    unittest.main()
