"""The page of every step: one section a row, only the first shown, and
nothing of the program read as markup."""
import os
import sys
import unittest
from html.parser import HTMLParser

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(HERE, "..", "..", "trace"))
sys.path.insert(0, HERE)
import page  # noqa: E402
import picture  # noqa: E402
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


def parse(text):
    tree = Tree()
    tree.feed(text)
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

    def test_section_heading_and_picture(self):
        for step, line in [("1", 3), ("5", 7), ("8", 10)]:
            with self.subTest(step=step):
                section = self.section(step)
                (h2,) = section.all("h2")
                self.assertEqual(h2.text(), "Step %s: main, line %d"
                                 % (step, line))
                (svg,) = section.all("svg")
                self.assertEqual(svg.attrs["data-step"], step)

    def test_source_with_the_line_marked(self):
        for step, line in [("1", 3), ("7", 9)]:
            with self.subTest(step=step):
                spans = [s for s in self.section(step).all("span")
                         if "line" in s.classes()]
                self.assertEqual([s.text() for s in spans], runs.WALK_SOURCE)
                self.assertEqual([s.attrs["data-line"] for s in spans
                                  if "current" in s.classes()], [str(line)])

    def test_row(self):
        cases = {"1": ["1", "3", "int tab[3] = {4, 5, 6};", "{4, 5, 6}",
                       "-", "-", "-"],
                 "7": ["7", "9", 'char s[16] = "</text><script>";',
                       "{4, 5, 9}", "4", "&tab[1]", runs.HOSTILE]}
        for step, want in cases.items():
            with self.subTest(step=step):
                (table,) = self.section(step).all("table")
                self.assertEqual([th.text() for th in table.all("th")],
                                 ["step", "line", "code", "tab", "wsk", "p",
                                  "s"])
                self.assertEqual([td.text() for td in table.all("td")], want)

    def test_output_so_far(self):
        first = "<b>hi</b>\n"
        both = first + "& more\n"
        want = {"1": "", "3": "", "4": first, "5": first, "6": both,
                "8": both}
        for step, written in want.items():
            with self.subTest(step=step):
                (pre,) = [p for p in self.section(step).all("pre")
                          if "output" in p.classes()]
                self.assertEqual(pre.text(), written)

    def test_program_text_is_text(self):
        # Only the page's own script, and no markup from the program.
        scripts = list(self.tree.root.all("script"))
        self.assertEqual(len(scripts), 1)
        for bit in ("</text>", "<b>", "tab[wsk", "walk <i>"):
            with self.subTest(bit=bit):
                self.assertNotIn(bit, scripts[0].text())
        for tag in ("b", "i"):
            with self.subTest(tag=tag):
                self.assertEqual(list(self.tree.root.all(tag)), [])
        (title,) = self.tree.root.all("title")
        (h1,) = self.tree.root.all("h1")
        self.assertEqual((title.text(), h1.text()), (NAME, NAME))


class Calls(unittest.TestCase):
    def test_sections_as_the_rows_finished(self):
        tree = parse(build(runs.bump(), runs.BUMP_SOURCE, "bump"))
        self.assertEqual(tree.errors, [])
        sections = list(tree.root.all("section"))
        self.assertEqual([s.attrs["data-step"] for s in sections],
                         ["1", "2.1", "2.2", "2"])
        self.assertEqual([next(s.all("h2")).text() for s in sections],
                         ["Step 1: main, line 8", "Step 2.1: bump, line 4",
                          "Step 2.2: bump, line 5", "Step 2: main, line 9"])
        self.assertEqual(["hidden" in s.attrs for s in sections],
                         [False, True, True, True])


if __name__ == "__main__":
    unittest.main()
