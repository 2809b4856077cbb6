"""The pictures' layout at any depth and any length, of models written by
hand: the frames of a recursion as a call stack, one box under another,
the picture as wide at depth 8 as at depth 1 and no wider than its
WIDTH; no text drawn below the legible size on the page; a long array
wrapped into rows, each under its indices; and an array the recorder cut
short drawn where the step touched it, the rest said in words."""
import os
import sys
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(HERE, "..", "..", "trace"))
sys.path.insert(0, HERE)
from renderers import cells as shapes  # noqa: E402
from renderers import picture  # noqa: E402
import runs  # noqa: E402
from runs import ints, t  # noqa: E402
from test_picture import SVG, box, cells, drawn, on_edge, tip  # noqa: E402
from test_shapes import run_of  # noqa: E402

DEPTH = 8
FACT = ["int fact(int n)", "{", "    if (n <= 1)", "        return 1;",
        "    return n * fact(n - 1);", "}", "int main(void)", "{",
        "    int tab[6] = {3, -3, 5, 2, 9, 8};",
        "    int r = fact(8);", "    return r;", "}"]
TAB = ints(3, -3, 5, 2, 9, 8)


def label(depth):
    return "fact#%d" % depth


def recursion():
    """main, whose step 1 calls fact(8), down to fact(1): each call's row
    .1 tests n, and its row .2 makes the next call; the deepest returns."""
    main_values = [TAB, t("-")]
    calls = [{"function": "main", "step": None, "args": [], "entry": [],
              "return": [], "result": t("0"), "returned": True,
              "rows": [{"step": "1", "line": 10, "frame": "main",
                        "values": [TAB, t("40320")], "globals": [],
                        "callers": []}]}]
    callers = [[0, "main", 10, main_values]]
    step = "1"
    for depth in range(1, DEPTH + 1):
        n = t(str(DEPTH + 1 - depth))
        rows = [{"step": step + ".1", "line": 3, "frame": label(depth),
                 "values": [n], "globals": [], "callers": list(callers)}]
        if depth < DEPTH:
            rows.append({"step": step + ".2", "line": 5,
                         "frame": label(depth), "values": [n],
                         "globals": [], "callers": list(callers)})
        calls.append({"function": "fact", "step": step, "args": [],
                      "entry": [], "return": [], "result": None,
                      "returned": True, "rows": rows})
        callers = callers + [[depth, label(depth), 5, [n]]]
        step += ".2"
    return {"version": 1, "source": {"filename": "f.c", "compdir": "/"},
            "functions": {"main": {"name": "main", "columns": [
                {"name": "tab", "type": "int [6]"},
                {"name": "r", "type": "int"}]},
                "fact": {"name": "fact", "columns": [
                    {"name": "n", "type": "int"}]}},
            "globals": [], "calls": calls, "accesses": [], "unwatched": [],
            "output": [], "end": {"how": "exit", "status": 0,
                                  "main": t("0")}}


def frame_boxes(root):
    """{frame label: its box's rectangle}."""
    return {g.get("data-frame"): box(g.find(SVG + "rect"))
            for g in root.iter(SVG + "g")
            if "frame" in (g.get("class") or "").split()}


def depth_steps():
    """{depth: the step of the deepest call's row .1 at that depth}."""
    return {d: "1" + ".2" * (d - 1) + ".1" for d in range(1, DEPTH + 1)}


class Stack(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svg, cls.order = drawn(recursion(), FACT)

    def test_frames_stack_vertically_with_depth(self):
        for depth, step in depth_steps().items():
            with self.subTest(depth=depth):
                boxes = frame_boxes(self.svg[step])
                # The running frame on top, each caller under its callee.
                order = [label(d) for d in range(depth, 0, -1)] + ["main"]
                self.assertEqual(sorted(boxes), sorted(order))
                placed = [boxes[name] for name in order]
                self.assertEqual(len({(x, w) for x, _, w, _ in placed}), 1)
                for (_, y, _, h), (_, below, _, _) in zip(placed,
                                                          placed[1:]):
                    self.assertLess(y + h, below)  # apart, not over
                height = int(self.svg[step].get("height"))
                self.assertGreaterEqual(height, placed[-1][1] +
                                        placed[-1][3])

    def test_width_the_same_at_every_depth(self):
        steps = depth_steps()
        widths = {int(self.svg[s].get("width")) for s in self.order}
        self.assertEqual(len(widths), 1)
        self.assertLessEqual(widths.pop(), picture.WIDTH)
        # Drawn alone too: depth grows the height, not the width.
        run = recursion()
        alone = {step: picture.drawing(FACT, frames, {})[1:]
                 for step, _, _, frames in picture.steps(run)}
        (w1, h1), (w8, h8) = alone[steps[1]], alone[steps[DEPTH]]
        self.assertEqual(w1, w8)
        self.assertGreater(h8, h1)

    def test_every_step_as_wide_as_the_widest(self):
        # walk's cursor leaves its array at step 5: wider cells, drawn at
        # the scale of the others all the same.
        svg, order = drawn(runs.walk(), runs.WALK_SOURCE)
        alone = {step: picture.drawing(runs.WALK_SOURCE, frames, {})[1]
                 for step, _, _, frames in picture.steps(runs.walk())}
        self.assertGreater(len(set(alone.values())), 1)
        self.assertEqual({int(svg[s].get("width")) for s in order},
                         {max(alone.values())})

    def test_arrow_into_a_caller_far_down(self):
        # fact#8's q, were it a pointer to main's tab[4], ends on that cell.
        run = recursion()
        deepest = run["calls"][DEPTH]["rows"][0]
        deepest["values"] = [{"pointer": "&tab[4]", "to": "main/tab[4]"}]
        svg, _ = drawn(run, FACT)
        root = svg[depth_steps()[DEPTH]]
        (path,) = [p for p in root.iter(SVG + "path")
                   if p.get("class") == "arrow"]
        found = dict(cells(root))
        self.assertEqual(path.get("data-from"), "%s/n" % label(DEPTH))
        self.assertTrue(on_edge(*tip(root, path),
                                box(found["main/tab[4]"])))


def along(path):
    """Points along an arrow's path of cubic curves and lines."""
    import re
    at = None
    for op, args in re.findall(r"([MCL])([-\d ]+)", path.get("d")):
        n = [int(k) for k in args.split()]
        points = list(zip(n[0::2], n[1::2]))
        if op == "M":
            at = points[0]
            continue
        curve = [at] + points if op == "C" else [at, at, points[0],
                                                  points[0]]
        (x0, y0), (x1, y1), (x2, y2), (x3, y3) = curve
        for k in range(1, 51):
            u = k / 50
            a, b, c, e = (1 - u) ** 3, 3 * u * (1 - u) ** 2, \
                3 * u * u * (1 - u), u ** 3
            yield (a * x0 + b * x1 + c * x2 + e * x3,
                   a * y0 + b * y1 + c * y2 + e * y3)
        at = points[-1]


class Arrows(unittest.TestCase):
    def test_an_arrow_down_the_stack_crosses_no_cell(self):
        # fact#8's n as a pointer to main's r, under main's wider tab.
        run = recursion()
        deepest = run["calls"][DEPTH]["rows"][0]
        deepest["values"] = [{"pointer": "&r", "to": "main/r"}]
        root = drawn(run, FACT)[0][depth_steps()[DEPTH]]
        (path,) = [p for p in root.iter(SVG + "path")
                   if p.get("class") == "arrow"]
        others = [box(g) for c, g in cells(root)
                  if c not in ("main/r", "%s/n" % label(DEPTH))]
        for x, y in along(path):
            for bx, by, bw, bh in others:
                with self.subTest(point=(x, y)):
                    self.assertFalse(bx < x < bx + bw and by < y < by + bh)
        self.assertLessEqual(max(x for x, _ in along(path)),
                             int(root.get("width")))
        found = dict(cells(root))
        self.assertTrue(on_edge(*tip(root, path), box(found["main/r"])))


    def test_into_a_caller_left_of_the_pointer_from_its_right(self):
        # The pointer's cell right of the target's, past a long name: in
        # at the target's right edge, leaving from the pointer's right.
        run = recursion()
        run["functions"]["fact"]["columns"][0]["name"] = "somewhat_long"
        deepest = run["calls"][DEPTH]["rows"][0]
        deepest["values"] = [{"pointer": "&r", "to": "main/r"}]
        root = drawn(run, FACT)[0][depth_steps()[DEPTH]]
        (path,) = [p for p in root.iter(SVG + "path")
                   if p.get("class") == "arrow"]
        found = dict(cells(root))
        sx, _, sw, _ = box(found["%s/somewhat_long" % label(DEPTH)])
        tx, ty, tw, th = box(found["main/r"])
        self.assertLessEqual(tx + tw, sx)
        x, y = tip(root, path)
        self.assertTrue(on_edge(x, y, (tx, ty, tw, th)))
        self.assertGreater(x, tx + tw / 2)
        self.assertTrue(all(px >= sx + sw - 1 for px, _ in
                            list(along(path))[:10]))


def long_run():
    """main with a 120-int array shown whole, a 20,001-char array cut
    short at the recorder's 100, and a pointer into it, at steps 1 to 4:
    none of it touched, big[50] read, big[15000] written, and big[0] to
    big[99] all written."""
    never = {"indeterminate": True}
    big = {"elements": [never] * 100, "more": 19901}
    written = {"elements": [t("'a'")] * 100, "more": 19901}
    v = ints(*range(120))
    rows = [("1", 3, [v, big, t("0")]), ("2", 4, [v, big, t("0")]),
            ("3", 5, [v, big, t("0")]), ("4", 6, [v, written, t("0")])]
    run = run_of([("v", "int [120]"), ("big", "char [20001]"),
                  ("k", "int")], rows)
    run["accesses"] = [
        {"step": "2", "element": "big[50]", "cell": "main/big[50]",
         "access": "read", "value": never, "line": 4},
        {"step": "3", "element": "big[15000]", "cell": "main/big[15000]",
         "access": "write", "value": t("'b'"), "line": 5}]
    return run


LONG = ["int main(void)", "{", "    int v[120]; char big[20001];",
        "    k = big[50];", "    big[15000] = 'b';",
        "    memset(big, 'a', 100);"]


class Long(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svg, cls.order = drawn(long_run(), LONG)

    def texts(self, root):
        return [e for e in root.iter(SVG + "text")]

    def test_a_long_array_wraps_within_the_width(self):
        root = self.svg["1"]
        width = int(root.get("width"))
        self.assertLessEqual(width, picture.WIDTH)
        (outline,) = [box(g.find(SVG + "rect")) for g in root.iter(SVG + "g")
                      if g.get("data-frame") == "main"]
        found = dict(cells(root))
        v = [box(found["main/v[%d]" % k]) for k in range(120)]
        for k, (x, y, w, h) in enumerate(v):
            with self.subTest(k=k):
                self.assertTrue(outline[0] <= x and
                                x + w <= outline[0] + outline[2] <= width)
        rows = {}
        for k, (x, y, w, h) in enumerate(v):
            rows.setdefault(y, []).append((k, x, w))
        self.assertGreater(len(rows), 1)
        texts = [(e.text, int(e.get("x")), int(e.get("y")))
                 for e in self.texts(root)]
        firsts = []
        for y, row in sorted(rows.items()):
            k, x, w = min(row, key=lambda r: r[1])
            firsts.append(k)
            with self.subTest(row=y):
                # Its first index over its first cell, in the row above it.
                self.assertTrue(any(
                    text == str(k) and x <= tx <= x + w and
                    y - shapes.INDEX_H < ty < y for text, tx, ty in texts))
                # In order: each row's cells run on from the row's before.
                self.assertEqual([r[0] for r in sorted(row, key=lambda r:
                                                       r[1])],
                                 list(range(k, k + len(row))))
        self.assertEqual(firsts[0], 0)
        self.assertEqual(sum(len(r) for r in rows.values()), 120)

    def test_an_array_cut_short_where_the_step_touched_it(self):
        # step: the cells of big drawn, and the ranges said in words
        cases = {"1": (range(10), ["\u2026 19,991 more \u2026"]),
                 "2": (range(45, 56), ["\u2026 45 more \u2026",
                                       "\u2026 19,945 more \u2026"]),
                 "3": ([15000], ["\u2026 15,000 more \u2026",
                                 "\u2026 5,000 more \u2026"]),
                 "4": (list(range(6)) + list(range(94, 100)),
                       ["\u2026 88 more \u2026",
                        "\u2026 19,901 more \u2026"])}
        for step, (shown, said) in cases.items():
            with self.subTest(step=step):
                root = self.svg[step]
                found = dict(cells(root))
                got = sorted(int(c[len("main/big["):-1]) for c in found
                             if c.startswith("main/big["))
                self.assertEqual(got, list(shown))
                words = [g for g in root.iter(SVG + "g")
                         if g.get("class") == "elided"]
                self.assertEqual([g.find(SVG + "text").text for g in words],
                                 said)
                counts = sum(int(g.get("data-count")) for g in words)
                self.assertEqual(counts + len(got), 20001)
        written = dict(cells(self.svg["3"]))["main/big[15000]"]
        self.assertEqual(written.get("data-value"), "'b'")
        self.assertIn("changed", written.get("class").split())

    def test_a_long_string_in_lines_within_the_width(self):
        note = "a note wider than any window: " + "x" * 170
        value = {"text": '"%s"' % note, "string": 200,
                 "elements": [t("'%s'" % c) for c in note[:100]],
                 "more": 101}
        run = run_of([("note", "char [201]")], [("1", 3, [value])])
        root = drawn(run, LONG)[0]["1"]
        self.assertLessEqual(int(root.get("width")), picture.WIDTH)
        found = dict(cells(root))
        cell = found["main/note"]
        self.assertEqual(cell.get("data-value"), '"%s"' % note)
        lines = [e.text for e in cell.iter(SVG + "tspan")]
        self.assertGreater(len(lines), 1)
        self.assertEqual("".join(lines), '"%s"' % note)
        x, y, w, h = box(cell)
        self.assertLessEqual(x + w, int(root.get("width")))
        spans = [int(e.get("y")) for e in cell.iter(SVG + "tspan")]
        self.assertTrue(y < min(spans) and max(spans) < y + h)
        (words,) = [g.find(SVG + "text") for g in root.iter(SVG + "g")
                    if g.get("class") == "elided"]
        self.assertEqual(words.text, "\u2026 1 more \u2026")  # its NUL
        self.assertGreater(int(words.get("y")), y + h)  # on a row under it

    def test_a_pointer_into_it_ends_on_its_cell(self):
        run = long_run()
        run["functions"]["main"]["columns"][2]["type"] = "char *"
        for row in run["calls"][0]["rows"]:
            row["values"][2] = {"pointer": "&big[70]", "to": "main/big[70]"}
        svg, _ = drawn(run, LONG)
        root = svg["1"]
        found = dict(cells(root))
        (path,) = [p for p in root.iter(SVG + "path")
                   if p.get("class") == "arrow"]
        self.assertTrue(on_edge(*tip(root, path),
                                box(found["main/big[70]"])))


def size_of(element, root):
    size = element.get("font-size")
    return float(size if size is not None else root.get("font-size"))


class Legible(unittest.TestCase):
    def test_no_text_below_the_legible_size_on_the_page(self):
        # At 800 px the page gives a picture ROOM px or more, where it is
        # drawn at ROOM / width where it is wider.
        models = [(recursion(), FACT), (long_run(), LONG),
                  (runs.walk(), runs.WALK_SOURCE),
                  (runs.bump(), runs.BUMP_SOURCE),
                  (runs.linked_list(), runs.LIST_SOURCE)]
        for run, lines in models:
            for _, _, _, _, svg in picture.render_all(run, lines):
                root = ET.fromstring(svg)
                scale = min(1, shapes.ROOM / int(root.get("width")))
                for e in root.iter(SVG + "text"):
                    with self.subTest(step=root.get("data-step"),
                                      text=e.text):
                        self.assertGreaterEqual(size_of(e, root) * scale,
                                                shapes.LEGIBLE)


if __name__ == "__main__":
    unittest.main()
