"""The page of every step: one section a row, only the first shown, and
nothing of the program read as markup."""
import base64
import os
import re
import sys
import unittest
import zlib
from html.parser import HTMLParser

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(HERE, "..", "..", "trace"))
sys.path.insert(0, HERE)
from renderers import ending, page  # noqa: E402
from renderers import picture  # noqa: E402
import runs  # noqa: E402

VOID = {"meta", "input", "br", "img", "link", "hr", "source"}


class Node:
    def __init__(self, tag, attrs):
        self.tag = tag
        self.attrs = dict(attrs)
        self.children = []  # Nodes and strings

    def text(self):
        return "".join(c if isinstance(c, str) else c.text()
                       for c in self.children)

    def all(self, tag=None, **attrs):
        for child in self.children:
            if isinstance(child, Node):
                if (tag is None or child.tag == tag) and all(
                        child.attrs.get(k) == v for k, v in attrs.items()):
                    yield child
                yield from child.all(tag, **attrs)

    def classes(self):
        return (self.attrs.get("class") or "").split()


class Tree(HTMLParser):
    """The page as a tree; an end tag that closes any but the innermost
    open element is an error."""

    def __init__(self):
        super().__init__()
        self.root = Node(None, [])
        self.open = [self.root]
        self.errors = []

    def handle_starttag(self, tag, attrs):
        node = Node(tag, attrs)
        self.open[-1].children.append(node)
        if tag not in VOID:
            self.open.append(node)

    def handle_startendtag(self, tag, attrs):
        self.open[-1].children.append(Node(tag, attrs))

    def handle_endtag(self, tag):
        if self.open[-1].tag != tag:
            self.errors.append("</%s> in <%s>" % (tag, self.open[-1].tag))
            return
        self.open.pop()

    def handle_data(self, data):
        self.open[-1].children.append(data)


PACKED = re.compile(r'<script type="application/octet-stream" '
                    r'id="packed">([^<]*)</script>')
SHELL = re.compile(r'(<section class="step"[^>]*>)\n(</section>)')


def unpacked(text):
    """The page as its script leaves it once each step has been shown:
    the steps after the first, deflated in one data block, each in its
    own section."""
    found = PACKED.search(text)
    if not found:
        return text
    parts = iter(zlib.decompress(base64.b64decode(found.group(1)), -15)
                 .decode().split("\0"))
    filled = SHELL.sub(lambda m: m.group(1) + next(parts) + m.group(2), text)
    assert next(parts, None) is None, "a part with no section"
    return filled


def parse(text):
    tree = Tree()
    tree.feed(unpacked(text))
    tree.close()
    return tree


def build(run, lines, name):
    return page.page(run, name, lines, picture.render_all(run, lines))


NAME = "walk <i>&</i>"


class Walk(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.html = build(runs.walk(), runs.WALK_SOURCE, NAME)
        cls.tree = parse(cls.html)
        cls.sections = list(cls.tree.root.all("section"))

    def section(self, step):
        (found,) = [s for s in self.sections
                    if s.attrs.get("data-step") == step]
        return found

    def test_well_formed(self):
        self.assertEqual(self.tree.errors, [])
        self.assertEqual([n.tag for n in self.tree.open], [None])
        self.assertTrue(self.html.startswith("<!DOCTYPE html>"))

    def test_one_section_a_row_only_the_first_shown(self):
        self.assertEqual([s.attrs.get("data-step") for s in self.sections],
                         [str(n) for n in range(1, 9)])
        self.assertEqual(["hidden" in s.attrs for s in self.sections],
                         [False] + [True] * 7)
        (slider,) = self.tree.root.all("input", id="slider")
        self.assertEqual((slider.attrs["min"], slider.attrs["max"]),
                         ("0", "7"))

    def test_steps_after_the_first_packed_and_the_controls_wait(self):
        # As the page arrives, before its script: the first step whole, the
        # others empty, the controls that move between them off.
        raw = Tree()
        raw.feed(self.html)
        sections = list(raw.root.all("section"))
        self.assertEqual([len([c for c in s.children if isinstance(c, Node)])
                          > 0 for s in sections], [True] + [False] * 7)
        self.assertEqual({i: "disabled" in next(raw.root.all(id=i)).attrs
                          for i in ("slider", "prev", "next", "play")},
                         dict.fromkeys(("slider", "prev", "next", "play"),
                                       True))
        one = runs.walk()
        del one["calls"][0]["rows"][1:]
        html = build(one, runs.WALK_SOURCE, NAME)
        self.assertNotIn('id="packed"', html)
        raw = Tree()
        raw.feed(html)
        self.assertEqual([i for i in ("slider", "prev", "next", "play")
                          if "disabled" in next(raw.root.all(id=i)).attrs],
                         [])

    def test_section_heading_and_picture(self):
        for step, line in [("1", 3), ("5", 7), ("8", 10)]:
            with self.subTest(step=step):
                section = self.section(step)
                (h2,) = section.all("h2")
                self.assertEqual(h2.text(), "Step %s: main, after line %d"
                                 % (step, line))
                (svg,) = section.all("svg")
                self.assertEqual(svg.attrs["data-step"], step)

    def test_source_once_marked_for_the_first_step(self):
        (pre,) = [p for p in self.tree.root.all("pre")
                  if "source" in p.classes()]
        spans = [s for s in pre.all("span") if "line" in s.classes()]
        self.assertEqual([s.text() for s in spans], runs.WALK_SOURCE)
        self.assertEqual([s.attrs["data-line"] for s in spans],
                         [str(n) for n in range(1, 12)])
        for section in self.sections:
            self.assertEqual(list(section.all("pre")), [])
        # Without the script: step 1 ran line 3, and line 4 runs next.
        self.assertEqual({kind: [s.attrs["data-line"] for s in spans
                                 if kind in s.classes()]
                          for kind in ("ran", "next", "caller")},
                         {"ran": ["3"], "next": ["4"], "caller": []})

    def test_each_step_names_its_lines(self):
        # The line that ran, the next row's line, none after the last.
        lines = [3, 4, 5, 6, 7, 8, 9, 10]
        for k, section in enumerate(self.sections):
            with self.subTest(step=section.attrs["data-step"]):
                self.assertEqual(section.attrs["data-ran"], str(lines[k]))
                self.assertEqual(section.attrs["data-next"],
                                 str(lines[k + 1]) if k < 7 else "")
                self.assertEqual(section.attrs["data-callers"], "")

    def test_the_end(self):
        (banner,) = self.tree.root.all("p", id="ending")
        self.assertEqual(banner.text(), "How the run ended: main returned 4; "
                         "exit status 4.")
        ended = [s.attrs["data-step"] for s in self.sections
                 if any("ended" in p.classes() for p in s.all("p"))]
        self.assertEqual(ended, ["8"])
        (p,) = [p for p in self.section("8").all("p")
                if "ended" in p.classes()]
        self.assertIn("main returned 4; exit status 4.", p.text())

    def test_legend(self):
        (legend,) = [u for u in self.tree.root.all("ul")
                     if "legend" in u.classes()]
        items = {li.attrs["data-key"]: li for li in legend.all("li")}
        self.assertEqual(sorted(items), sorted(
            ["ran", "next", "caller", "erred", "changed", "read",
             "indeterminate", "dangling", "ghost", "freed", "leaked",
             "chars", "cursor"]))
        # A string's characters marked as the pictures mark them.
        self.assertEqual([(r.attrs["class"], r.attrs["data-index"])
                          for r in items["chars"].all("rect")
                          if "data-index" in r.attrs],
                         [("char changed", "0"), ("char read", "1")])
        # Blocks outlined as the pictures outline them, a cursor as drawn.
        for key, dash, stroke in [("freed", "8 5", "#444444"),
                                  ("leaked", None, "#b3261e")]:
            with self.subTest(key=key):
                (rect,) = items[key].all("rect")
                self.assertEqual((rect.attrs.get("stroke-dasharray"),
                                  rect.attrs["stroke"]), (dash, stroke))
        (cursor,) = [g for g in items["cursor"].all("g")
                     if "cursor" in g.classes()]
        self.assertEqual((cursor.text(), len(list(cursor.all("path")))),
                         ("i = 2", 1))
        for kind in ("ran", "next", "caller", "erred"):
            with self.subTest(kind=kind):
                (sample,) = items[kind].all("span")
                self.assertIn(kind, sample.classes())
        # The pictures' own cells: their classes and their text.
        want = {"changed": (["changed"], "7"), "read": (["read"], "5"),
                "indeterminate": ([], "?"), "dangling": (["dangling"], None),
                "ghost": (["ghost"], "")}
        for key, (marks, shown) in want.items():
            with self.subTest(key=key):
                (g,) = items[key].all("g")
                self.assertEqual([c for c in g.classes() if c != "cell"],
                                 marks)
                if shown is not None:
                    self.assertEqual(g.text(), shown)

    def test_row(self):
        cases = {"1": ["3", "int tab[3] = {4, 5, 6};", "{4, 5, 6}",
                       "-", "-", "-"],
                 "7": ["9", 'char s[16] = "</text><script>";',
                       "{4, 5, 9}", "4", "&tab[1]", runs.HOSTILE]}
        for step, want in cases.items():
            with self.subTest(step=step):
                (table,) = self.section(step).all("table")
                self.assertEqual([th.text() for th in table.all("th")],
                                 ["line", "code", "tab", "wsk", "p", "s"])
                self.assertEqual([td.text() for td in table.all("td")], want)

    def test_own_columns_named_otherwise_beside_a_local_of_their_name(self):
        cases = [(["tab", "wsk", "p", "s"], ["line", "code"]),
                 (["line", "wsk", "p", "s"], ["line no.", "code"]),
                 (["tab", "step", "code", "s"], ["line", "line's code"])]
        for names, own in cases:
            with self.subTest(names=names):
                run = runs.walk()
                for column, local in zip(
                        run["functions"]["main"]["columns"], names):
                    column["name"] = local
                (call,) = [c for c in run["calls"] if c["function"] == "main"]
                head, _ = page.row_table(run, call, call["rows"][0],
                                         runs.WALK_SOURCE)
                self.assertEqual(re.findall(r"<th>(.*?)</th>", head),
                                 [page.text(h) for h in own + names])

    def test_output_once_and_how_much_each_step_shows(self):
        (pre,) = [p for p in self.tree.root.all("pre")
                  if "output" in p.classes()]
        # The parser drops the line break that follows <pre>.
        self.assertEqual(pre.text(), "\n<b>hi</b>\n& more\n")
        self.assertEqual([s.attrs["data-written"] for s in self.sections],
                         ["0", "0", "0", "10", "10", "17", "17", "17"])

    def test_each_piece_of_data_once(self):
        # A line that never runs, and the output's last line, which every
        # step after it shows: in the page once, whatever the steps.
        for bit in ("int main(void)", "&amp; more"):
            with self.subTest(bit=bit):
                self.assertEqual(self.html.count(bit), 1)

    def test_each_picture_draws_its_own_arrowheads(self):
        # A marker in a hidden section draws nowhere, and an id names the
        # first element that has it: each picture needs its own.
        ids = re.findall(r'<marker id="([^"]+)"', self.html)
        self.assertEqual(len(ids), len(set(ids)))
        for section in self.sections:
            (svg,) = section.all("svg")
            mine = {m.attrs["id"] for m in svg.all("marker")}
            used = {re.fullmatch(r"url\(#(.+)\)", p.attrs["marker-end"])
                    .group(1) for p in svg.all("path")
                    if "marker-end" in p.attrs}
            with self.subTest(step=section.attrs["data-step"]):
                self.assertTrue(used <= mine, (used, mine))
                if section.attrs["data-step"] not in ("1", "2"):
                    self.assertTrue(used)  # p's arrow

    def test_program_text_is_text(self):
        # Only the page's own script and the steps' data block, which no
        # browser runs, and no markup from the program.
        data, script = self.tree.root.all("script")
        self.assertNotIn("type", script.attrs)
        self.assertEqual((data.attrs, re.fullmatch(
            "[A-Za-z0-9+/]+=*", data.text()) is not None), (
                {"type": "application/octet-stream", "id": "packed"}, True))
        for bit in ("</text>", "<b>", "tab[wsk", "walk <i>"):
            with self.subTest(bit=bit):
                self.assertNotIn(bit, script.text())
        for tag in ("b", "i"):
            with self.subTest(tag=tag):
                self.assertEqual(list(self.tree.root.all(tag)), [])
        (title,) = self.tree.root.all("title")
        (h1,) = self.tree.root.all("h1")
        self.assertEqual((title.text(), h1.text()), (NAME, NAME))


class Calls(unittest.TestCase):
    def test_callers_and_next_lines(self):
        tree = parse(build(runs.bump(), runs.BUMP_SOURCE, "bump"))
        got = [(s.attrs["data-step"], s.attrs["data-ran"],
                s.attrs["data-next"], s.attrs["data-callers"])
               for s in tree.root.all("section")]
        # main's line 9 calls bump, lines 4 and 5, and is done after.
        self.assertEqual(got, [("1", "8", "4", ""), ("2.1", "4", "5", "9"),
                               ("2.2", "5", "9", "9"), ("2", "9", "", "")])

    def test_sections_as_the_rows_finished(self):
        tree = parse(build(runs.bump(), runs.BUMP_SOURCE, "bump"))
        self.assertEqual(tree.errors, [])
        sections = list(tree.root.all("section"))
        self.assertEqual([s.attrs["data-step"] for s in sections],
                         ["1", "2.1", "2.2", "2"])
        # One numbering, the slider's; the trace's label in the title.
        self.assertEqual([next(s.all("h2")).text() for s in sections],
                         ["Step 1: main, after line 8",
                          "Step 2: bump, depth 2, after line 4",
                          "Step 3: bump, depth 2, after line 5",
                          "Step 4: main, after line 9"])
        self.assertEqual([next(s.all("h2")).attrs["title"] for s in sections],
                         ["step 1 of the trace", "step 2.1 of the trace",
                          "step 2.2 of the trace", "step 2 of the trace"])
        self.assertEqual(["hidden" in s.attrs for s in sections],
                         [False, True, True, True])

    def test_depths(self):
        def call(step, *rows):
            return {"step": step, "rows": [{"step": r} for r in rows]}
        cases = [
            ("main and a recursion two deep",
             [call(None, "1", "2"), call("2", "2.1", "2.2"),
              call("2.1", "2.1.1")], [1, 2, 3]),
            ("two calls from one row of main",
             [call(None, "1"), call("1", "1.1"), call("1", "1.2")],
             [1, 2, 2]),
            # --function: main has no rows, its calls no row that made them.
            ("calls made where no row ran",
             [call(None), call(None, "1", "2"), call("2", "2.1")],
             [1, None, None]),
        ]
        for what, calls, want in cases:
            with self.subTest(what):
                self.assertEqual(page.depths({"calls": calls}), want)


    def test_a_call_returns_at_its_last_step(self):
        # bump(q = &tab[1]) gives 3 at 2.2, its closing row; nowhere else.
        tree = parse(build(runs.bump(), runs.BUMP_SOURCE, "bump"))
        said = [(s.attrs["data-step"], p.text())
                for s in tree.root.all("section")
                for p in s.all("p") if "returned" in p.classes()]
        self.assertEqual(said, [("2.2", "bump(q = &tab[1]) returned 3.")])
        run = runs.bump()
        run["calls"][1]["result"] = None  # a void one
        tree = parse(build(run, runs.BUMP_SOURCE, "bump"))
        self.assertEqual([p.text() for p in tree.root.all("p")
                          if "returned" in p.classes()],
                         ["bump(q = &tab[1]) returned."])
        run["calls"][1]["returned"] = False
        tree = parse(build(run, runs.BUMP_SOURCE, "bump"))
        self.assertEqual([p for p in tree.root.all("p")
                          if "returned" in p.classes()], [])

class Predict(unittest.TestCase):
    """Predict mode's markup, the same on every run: its button in the
    controls, its question and its Check hidden until asked, its count
    hidden until on, and its marks in the legend, each with a glyph."""

    def test_markup(self):
        for run, lines in ((runs.walk(), runs.WALK_SOURCE),
                           (runs.bump(), runs.BUMP_SOURCE)):
            tree = parse(build(run, lines, "p"))
            with self.subTest(lines=lines[0]):
                (nav,) = tree.root.all("nav")
                (button,) = nav.all("button", id="predict")
                self.assertEqual((button.text(), button.attrs["aria-pressed"]),
                                 ("predict (p)", "false"))
                (score,) = nav.all("output", id="score")
                self.assertIn("hidden", score.attrs)
                (quiz,) = tree.root.all("div", id="quiz")
                self.assertIn("hidden", quiz.attrs)
                (ask,) = quiz.all("p", id="ask")
                self.assertEqual(ask.text(), (
                    "What will the next step change? Click the cells you "
                    "expect it to write, then press Enter or Check."))
                (check,) = quiz.all("button", id="check")
                self.assertEqual(check.text(), "Check")
                (verdict,) = tree.root.all("p", id="verdict")
                self.assertIn("hidden", verdict.attrs)
                # No step's cell marked before the script asks.
                self.assertEqual([c for s in tree.root.all("section")
                                  for g in s.all("g") for c in g.classes()
                                  if c.startswith("p-")], [])

    def test_legend(self):
        tree = parse(build(runs.walk(), runs.WALK_SOURCE, "walk"))
        (legend,) = tree.root.all("details", id="legend")
        (marks,) = legend.all("ul", id="predict-legend")
        self.assertIn("hidden", marks.attrs)
        got = {}
        for li in marks.all("li"):
            (g,) = li.all("g")
            glyphs = [t.text() for t in g.all("text")
                      if "p-glyph" in t.classes()]
            (rect,) = g.all("rect")
            got[li.attrs["data-key"]] = (
                [c for c in g.classes() if c != "cell"], glyphs,
                rect.attrs.get("stroke-dasharray"),
                "".join(c for c in li.children if isinstance(c, str)).strip())
        self.assertEqual(got, {
            "p-guessed": (["p-guessed"], ["?"], None,
                          "a cell you guessed the next step writes"),
            "p-right": (["p-right"], ["\u2713"], None,
                        "right: guessed, and the step wrote it"),
            "p-wrong": (["p-wrong"], ["\u2717"], None,
                        "wrong: guessed, but the step did not write it"),
            "p-missed": (["p-missed"], ["!"], None,
                         "missed: the step wrote it, not guessed")})
        # Told apart by their lines too, not by colour alone.
        dashes = {k: re.search(r"g\.cell\.%s > rect \{[^}]*"
                               r"stroke-dasharray: ([^;]+);" % k,
                               page.STYLE).group(1)
                  for k in got}
        self.assertEqual(len(set(dashes.values())), 4, dashes)


class Errors(unittest.TestCase):
    """runs.linked_list: one memory error, at step 5, line 20."""

    def test_marked_and_found(self):
        run = runs.linked_list()
        drawn = picture.render_all(run, runs.LIST_SOURCE)
        steps = [d[0] for d in drawn]
        tree = parse(page.page(run, "list", runs.LIST_SOURCE, drawn))
        (slider,) = tree.root.all("input", id="slider")
        self.assertEqual(slider.attrs.get("list"), "errors")
        (ticks,) = tree.root.all("datalist", id="errors")
        self.assertEqual([o.attrs["value"] for o in ticks.all("option")],
                         [str(steps.index("5"))])
        self.assertEqual(len(list(tree.root.all("button", id="next-error"))),
                         1)
        self.assertEqual([l.attrs["data-line"] for l in tree.root.all("span")
                          if {"line", "erred"} <= set(l.classes())], ["20"])

    def test_a_block_lost_at_its_step(self):
        # heap9#2's only pointer is in the first node, which step 6 frees.
        run = runs.linked_list()
        drawn = picture.render_all(run, runs.LIST_SOURCE)
        tree = parse(page.page(run, "list", runs.LIST_SOURCE, drawn))
        said = [(s.attrs["data-step"], p.text())
                for s in tree.root.all("section")
                for p in s.all("p") if "lost" in p.classes()]
        self.assertEqual(said, [(
            "6", "Lost: heap9#2 (16 bytes, allocated at line 9) can no "
            "longer be reached: no local, no global and no block still "
            "reached holds its address.")])

    def test_none(self):
        tree = parse(build(runs.walk(), runs.WALK_SOURCE, "walk"))
        self.assertEqual(list(tree.root.all("datalist")), [])
        self.assertEqual(list(tree.root.all("button", id="next-error")), [])
        (slider,) = tree.root.all("input", id="slider")
        self.assertNotIn("list", slider.attrs)

def output(*entries):
    return [{"step": step, "stream": "stdout", "data": data}
            for step, data in entries]


class Written(unittest.TestCase):
    """How many characters of the output each step shows, for the steps
    1, 2.1, 2.2, 2: bump's rows finish before main's row 2."""
    STEPS = ["1", "2.1", "2.2", "2"]

    def counts(self, *entries):
        run = {"output": output(*entries)}
        return page.written_by_step(run, self.STEPS)

    def test_from_its_own_step_on(self):
        self.assertEqual(self.counts(("1", "ab"), ("2.2", "c")),
                         ("abc", [2, 2, 3, 3]))

    def test_written_before_a_later_entry_shows_with_it(self):
        # main's line 9 wrote "a" before it called bump, which wrote "b".
        self.assertEqual(self.counts(("2", "a"), ("2.1", "b")),
                         ("ab", [0, 2, 2, 2]))
        self.assertEqual(self.counts(("2.2", "b"), ("2", "a")),
                         ("ba", [0, 0, 1, 2]))

    def test_written_with_no_row_running(self):
        # Before main's first row, or after its last: exit's flush.
        self.assertEqual(self.counts((None, "x"), ("1", "y")),
                         ("xy", [2, 2, 2, 2]))
        self.assertEqual(self.counts(("1", "y"), (None, "z")),
                         ("yz", [1, 1, 1, 2]))
        self.assertEqual(self.counts((None, "z")), ("z", [0, 0, 0, 1]))

    def test_no_rows(self):
        self.assertEqual(page.written_by_step(
            {"output": output((None, "z"))}, []), ("z", []))


class Text(unittest.TestCase):
    def test_kept_character_for_character(self):
        # A parser turns a raw CR into LF and drops a raw NUL.
        got = page.text("a\r\nb\0<c>&")
        self.assertNotIn("\r", got)
        self.assertNotIn("\0", got)
        self.assertEqual(got, "a&#13;\nb&#0;&lt;c&gt;&amp;")
        self.assertEqual(page.attribute('"\r'), "&quot;&#13;")

    def test_output_in_the_page(self):
        run = runs.walk()
        run["output"] = output(("2", "\n\r\n\0x"))
        tree = parse(build(run, runs.WALK_SOURCE, "walk"))
        (pre,) = [p for p in tree.root.all("pre") if "output" in p.classes()]
        self.assertEqual(pre.text(), "\n\n\r\n\ufffdx")
        self.assertEqual([s.attrs["data-written"]
                          for s in tree.root.all("section")][:3],
                         ["0", "5", "5"])


class Ending(unittest.TestCase):
    def test_words(self):
        cases = [
            ({"how": "exit", "status": 0, "main": {"text": "0"}},
             "main returned 0; exit status 0."),
            ({"how": "signal", "signal": "SIGSEGV",
              "where": {"function": "main", "line": 7}},
             "The program was killed by SIGSEGV in main at line 7."),
            # The page's own text: no code span's backticks.
            ({"how": "signal", "signal": "SIGSEGV",
              "where": {"function": "named<script>", "line": 7}},
             "The program was killed by SIGSEGV in named<script> at line "
             "7."),
            ({"how": "cap", "rows": 2000},
             "Stopped after 2000 rows; the program was still running. "
             "The step cap stopped it; --steps raises it."),
            ({"how": "timeout", "seconds": 10},
             "Stopped after 10 seconds; the program was still running. "
             "The timeout stopped it; --timeout raises it."),
            ({"how": "exit", "status": 0, "capped": 5},
             "Stopped after 5 rows; the program then ran on untraced to its "
             "end: the program ended; exit status 0. The step cap stopped "
             "its rows; --steps raises it."),
            ({"how": "timeout", "seconds": 10, "capped": 5},
             "Stopped after 5 rows; the program then ran on untraced and was "
             "still running when the timeout stopped it, after 10 seconds. "
             "The step cap stopped its rows; --steps raises it. The timeout "
             "stopped it; --timeout raises it."),
            ({"how": "exit", "status": 3, "exit_call": {
                "status": 3, "function": "main", "line": 4, "step": "2"}},
             "The program called exit(3) in main at line 4; exit status 3.")]
        for end, want in cases:
            with self.subTest(end=end):
                self.assertEqual(ending.banner(end), want)
                run = runs.walk()
                run["end"] = end
                tree = parse(build(run, runs.WALK_SOURCE, "walk"))
                (banner,) = tree.root.all("p", id="ending")
                self.assertEqual(banner.text(), "How the run ended: " + want)

    def test_no_rows(self):
        run = runs.walk()
        run["calls"][0]["rows"] = []
        run["accesses"] = []
        tree = parse(build(run, runs.WALK_SOURCE, "walk"))
        self.assertEqual(tree.errors, [])
        self.assertEqual(list(tree.root.all("section")), [])


if __name__ == "__main__":
    unittest.main()
