"""The trace as Markdown: code spans that hold any text, values as text,
output escaped, how a run ended, and a whole trace of a small model."""
import copy
import os
import re
import sys
import unittest

sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "trace"))
import markdown  # noqa: E402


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
                self.assertEqual(markdown.code(text), want)

    def test_code_reads_back(self):
        # Whatever the text, a table cell of it reads back as the text.
        for text in ["x", "a|b", "`", "``x``", "a`|`b", "|", " a`", "<b>",
                     "\\|", "x\\"]:
            with self.subTest(text):
                (cell,) = cells("| " + markdown.code(text) + " |")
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
                self.assertEqual(markdown.text(value), want)

    def test_value(self):
        # In a table: "?" and "-" stand alone, anything else in code.
        cases = [({"indeterminate": True}, "?"),
                 ({"text": "-", "absent": True}, "-"),
                 (t("-"), "`-`"),
                 (t("a|b"), "`a\\|b`"),
                 (ints(1, 2), "`{1, 2}`")]
        for value, want in cases:
            with self.subTest(value=value):
                self.assertEqual(markdown.value(value), want)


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
                self.assertEqual(markdown.escape_output(data), want)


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
            ("cap", {"how": "cap", "rows": 500},
             "Stopped after 500 rows; the program was still running."),
            ("timeout", {"how": "timeout", "seconds": 30},
             "Stopped after 30 seconds; the program was still running."),
        ]
        for name, end, want in cases:
            with self.subTest(name):
                self.assertEqual(markdown.ending(end), want)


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
                self.assertEqual(markdown.heading(name), want)


if __name__ == "__main__":
    unittest.main()
