"""Pictures and words that follow the shape of memory, of small models
written by hand: an array of arrays as a grid, a reference as another name
for its object, a C string with its terminator and the cells after it,
and the ghost cells out to a far index, a few and then a gap."""
import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(HERE, "..", "..", "trace"))
sys.path.insert(0, HERE)
from renderers import cells  # noqa: E402
from renderers import rows  # noqa: E402
from renderers import markdown  # noqa: E402
from renderers import scene  # noqa: E402
from renderers import texts  # noqa: E402
from runs import GONE, ints, t  # noqa: E402
from test_picture import (SVG, box, classes, drawn, on_edge,  # noqa: E402
                          tip)
from test_picture import cells as cells_of  # noqa: E402


def char(c):
    return t("'%s'" % ("\\0" if c == "\0" else c))


def string(text, chars):
    """A C string: its text, and each cell after it as a character or
    None for one never written."""
    elements = [char(c) if c is not None else {"indeterminate": True}
                for c in chars]
    return {"text": '"%s"' % text, "string": len(text),
            "elements": elements}


def ref(value, name, cell):
    return dict(value, refers=name, to=cell)


def run_of(columns, rows, calls=()):
    """main with the columns [(name, type)] and rows [(step, line,
    values)], and calls [(function, columns, step, rows, callers)]."""
    functions = {"main": {"name": "main", "columns": [
        {"name": n, "type": ty} for n, ty in columns]}}
    out = [{"function": "main", "step": None, "args": [], "entry": [],
            "return": [], "result": t("0"), "returned": True,
            "rows": [{"step": s, "line": line, "frame": "main",
                      "values": v, "globals": [], "callers": []}
                     for s, line, v in rows]}]
    for function, cols, step, crows, callers in calls:
        functions[function] = {"name": function, "columns": [
            {"name": n, "type": ty} for n, ty in cols]}
        out.append({"function": function, "step": step, "args": [],
                    "entry": [], "return": [], "result": None,
                    "returned": True, "rows": [
                        {"step": s, "line": line, "frame": function,
                         "values": v, "globals": [], "callers": callers}
                        for s, line, v in crows]})
    return {"version": 1, "source": {"filename": "s.c", "compdir": "/"},
            "functions": functions, "globals": [], "calls": out,
            "accesses": [], "unwatched": [], "output": [],
            "end": {"how": "exit", "status": 0, "main": t("0")}}


def indices(root, kind):
    """{(of, index): (x, y)} of a grid's row or column indices."""
    return {(e.get("data-of"), int(e.get("data-index"))):
            (int(e.get("x")), int(e.get("y")))
            for e in root.iter(SVG + "text")
            if e.get("class") == kind + "-index"}


def arrow_to(root, target):
    (path,) = [p for p in root.iter(SVG + "path")
               if p.get("class") == "arrow" and p.get("data-to") == target]
    return path


GRID = {"elements": [ints(1, 2, 3), ints(4, 5, 6)]}
TO_M12 = {"pointer": "&m[1][2]", "to": "main/m[1][2]"}


class Grid(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        run = run_of([("m", "int [2][3]"), ("p", "int *")],
                     [("1", 3, [GRID, TO_M12])])
        svg, _ = drawn(run, ["int main(void)"] * 3)
        cls.root = svg["1"]
        cls.cells = dict(cells_of(cls.root))

    def test_rows_under_row_indices_columns_under_column_indices(self):
        rows, columns = indices(self.root, "row"), indices(self.root,
                                                           "column")
        self.assertEqual(sorted(rows), [("main/m", 0), ("main/m", 1)])
        self.assertEqual(sorted(columns), [("main/m", j) for j in range(3)])
        for i in range(2):
            for j in range(3):
                with self.subTest(i=i, j=j):
                    x, y, w, h = box(self.cells["main/m[%d][%d]" % (i, j)])
                    rx, ry = rows[("main/m", i)]
                    cx, cy = columns[("main/m", j)]
                    self.assertTrue(rx <= x and y <= ry <= y + h)
                    self.assertTrue(x <= cx <= x + w and cy < y)
                    # The next row right under this one, the same columns.
                    if i:
                        above = box(self.cells["main/m[0][%d]" % j])
                        self.assertEqual((above[0], above[1] + above[3]),
                                         (x, y))
        self.assertNotIn("main/m[0]", self.cells)
        self.assertNotIn("main/m[1]", self.cells)

    def test_pointer_ends_in_its_cell(self):
        path = arrow_to(self.root, "main/m[1][2]")
        self.assertTrue(on_edge(*tip(self.root, path),
                                box(self.cells["main/m[1][2]"])))

    def test_only_arrays_of_arrays_of_scalars(self):
        cases = [(GRID, True), (ints(1, 2), False),
                 ({"elements": []}, False),
                 ({"elements": [ints(1), {"elements": []}]}, False),
                 ({"elements": [{"fields": [["a", t("1")]]}]}, False),
                 ({"elements": [{"elements": [GRID]}]}, False)]
        for value, grid in cases:
            with self.subTest(value=value):
                self.assertEqual(cells.is_grid(value), grid)


XY = ints(10, 4)


def refs_run():
    """main's xy with x and y naming its elements, u named by f's a, and
    z naming what no cell shows."""
    main = [XY, ref(t("10"), "xy[0]", "main/xy[0]"),
            ref(t("4"), "xy[1]", "main/xy[1]"), t("7"),
            ref(t("5"), "q", "main/q")]
    return run_of(
        [("xy", "int [2]"), ("x", "int &"), ("y", "int &"), ("u", "int"),
         ("z", "int &")],
        [("1", 5, main)],
        [("f", [("a", "int &")], "1",
          [("1.1", 2, [ref(t("7"), "u", "main/u")])],
          [[0, "main", 5, main]])])


class References(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svg, _ = drawn(refs_run(), ["int main()"] * 6)

    def tags(self, step):
        return {g.get("data-on"): g for g in self.svg[step].iter(SVG + "g")
                if g.get("class") == "reference"}

    def test_a_tag_under_what_it_names_and_no_cell(self):
        cases = {"1": {"main/xy[0]": "x", "main/xy[1]": "y"},
                 "1.1": {"main/xy[0]": "x", "main/xy[1]": "y",
                         "main/u": "f::a"}}
        for step, want in cases.items():
            with self.subTest(step=step):
                found = dict(cells_of(self.svg[step]))
                tags = self.tags(step)
                self.assertEqual({on: g.get("data-names")
                                  for on, g in tags.items()}, want)
                for on, g in tags.items():
                    x, y, w, h = box(found[on])
                    tx, ty, tw, th = box(g)
                    self.assertTrue(x <= tx and tx + tw <= x + w, on)
                    self.assertTrue(y + h <= ty <= y + h + 6, on)
                    self.assertEqual(g.find(SVG + "text").text, want[on])
                for name in ("main/x", "main/y", "f/a"):
                    self.assertNotIn(name, found)

    def test_a_reference_to_nothing_drawn_is_a_cell_with_no_arrow(self):
        root = self.svg["1"]
        self.assertEqual(dict(cells_of(root))["main/z"].get("data-value"),
                         "5")
        self.assertEqual([p for p in root.iter(SVG + "path")
                          if p.get("class") == "arrow"], [])

    def test_references(self):
        frames = [scene.Frame("main", "main", 5, [
            ("u", t("1")), ("r", ref(t("1"), "u", "main/u")),
            ("g", ref(t("2"), "::g", "::/g")), ("n", GONE)]),
            scene.Frame("::", "globals", None, [("g", t("2"))]),
            scene.Frame("f", "f", 2, [("a", ref(t("1"), "u", "main/u")),
                                      ("b", ref(t("1"), "w", "main/w"))])]
        tags, hidden = scene.references(frames)
        self.assertEqual(tags, {"main/u": ["r", "f::a"], "::/g": ["main::g"]})
        self.assertEqual(hidden, {("main", "r"), ("main", "g"), ("f", "a")})

    def test_arrow_beside_the_tag(self):
        # A pointer into a tagged element comes in right of the tag.
        main = [XY, ref(t("10"), "xy[1]", "main/xy[1]"),
                {"pointer": "&xy[1]", "to": "main/xy[1]"}]
        run = run_of([("xy", "int [2]"), ("y", "int &"), ("p", "int *")],
                     [("1", 3, main)])
        root = drawn(run, ["x"] * 3)[0]["1"]
        x, y, w, h = box(dict(cells_of(root))["main/xy[1]"])
        tx, ty, tw, th = box(self.tags_of(root)["main/xy[1]"])
        hx, hy = tip(root, arrow_to(root, "main/xy[1]"))
        self.assertTrue(on_edge(hx, hy, (x, y, w, h)))
        self.assertGreater(hx - 8, tx + tw)

    @staticmethod
    def tags_of(root):
        return {g.get("data-on"): g for g in root.iter(SVG + "g")
                if g.get("class") == "reference"}

    def test_said_in_the_trace(self):
        function = {"columns": [{"name": "x", "type": "int &"},
                                {"name": "n", "type": "int"},
                                {"name": "e", "type": "int &"}]}

        def rows(*targets):
            return [{"values": [ref(t("1"), "xy[0]", "main/xy[0]"), t("1"),
                                ref(t("2"), e, "main/" + e) if e else GONE]}
                    for e in targets]
        cases = [
            (rows(None, "a[0]"),
             "`x` refers to `xy[0]`; `e` refers to `a[0]`."),
            (rows("a[0]", "a[0]", "a[1]"),
             "`x` refers to `xy[0]`; `e` refers to `a[0]`, then `a[1]`."),
            (rows(*["a[%d]" % k for k in range(7)]),
             "`x` refers to `xy[0]`; `e` refers to `a[0]`, then `a[1]`, "
             "then `a[2]`, then `a[3]`, then `a[4]`, then 2 more.")]
        for given, said in cases:
            with self.subTest(said=said):
                self.assertEqual(markdown.refers(function, given),
                                 ["", said])
        self.assertEqual(markdown.refers(
            {"columns": [{"name": "n", "type": "int"}]},
            [{"values": [t("1")]}]), [])


class Strings(unittest.TestCase):
    def test_text(self):
        cases = [(string("hi", "hi\0\0\0"), '"hi"'),
                 (string("hi", "hi\0"), '"hi"'),
                 (string("", "\0"), '""'),
                 (string("he", "he\0lo\0"), "{\"he\", '\\0', 'l', 'o', "
                  "'\\0'}"),
                 (string("ok", ["o", "k", "\0", None]),
                  "{\"ok\", '\\0', ?}"),
                 (dict(string("a", "a\0" + "x" * 12), more=5),
                  "{\"a\", '\\0', 'x' <repeats 12 times>, ... 5 more}")]
        for value, text in cases:
            with self.subTest(text=text):
                self.assertEqual(texts.text(value), text)

    def test_drawn_as_text_terminator_and_cells(self):
        value = string("he", "he\0lo\0")
        marks = {"main/w[1]": ["changed"], "main/w[3]": ["read"]}
        d = cells.Drawing()
        rows.draw_value(d, "main/w", 0, 20, value, marks,
                         ("i", 1, "main"))
        svg = "<svg xmlns='http://www.w3.org/2000/svg'>%s</svg>" % \
            "".join(d.parts)
        import xml.etree.ElementTree as ET
        root = ET.fromstring(svg)
        found = dict(cells_of(root))
        self.assertEqual(list(found), ["main/w"] + ["main/w[%d]" % k
                                                    for k in range(2, 6)])
        self.assertEqual(found["main/w"].get("data-value"), '"he"')
        self.assertIn("changed", classes(found["main/w"]))
        self.assertIn("read", classes(found["main/w[3]"]))
        self.assertEqual([k for k, g in found.items()
                          if "terminator" in classes(g)], ["main/w[2]"])
        self.assertEqual([found[k].get("data-value") for k in found][1:],
                         ["'\\0'", "'l'", "'o'", "'\\0'"])
        # The cursor under the text's second character, right of its middle.
        (cursor,) = [g for g in root.iter(SVG + "g")
                     if g.get("class") == "cursor"]
        mid = int(re.match(r"M(-?\d+)", cursor.find(SVG + "path")
                           .get("d")).group(1))
        x, _, w, _ = box(found["main/w"])
        self.assertTrue(x + w / 2 < mid < x + w)


    def test_the_characters_touched_marked_under_the_text(self):
        # The step wrote s[0], read s[2], and read and wrote s[4]; the text
        # one cell, each of those three marked under it, what it wrote as
        # written.
        value = string("oellh", "oellh\0")
        marks = {"main/s[0]": ["changed"], "main/s[4]": ["read", "changed"],
                 "main/s[2]": ["read"]}
        d = cells.Drawing()
        rows.draw_value(d, "main/s", 0, 20, value, marks, None)
        import xml.etree.ElementTree as ET
        root = ET.fromstring("<svg xmlns='http://www.w3.org/2000/svg'>%s"
                             "</svg>" % "".join(d.parts))
        text = dict(cells_of(root))["main/s"]
        bars = [(r.get("class"), int(r.get("data-index")),
                 int(r.get("x")) + int(r.get("width")) / 2, int(r.get("y")))
                for r in text.iter(SVG + "rect") if r.get("data-index")]
        self.assertEqual([(c, k) for c, k, _, _ in bars],
                         [("char changed", 0), ("char read", 2),
                          ("char changed", 4)])
        x, y, w, h = box(text)
        mids = [m for _, _, m, _ in bars]
        self.assertEqual(mids, sorted(mids))
        self.assertTrue(x < mids[0] < x + w / 2 - 10 and
                        abs(mids[1] - (x + w / 2)) < 4 and
                        x + w / 2 + 10 < mids[2] < x + w, (x, w, mids))
        self.assertTrue(all(y + h / 2 + 6 < top < y + h - 4
                            for _, _, _, top in bars))
        d = cells.Drawing()
        rows.draw_value(d, "main/s", 0, 20, value, {}, None)
        self.assertNotIn('class="char', "".join(d.parts))


class Ghosts(unittest.TestCase):
    def test_ghost_positions(self):
        cases = [((10, [None]), []), ((10, [3]), []),
                 ((10, [10]), [10]), ((10, [11]), [10, 11]),
                 ((10, [12]), [10, 11, 12]), ((10, [13]), [10, 11, 12, 13]),
                 ((10, [273]), [10, 11, 12, 273]),
                 ((10, [-1]), [-1]), ((10, [-50]), [-50, -3, -2, -1]),
                 ((3, [4, 100]), [3, 4, 5, 100]),
                 ((3, [-2, 5]), [-2, -1, 3, 4, 5])]
        for (length, positions), want in cases:
            with self.subTest(length=length, positions=positions):
                self.assertEqual(rows.ghost_positions(length, positions),
                                 want)

    def test_a_far_cursor(self):
        lines = ["int tab[10];", "tab[i] = 1;"]
        for i, ghosts, gap in [(273, [10, 11, 12, 273], "12 273"),
                               (-40, [-40, -3, -2, -1], "-40 -3"),
                               (12, [10, 11, 12], None)]:
            with self.subTest(i=i):
                run = run_of([("tab", "int [10]"), ("i", "int")],
                             [("1", 2, [ints(*range(10)), t(str(i))])])
                root = drawn(run, lines)[0]["1"]
                found = cells_of(root)
                self.assertEqual(
                    [c for c, g in found if "ghost" in classes(g)],
                    ["main/tab[%d]" % k for k in ghosts])
                gaps = [g.get("data-between") for g in root.iter(SVG + "g")
                        if g.get("class") == "gap"]
                self.assertEqual(gaps, [gap] if gap else [])
                (cursor,) = [g for g in root.iter(SVG + "g")
                             if g.get("class") == "cursor"]
                x, _, w, _ = box(dict(found)["main/tab[%d]" % i])
                mid = int(re.match(r"M(-?\d+)", cursor.find(SVG + "path")
                                   .get("d")).group(1))
                self.assertEqual(mid, x + w // 2)
                # The gap lies between the cells either side of it.
                if gap:
                    a, b = ["main/tab[%d]" % int(k) for k in gap.split()]
                    left, right = box(dict(found)[a]), box(dict(found)[b])
                    self.assertGreater(right[0], left[0] + left[2])


if __name__ == "__main__":
    unittest.main()
