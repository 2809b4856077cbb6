"""The pictures of memory, one SVG a step, of small models written by
hand; the heap's blocks as boxes in a column of their own."""
import os
import re
import sys
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(HERE, "..", "..", "trace"))
sys.path.insert(0, HERE)
from renderers import picture  # noqa: E402
import runs  # noqa: E402
from renderers import scene  # noqa: E402
import model  # noqa: E402

SVG = "{http://www.w3.org/2000/svg}"
TAB = ["main/tab[0]", "main/tab[1]", "main/tab[2]"]


def drawn(run, lines):
    """{step: the SVG's root}, and the steps in the order drawn."""
    out = picture.render_all(run, lines)
    return ({step: ET.fromstring(svg) for step, _, _, _, svg in out},
            [step for step, _, _, _, _ in out])


def cells(root):
    """[(cell id, its group)] in the order drawn."""
    return [(g.get("data-cell"), g) for g in root.iter(SVG + "g")
            if g.get("data-cell") is not None]


def box(element):
    rect = element if element.tag == SVG + "rect" \
        else element.find(SVG + "rect")
    return tuple(int(float(rect.get(k)))
                 for k in ("x", "y", "width", "height"))


def classes(group):
    return group.get("class").split()


def inside(x, y, rect):
    rx, ry, rw, rh = rect
    return rx <= x <= rx + rw and ry <= y <= ry + rh


def cells_inside(test, step, group):
    """Each cell of a frame's or a block's group inside its outline."""
    outline = box(group.find(SVG + "rect"))
    for cell, g in cells(group):
        x, y, w, h = box(g)
        with test.subTest(step=step, cell=cell):
            test.assertTrue(inside(x, y, outline) and
                            inside(x + w, y + h, outline))


def tip(root, path):
    """Where an arrow's head ends: past the path's end, along its last
    direction, by the marker's reach beyond its reference point."""
    marker = root.find(".//%smarker" % SVG)
    vx, _, vw, _ = map(float, marker.get("viewBox").split())
    scale = float(marker.get("markerWidth")) * \
        float(path.get("stroke-width")) / vw
    reach = (vx + vw - float(marker.get("refX"))) * scale
    numbers = [int(n) for n in re.findall(r"-?\d+", path.get("d"))]
    (cx, cy), (x, y) = numbers[-4:-2], numbers[-2:]
    length = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
    return x + (x - cx) / length * reach, y + (y - cy) / length * reach


def on_edge(x, y, rect, slack=1):
    """On the rectangle's outline, within slack."""
    rx, ry, rw, rh = rect
    near = min(abs(x - rx), abs(x - rx - rw), abs(y - ry), abs(y - ry - rh))
    return rx - slack <= x <= rx + rw + slack and \
        ry - slack <= y <= ry + rh + slack and near <= slack


class Walk(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svg, cls.order = drawn(runs.walk(), runs.WALK_SOURCE)

    def cell_map(self, step):
        return dict(cells(self.svg[step]))

    def test_one_picture_a_row(self):
        self.assertEqual(self.order, [str(n) for n in range(1, 9)])
        for step, root in self.svg.items():
            with self.subTest(step=step):
                self.assertEqual(root.tag, SVG + "svg")
                self.assertEqual(root.get("data-step"), step)

    def test_one_cell_a_scalar(self):
        # wsk, p and s appear once written; a cursor keeps a cell of its own.
        cases = {"1": TAB, "2": TAB + ["main/wsk"],
                 "3": TAB + ["main/wsk", "main/p"],
                 "6": TAB + ["main/wsk", "main/p"],
                 "7": TAB + ["main/wsk", "main/p", "main/s"]}
        for step, want in cases.items():
            with self.subTest(step=step):
                got = [c for c, g in cells(self.svg[step])
                       if "ghost" not in classes(g)]
                self.assertEqual(sorted(got), sorted(want))

    def test_values(self):
        cases = {"1": {"main/tab[0]": "4", "main/tab[1]": "5",
                       "main/tab[2]": "6"},
                 "4": {"main/wsk": "-1", "main/p": "&tab[1]"},
                 "6": {"main/tab[2]": "9", "main/wsk": "4"}}
        for step, want in cases.items():
            found = self.cell_map(step)
            for cell, value in want.items():
                with self.subTest(step=step, cell=cell):
                    self.assertEqual(found[cell].get("data-value"), value)
                    self.assertEqual(found[cell].find(SVG + "text").text,
                                     value)

    def test_cursor(self):
        # step: wsk, and the ghost cells out to it
        cases = {"2": (1, []), "3": (1, []),
                 "4": (-1, ["main/tab[-1]"]),
                 "5": (4, ["main/tab[3]", "main/tab[4]"]),
                 "8": (4, ["main/tab[3]", "main/tab[4]"])}
        for step, (index, ghosts) in cases.items():
            with self.subTest(step=step):
                root = self.svg[step]
                found = self.cell_map(step)
                self.assertEqual(
                    sorted(c for c, g in cells(root)
                           if "ghost" in classes(g)), sorted(ghosts))
                for ghost in ghosts:
                    self.assertEqual(found[ghost].get("data-value"), "")
                    self.assertIsNone(found[ghost].find(SVG + "text"))
                # The row of cells runs on without a gap, ghosts included.
                row = ["main/tab[%d]" % k for k in range(min(0, index),
                                                         max(3, index + 1))]
                for left, right in zip(row, row[1:]):
                    lx, ly, lw, _ = box(found[left])
                    rx, ry, _, _ = box(found[right])
                    self.assertEqual((lx + lw, ly), (rx, ry))
                (cursor,) = [g for g in root.iter(SVG + "g")
                             if g.get("class") == "cursor"]
                self.assertEqual((cursor.get("data-name"),
                                  cursor.get("data-of"),
                                  cursor.get("data-index")),
                                 ("wsk", "main/tab", str(index)))
                x, y, w, h = box(found["main/tab[%d]" % index])
                mid, top = map(int, re.match(
                    r"M(-?\d+) (-?\d+)",
                    cursor.find(SVG + "path").get("d")).groups())
                self.assertEqual(mid, x + w // 2)
                self.assertGreater(top, y + h)
                self.assertEqual(cursor.find(SVG + "text").text,
                                 "wsk = %d" % index)

    def test_no_cursor_before_it_is_written(self):
        root = self.svg["1"]
        self.assertEqual([g for g in root.iter(SVG + "g")
                          if g.get("class") == "cursor"], [])

    def test_arrow(self):
        for step in self.order:
            with self.subTest(step=step):
                root = self.svg[step]
                paths = [p for p in root.iter(SVG + "path")
                         if p.get("class") == "arrow"]
                if step in ("1", "2"):  # before p is set
                    self.assertEqual(paths, [])
                    continue
                (path,) = paths
                self.assertEqual((path.get("data-from"), path.get("data-to")),
                                 ("main/p", "main/tab[1]"))
                found = self.cell_map(step)
                numbers = [int(n) for n in
                           re.findall(r"-?\d+", path.get("d"))]
                self.assertTrue(inside(*numbers[:2], box(found["main/p"])))
                # Its head ends on the element's lower edge, mid-way.
                x, y = tip(root, path)
                cx, cy, cw, ch = box(found["main/tab[1]"])
                self.assertLessEqual(abs(y - (cy + ch)), 1)
                self.assertLess(abs(x - (cx + cw / 2)), cw / 4)

    def test_marks(self):
        # step: {cell: its marks}; every other cell has none.
        cases = {"1": {c: ["changed"] for c in TAB},  # written
                 "2": {"main/wsk": ["changed"]},  # new in main
                 "3": {"main/p": ["changed"]},
                 "4": {"main/wsk": ["changed"]},
                 "5": {"main/wsk": ["changed"]},
                 "6": {"main/tab[2]": ["changed"]},  # changed and written
                 "7": {"main/s": ["changed"]},
                 "8": {"main/tab[0]": ["read"]}}
        for step, want in cases.items():
            with self.subTest(step=step):
                got = {c: [k for k in classes(g) if k not in ("cell",
                                                              "ghost")]
                       for c, g in cells(self.svg[step])}
                self.assertEqual({c: m for c, m in got.items() if m}, want)

    def test_a_library_calls_run_marks_each_of_its_cells(self):
        # strlen's read of tab[0..2] is one access naming three cells.
        run = {"accesses": [{"step": "9", "cell": TAB[0], "cells": TAB,
                             "access": "read"},
                            {"step": "9", "cell": "main/s", "access": "write"},
                            {"step": "8", "cell": "main/p", "access": "read"}]}
        marks, _ = scene.marks_of(run, "9", [], {})
        want = {c: ["read"] for c in TAB}
        want["main/s"] = ["changed"]
        self.assertEqual(marks, want)

    def test_marks_are_drawn(self):
        found = self.cell_map("8")
        read = found["main/tab[0]"].find(SVG + "rect")
        plain = found["main/tab[1]"].find(SVG + "rect")
        self.assertIsNotNone(read.get("stroke-dasharray"))
        self.assertIsNone(plain.get("stroke-dasharray"))
        changed = self.cell_map("6")["main/tab[2]"].find(SVG + "rect")
        self.assertGreater(float(changed.get("stroke-width")),
                           float(plain.get("stroke-width")))

    def test_cells_inside_their_frame(self):
        for step, root in self.svg.items():
            for frame in root.iter(SVG + "g"):
                if frame.get("class") != "frame":
                    continue
                cells_inside(self, step, frame)

    def test_frame_title(self):
        root = self.svg["3"]
        (frame,) = [g for g in root.iter(SVG + "g")
                    if g.get("class") == "frame"]
        self.assertEqual((frame.get("data-function"), frame.get("data-frame"),
                          frame.get("data-line")), ("main", "main", "5"))
        self.assertIn("main, line 5", [e.text for e in frame.iter(SVG + "text")])

    def test_program_text_is_text(self):
        for step in ("7", "8"):
            with self.subTest(step=step):
                root = self.svg[step]
                self.assertEqual([e for e in root.iter()
                                  if e.tag.endswith("script")], [])
                cell = self.cell_map(step)["main/s"]
                self.assertEqual(cell.get("data-value"), runs.HOSTILE)
                self.assertEqual(cell.find(SVG + "text").text, runs.HOSTILE)


class Callers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svg, cls.order = drawn(runs.bump(), runs.BUMP_SOURCE)

    def frames(self, step):
        return [g for g in self.svg[step].iter(SVG + "g")
                if g.get("class") == "frame"]

    def test_order(self):
        # A call's rows before the row of the line that made it.
        self.assertEqual(self.order, ["1", "2.1", "2.2", "2"])

    def test_frames_stacked(self):
        # Drawn in the model's order; placed as a call stack under the
        # globals: the running frame on top, its caller under it.
        cases = {"1": [("::", "globals"), ("main", "main, line 8")],
                 "2.1": [("::", "globals"), ("main", "main, line 9"),
                         ("bump", "bump, line 4")],
                 "2": [("::", "globals"), ("main", "main, line 9")]}
        for step, want in cases.items():
            with self.subTest(step=step):
                frames = self.frames(step)
                got = [(f.get("data-frame"),
                        next(e.text for e in f.iter(SVG + "text")))
                       for f in frames]
                self.assertEqual(got, want)
                rects = [box(f.find(SVG + "rect")) for f in frames]
                placed = [rects[0]] + rects[1:][::-1]  # top to bottom
                self.assertEqual({(x, w) for x, _, w, _ in rects},
                                 {placed[0][::2]})
                for (_, y, _, h), (_, below, _, _) in zip(placed,
                                                          placed[1:]):
                    self.assertLess(y + h, below)

    def test_arrow_into_the_caller(self):
        (path,) = [p for p in self.svg["2.1"].iter(SVG + "path")
                   if p.get("class") == "arrow"]
        self.assertEqual((path.get("data-from"), path.get("data-to")),
                         ("bump/q", "main/tab[1]"))
        found = dict(cells(self.svg["2.1"]))
        self.assertTrue(on_edge(*tip(self.svg["2.1"], path),
                                box(found["main/tab[1]"])))

    def test_marks(self):
        # A frame new in the step is not a change; a caller's cell is.
        cases = {"1": {}, "2.1": {"main/tab[1]": ["changed"]}, "2.2": {},
                 "2": {"main/r": ["changed"]}}
        for step, want in cases.items():
            with self.subTest(step=step):
                got = {c: [k for k in classes(g) if k != "cell"]
                       for c, g in cells(self.svg[step])}
                self.assertEqual({c: m for c, m in got.items() if m}, want)

    def test_globals_frame(self):
        found = dict(cells(self.svg["2.1"]))
        self.assertEqual(found["::/calls"].get("data-value"), "0")


PEEK_SOURCE = """struct none {};
int peek(int *p)
{
    return *p;
}
int main(void)
{
    int n = 3;
    std::vector<int> v;
    none f;
    int *q = &n;
    int *d = gone();
    v.push_back(peek(q));
    return 0;
}""".split("\n")


def peek():
    """Pointers to a scalar, from its own frame and from a callee; an empty
    vector and an empty struct; a dangling pointer: [n, v, f, q, d]."""
    to_n = {"pointer": "&n", "to": "main/n"}
    dangling = {"pointer": "&blk[0]", "to": "[heap]/blk[0]",
                "dangling": True}

    def main_values(v):
        return [runs.t("3"), v, {"fields": []}, to_n, dangling]
    empty, one = {"elements": []}, runs.ints(3)
    return {
        "version": 1, "source": {"filename": "peek.cpp", "compdir": "/src"},
        "functions": {
            "main": {"name": "main", "columns": [
                {"name": "n", "type": "int"},
                {"name": "v", "type": "std::vector<int>"},
                {"name": "f", "type": "none"},
                {"name": "q", "type": "int *"},
                {"name": "d", "type": "int *"}]},
            "peek": {"name": "peek", "columns": [
                {"name": "p", "type": "int *"}]}},
        "globals": [],
        "calls": [
            {"function": "main", "step": None, "args": [], "entry": [],
             "return": [], "result": runs.t("0"), "returned": True, "rows": [
                 {"step": "1", "line": 12, "frame": "main",
                  "values": main_values(empty), "globals": [],
                  "callers": []},
                 {"step": "2", "line": 13, "frame": "main",
                  "values": main_values(one), "globals": [],
                  "callers": []}]},
            {"function": "peek", "step": "2", "args": [["p", to_n]],
             "entry": [], "return": [], "result": runs.t("3"),
             "returned": True, "rows": [
                 {"step": "2.1", "line": 5, "frame": "peek",
                  "values": [to_n], "globals": [],
                  "callers": [[0, "main", 13, main_values(empty)]]}]}],
        "accesses": [], "unwatched": [], "output": [],
        "end": {"how": "exit", "status": 0, "main": runs.t("0")},
    }


class Peek(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svg, cls.order = drawn(peek(), PEEK_SOURCE)

    def arrow_tip(self, step, source, target):
        root = self.svg[step]
        (path,) = [p for p in root.iter(SVG + "path")
                   if p.get("class") == "arrow" and
                   p.get("data-from") == source]
        self.assertEqual(path.get("data-to"), target)
        return tip(root, path)

    def test_arrow_to_a_scalar_ends_on_its_right_edge(self):
        # The name is left of a scalar: the arrow comes in from the right.
        for step, source in (("1", "main/q"), ("2.1", "peek/p")):
            with self.subTest(step=step):
                x, y, w, h = box(dict(cells(self.svg[step]))["main/n"])
                tx, ty = self.arrow_tip(step, source, "main/n")
                self.assertLessEqual(abs(tx - (x + w)), 1)
                self.assertLess(abs(ty - (y + h / 2)), h / 4)

    def test_empty_containers_drawn_as_empty_boxes(self):
        found = dict(cells(self.svg["1"]))
        (frame,) = [g for g in self.svg["1"].iter(SVG + "g")
                    if g.get("class") == "frame"]
        names = [e.text for e in frame.iter(SVG + "text")]
        outline = box(frame.find(SVG + "rect"))
        for cell in ("main/v", "main/f"):
            with self.subTest(cell=cell):
                self.assertIn(cell, found)
                self.assertIn("empty", classes(found[cell]))
                self.assertEqual(found[cell].get("data-value"), "{}")
                self.assertIsNone(found[cell].find(SVG + "text"))
                x, y, w, h = box(found[cell])
                self.assertGreater(w, 0)
                self.assertTrue(inside(x, y, outline) and
                                inside(x + w, y + h, outline))
                self.assertIn(cell.partition("/")[2], names)
        # Boxes of their own, one under the other.
        self.assertLess(box(found["main/v"])[1] + CELL_H,
                        box(found["main/f"])[1])
        self.assertEqual([c for c in found if c.startswith("main/v[")], [])
        later = dict(cells(self.svg["2"]))
        self.assertNotIn("main/v", later)
        self.assertEqual(later["main/v[0]"].get("data-value"), "3")

    def test_dangling_pointer_drawn_apart(self):
        found = dict(cells(self.svg["1"]))
        self.assertIn("dangling", classes(found["main/d"]))
        self.assertNotIn("dangling", classes(found["main/q"]))
        self.assertNotEqual(found["main/d"].find(SVG + "text").get("fill"),
                            found["main/q"].find(SVG + "text").get("fill"))


CELL_H = picture.CELL_H


class Widths(unittest.TestCase):
    def test_text_clear_of_the_border(self):
        # DejaVu Sans Mono advances 0.602 of the size; the thickest border
        # reaches 2 px inside the box; 4 px more between it and the text.
        for n in range(1, 400):
            with self.subTest(n=n):
                w = picture.value_width(runs.t("x" * n))
                self.assertGreaterEqual(
                    (w - n * picture.FONT * 0.602) / 2 - 0.5, 2 + 4)


HEAP_CELL = re.compile(r"\[heap\]/(heap\d+#\d+)")
FIRST = ["[heap]/heap9#1.value", "[heap]/heap9#1.next"]


def heap_boxes(root):
    """{block name: the classes of its box} of a picture's heap boxes, and
    the boxes, each a group with data-frame "[heap]"."""
    groups = [g for g in root.iter(SVG + "g")
              if g.get("data-frame") == "[heap]"]
    found = {}
    for group in groups:
        names = {HEAP_CELL.match(c).group(1) for c, _ in cells(group)}
        for name in names:
            found[name] = classes(group)
    return found, groups


def arrow_ends(root):
    """{(from, to): the arrow's first point and where its head ends}."""
    out = {}
    for path in root.iter(SVG + "path"):
        if path.get("class") == "arrow":
            numbers = [int(n) for n in re.findall(r"-?\d+", path.get("d"))]
            out[(path.get("data-from"), path.get("data-to"))] = \
                (numbers[:2], tip(root, path))
    return out


class Heap(unittest.TestCase):
    """The list of two nodes of runs.linked_list."""

    @classmethod
    def setUpClass(cls):
        cls.svg, cls.order = drawn(runs.linked_list(), runs.LIST_SOURCE)

    def test_order(self):
        self.assertEqual(self.order, [
            "1.1", "1.2", "1.3", "1.4", "1.5", "1",
            "2.1", "2.2", "2.3", "2.4", "2.5", "2"] +
            [str(n) for n in range(3, 11)])

    def test_a_box_a_block(self):
        live = ["frame"]
        freed = ["frame", "freed"]
        leaked = ["frame", "leaked"]
        one = {"heap9#1": live}
        two = {"heap9#1": live, "heap9#2": live}
        three = dict(two, **{"heap19#1": live})
        lost = ["frame", "lost"]
        # The freed node while it is freed and while link or head dangles;
        # the second lost from the step that freed the first, which alone
        # pointed at it.
        gone = {"heap9#1": freed, "heap9#2": lost, "heap19#1": live}
        after = {"heap9#2": lost, "heap19#1": live}
        cases = {"1.1": one, "1.5": one, "1": one, "2.1": two, "2.5": two,
                 "2": two, "3": two, "4": three, "5": three, "6": gone,
                 "7": gone, "8": after, "9": after,
                 "10": {"heap9#2": ["frame", "leaked", "lost"],
                        "heap19#1": leaked}}
        self.assertEqual(set(cases) | {"1.2", "1.3", "1.4", "2.2", "2.3",
                                       "2.4"}, set(self.order))
        for step, want in cases.items():
            with self.subTest(step=step):
                found, groups = heap_boxes(self.svg[step])
                self.assertEqual(found, want)
                self.assertEqual(len(groups), len(want))

    def test_titles(self):
        # The words say what the box's outline and its class say.
        want = {"5": {"heap9#2": "malloc at line 9",
                      "heap19#1": "calloc at line 19"},
                "6": {"heap9#2": "malloc at line 9, unreachable"},
                "10": {"heap9#2": "malloc at line 9, unreachable, "
                       "definitely lost",
                       "heap19#1": "calloc at line 19, still reachable"}}
        for step, titles in want.items():
            for name, title in titles.items():
                with self.subTest(step=step, block=name):
                    (group,) = [g for g in heap_boxes(self.svg[step])[1]
                                if name in {HEAP_CELL.match(c).group(1)
                                            for c, _ in cells(g)}]
                    self.assertEqual(group.find(SVG + "text").text, title)

    def test_freed_box_keeps_its_last_value(self):
        for step in ("6", "7"):
            with self.subTest(step=step):
                found = dict(cells(self.svg[step]))
                self.assertEqual(
                    [found[c].get("data-value") for c in FIRST],
                    ["1", "&heap9#2"])

    def test_heap_column(self):
        # The blocks one under another, right of the stack where they fit
        # there, else under it; in a run's pictures as its widest step
        # needs, so that the column stays where it is: this run's steps 5
        # and 6 do not fit, so no step has it beside.
        def placed(root):
            _, groups = heap_boxes(root)
            heap = [box(g.find(SVG + "rect")) for g in groups]
            others = [box(g.find(SVG + "rect")) for g in root.iter(SVG + "g")
                      if "frame" in (g.get("class") or "").split() and
                      g.get("data-frame") != "[heap]"]
            if heap:
                self.assertEqual(len({x for x, _, _, _ in heap}), 1)
                for (_, y, _, h), (_, below, _, _) in zip(heap, heap[1:]):
                    self.assertLessEqual(y + h, below)
                self.assertGreaterEqual(int(root.get("width")),
                                        max(x + w for x, _, w, _ in heap))
                self.assertGreaterEqual(int(root.get("height")),
                                        max(y + h for _, y, _, h in heap))
            return heap, others
        frames = {step: f for step, _, _, f in
                  picture.steps(runs.linked_list())}
        alone = ET.fromstring(picture.picture(runs.LIST_SOURCE, "2.1",
                                              frames["2.1"], {}))
        heap, others = placed(alone)
        self.assertGreaterEqual(heap[0][0], max(x + w for x, _, w, _ in
                                                others))
        for step in self.order:
            with self.subTest(step=step):
                heap, others = placed(self.svg[step])
                if heap:
                    self.assertEqual(heap[0][0], others[0][0])
                    self.assertGreaterEqual(heap[0][1], max(
                        y + h for _, y, _, h in others))

    def test_room_of_a_run(self):
        # The stack as wide as the run's widest and the heap beside it or
        # under it as the run's widest needs, whatever the step's own.
        def boxes(*frames):
            return [picture.Box(frame("[heap]" if heap else "main"), "", 0,
                                0, w, 50, [], [], 0) for heap, w in frames]
        main, block = (False, 200), (True, 150)
        narrow = boxes((False, 100), block)
        cases = [
            ("alone, beside", narrow, None, 4 * picture.PAD + 100),
            ("beside, the run's stack the wider", narrow, (200, True),
             4 * picture.PAD + 200),
            ("under the stack, though it fits", narrow, (200, False),
             picture.PAD),
        ]
        for what, step, room, x in cases:
            with self.subTest(what):
                placed, _, _ = picture.layout(step, room)
                self.assertEqual(placed[1].x, x)
        self.assertEqual(picture.room_of([(None, None, boxes(main)),
                                          (None, None, boxes(main, block)),
                                          (None, None, narrow)]),
                         (200, 5 * picture.PAD + 350 <= picture.WIDTH))
        self.assertIsNone(picture.room_of([(None, None, boxes(main))]))

    def test_cells_inside_their_box(self):
        for step in self.order:
            _, groups = heap_boxes(self.svg[step])
            for group in groups:
                cells_inside(self, step, group)

    def test_arrows(self):
        head = ("main/head", "[heap]/heap9#1")
        link = ("main/link", "[heap]/heap9#1.next")
        a = ("::/a", "[heap]/heap19#1[0]")
        nodes = ("[heap]/heap9#1.next", "[heap]/heap9#2")
        made = [("make/n", "[heap]/heap9#1")]
        cases = {"1.1": made, "1.5": made, "1": [head],
                 "2.1": [head, ("make/n", "[heap]/heap9#2")],
                 "2": [head, nodes], "3": [head, nodes, link],
                 "4": [head, nodes, link, a], "5": [head, nodes, link, a],
                 "6": [head, nodes, link, a], "7": [nodes, link, a],
                 "8": [a], "10": [a]}
        for step, want in cases.items():
            with self.subTest(step=step):
                self.assertEqual(sorted(arrow_ends(self.svg[step])),
                                 sorted(want))

    def test_arrow_into_a_field(self):
        for step in ("3", "5", "6", "7"):
            with self.subTest(step=step):
                root = self.svg[step]
                found = dict(cells(root))
                start, end = arrow_ends(root)[("main/link",
                                               "[heap]/heap9#1.next")]
                self.assertTrue(inside(*start, box(found["main/link"])))
                self.assertTrue(on_edge(*end,
                                        box(found["[heap]/heap9#1.next"])))

    def test_blocks_as_the_pointers_run(self):
        # The same run with each row's blocks listed last made first:
        # still head's node on top, then the node its next points at.
        run = runs.linked_list()
        for _, row in model.rows_in_order(run):
            row["heap"] = row["heap"][::-1]
        svg, _ = drawn(run, runs.LIST_SOURCE)
        _, groups = heap_boxes(svg["3"])
        names = [HEAP_CELL.match(cells(g)[0][0]).group(1) for g in groups]
        self.assertEqual(names, ["heap9#1", "heap9#2"])

    def test_arrow_down_the_list_from_the_right(self):
        # Into the row below at its right end, not across the next block's
        # name and title on the left.
        root = self.svg["2"]
        found = dict(cells(root))
        _, end = arrow_ends(root)[("[heap]/heap9#1.next", "[heap]/heap9#2")]
        parts = [box(found[c]) for c in found
                 if c.startswith("[heap]/heap9#2.")]
        right = max(x + w for x, _, w, _ in parts)
        self.assertLessEqual(abs(end[0] - right), 3)

    def test_arrow_to_a_whole_struct(self):
        # To the edge of the row of the block's cells, there being no cell
        # of the struct as a whole.
        for step in ("1", "3", "6"):
            with self.subTest(step=step):
                root = self.svg[step]
                found = dict(cells(root))
                self.assertNotIn("[heap]/heap9#1", found)
                start, end = arrow_ends(root)[("main/head",
                                               "[heap]/heap9#1")]
                self.assertTrue(inside(*start, box(found["main/head"])))
                parts = [box(found[c]) for c in FIRST]
                left = min(x for x, _, _, _ in parts)
                right = max(x + w for x, _, w, _ in parts)
                top = min(y for _, y, _, _ in parts)
                bottom = max(y + h for _, y, _, h in parts)
                self.assertTrue(on_edge(*end, (left, top, right - left,
                                               bottom - top)))

    def test_past_the_end(self):
        # The read of a[3] at step 5 is drawn in a ghost cell at index 3.
        cases = {"4": [], "5": ["[heap]/heap19#1[3]"], "6": []}
        for step, want in cases.items():
            with self.subTest(step=step):
                found = dict(cells(self.svg[step]))
                ghosts = [c for c, g in found.items()
                          if "ghost" in classes(g)]
                self.assertEqual(ghosts, want)
                for ghost in ghosts:
                    self.assertIn("past", classes(found[ghost]))
                    lx, ly, lw, _ = box(found["[heap]/heap19#1[2]"])
                    gx, gy, _, _ = box(found[ghost])
                    self.assertEqual((lx + lw, ly), (gx, gy))


def frame(label, *values):
    return scene.Frame(label, label, 1, list(values))


def heap(name, **fields):
    return frame("[heap]", (name, {"fields": list(fields.items())}))


def to(name):
    return {"pointer": "&" + name, "to": "[heap]/" + name}


class ByPointers(unittest.TestCase):
    """The heap's boxes in the order the pointers run, as made by hand:
    each case the frames, the blocks as allocated, and the order wanted."""

    def test_cases(self):
        null = {"pointer": "null"}
        a, b, c = (heap("A", next=null), heap("B", next=to("A")),
                   heap("C", next=null))
        r = heap("R", left=to("L"), right=to("S"))
        l, s = heap("L", left=null), heap("S", left=null)
        cases = [
            ("a list built at its head reads down from head",
             [frame("main", ("head", to("B")))], [a, b, c], ["B", "A", "C"]),
            ("a tree depth first, left before right",
             [frame("main", ("root", to("R")))], [s, l, r], ["R", "L", "S"]),
            ("the frames' pointers in their order, then what none reaches",
             [frame("main", ("p", to("C"))), frame("f", ("q", to("A")))],
             [a, b, c], ["C", "A", "B"]),
            ("a cursor before head, at each node, leaves the list in "
             "head's order", [frame("main", ("p", to("A")), ("head", to("B")))],
             [a, b, c], ["B", "A", "C"]),
            ("the same with the cursor at head's node",
             [frame("main", ("p", to("B")), ("head", to("B")))], [a, b, c],
             ["B", "A", "C"]),
            ("a pointer into a block's field, and a cycle",
             [frame("main", ("p", {"pointer": "&A.next",
                                   "to": "[heap]/A.next"}))],
             [heap("B", next=to("A")), heap("A", next=to("B"))], ["A", "B"]),
        ]
        for what, frames, blocks, want in cases:
            with self.subTest(what):
                self.assertEqual([f.values[0][0] for f in
                                  scene.by_pointers(frames, blocks)], want)

    def test_a_tree_indented_a_list_not(self):
        # Each block under the one that reaches it first, indented where
        # that one reaches two or more: a tree as a tree, a list (and a
        # doubly linked one) as a column.
        null = {"pointer": "null"}
        tree = [heap("R", left=to("L"), right=to("S")),
                heap("L", left=to("M"), right=to("N")), heap("M", left=null),
                heap("N", left=null), heap("S", left=to("T"), right=null),
                heap("T", left=null)]
        twice = [heap("A", prev=null, next=to("B")),
                 heap("B", prev=to("A"), next=to("C")),
                 heap("C", prev=to("B"), next=null)]
        cases = [("a tree", "R", tree, [("R", 0), ("L", 1), ("M", 2),
                                        ("N", 2), ("S", 1), ("T", 1)]),
                 ("a doubly linked list", "A", twice,
                  [("A", 0), ("B", 0), ("C", 0)])]
        for what, root, blocks, want in cases:
            with self.subTest(what):
                got = scene.by_pointers([frame("main", ("p", to(root)))],
                                        blocks)
                self.assertEqual([(f.values[0][0], f.indent) for f in got],
                                 want)
        boxes = [picture.Box(frame("main"), "", 0, 0, 100, 50, [], [], 0)] + [
            picture.Box(f, "", 0, 0, 150, 50, [], [], 0) for f in
            scene.by_pointers([frame("main", ("p", to("R")))], tree)]
        placed, _, _ = picture.layout(boxes)
        xs = [b.x - placed[1].x for b in placed[1:]]
        self.assertEqual(xs, [0, 32, 64, 64, 32, 32])
        self.assertEqual(picture.widths(boxes), (100, 150 + 64))


class Around(unittest.TestCase):
    def test_past_the_titles_between(self):
        # A box's title between the pointer and its target, wider than
        # either: the way down passes right of it.
        d = picture.Drawing()
        d.cells = {"main/p": (100, 50, 60, 36), "[heap]/A.v": (100, 250, 60,
                                                              36)}
        self.assertEqual(picture.clear(d, "main/p", "[heap]/A.v"), 160)
        d.titles = [(32, 200, 300, 18)]
        self.assertEqual(picture.clear(d, "main/p", "[heap]/A.v"), 332)

    def test_drawn_past_a_long_title(self):
        # main's pointer down to a block under it whose title is wider than
        # its cells: the way down right of the title's text.
        title = "malloc at line 9, definitely lost, and then some"
        frames = [scene.Frame("main", "main", 3, [("p", to("A"))]),
                  scene.Frame("[heap]", "heap", None, [("A", {"fields": [
                      ["v", {"text": "1"}]]})], title=title)]
        body, _, _ = picture.drawing([], frames, {})
        root = ET.fromstring("<svg xmlns='http://www.w3.org/2000/svg'>%s"
                             "</svg>" % "".join(body))
        (path,) = [p for p in root.iter(SVG + "path")
                   if p.get("class") == "arrow"]
        downs = [int(x) for x in re.findall(r"L(\d+) ", path.get("d"))]
        (text,) = [t for t in root.iter(SVG + "text") if t.text == title]
        right = int(text.get("x")) + len(title) * picture.FONT * 0.6
        self.assertTrue(downs and min(downs) > right, (downs, right))

    def test_arrows_down_to_blocks_a_lane_each(self):
        # Two pointers one above the other, each to a block below both:
        # their ways down side by side, not on one line.
        d = picture.Drawing()
        d.cells = {"::/kept": (100, 50, 60, 36), "main/head": (100, 150, 60,
                                                              36),
                   "[heap]/A.v": (100, 300, 60, 36),
                   "[heap]/B.v": (100, 450, 60, 36)}
        d.titles = [(32, 260, 300, 18), (32, 410, 300, 18)]
        d.pointers = [("::/kept", "[heap]/A"), ("main/head", "[heap]/B")]
        downs = [{int(x) for x in re.findall(r"L(\d+) \d+", a)}
                 for a in picture.arrows(d)]
        self.assertTrue(all(downs) and not downs[0] & downs[1], downs)
        # So too three into fields, the cells themselves: a lane each.
        d.cells["main/tail"] = (100, 200, 60, 36)
        d.pointers = [("::/kept", "[heap]/A.v"), ("main/head", "[heap]/B.v"),
                      ("main/tail", "[heap]/B.v")]
        downs = [{int(x) for x in re.findall(r"L(\d+) \d+", a)}
                 for a in picture.arrows(d)]
        self.assertEqual(len(set().union(*downs)), 3, downs)

    def test_into_an_element_below_from_under_its_row(self):
        # Right past its neighbour, under the row and up into the element,
        # not down across the neighbour and the box's title.
        d = picture.Drawing()
        d.cells = {"f/a": (74, 50, 90, 36), "main/xy[0]": (86, 202, 56, 36),
                   "main/xy[1]": (142, 202, 56, 36)}
        d.titles = [(32, 148, 160, 18)]
        d.pointers = [("f/a", "main/xy[0]")]
        (drawn,) = picture.arrows(d)
        numbers = [int(n) for n in re.findall(
            r"-?\d+", re.search(r' d="([^"]*)"', drawn).group(1))]
        xs, ys = numbers[0::2], numbers[1::2]
        self.assertGreater(max(xs), 198)  # right of xy[1]
        self.assertGreater(max(ys), 238)  # under the row
        self.assertEqual((xs[-1], ys[-1]), (114, 240))  # into its bottom


class Arrows(unittest.TestCase):
    def test_to_a_cell_on_its_left_in_its_row(self):
        # Into the target's right edge, facing the pointer, not across it.
        drawn = picture.arrow((200, 50, 60, 36), (40, 50, 60, 36),
                              "main/p", "main/x")
        numbers = [int(n) for n in re.findall(
            r"-?\d+", re.search(r' d="([^"]*)"', drawn).group(1))]
        self.assertEqual((numbers[:2], numbers[-2:]), ([200, 68], [102, 68]))


class Hemmed(unittest.TestCase):
    def test_a_field_with_a_neighbour_points_from_below(self):
        # R.left sits left of R.right: its arrow to L, in the row below,
        # leaves from below and enters L's row at its right end.
        d = picture.Drawing()
        d.cells = {"[heap]/R.left": (100, 50, 60, 36),
                   "[heap]/R.right": (160, 50, 60, 36),
                   "[heap]/L.left": (100, 150, 60, 36)}
        self.assertEqual([picture.hemmed(d, c) for c in sorted(d.cells)],
                         [False, True, False])
        drawn = picture.arrow(d.cells["[heap]/R.left"], (100, 150, 60, 36),
                              "[heap]/R.left", "[heap]/L",
                              hemmed=picture.hemmed(d, "[heap]/R.left"))
        numbers = [int(n) for n in re.findall(r"-?\d+",
                                              re.search(r' d="([^"]*)"',
                                                        drawn).group(1))]
        self.assertEqual((numbers[:2], numbers[-2:]), ([130, 86], [162, 168]))

    def test_hemmed_into_a_field_or_a_whole_block_from_below(self):
        # The same into L's field, and L as a whole: from below, into its
        # right end; into an element below or above, from the side and into
        # its bottom.
        cases = [("[heap]/L.left", 150, [130, 86], [162, 168]),
                 ("[heap]/L", 150, [130, 86], [162, 168]),
                 ("[heap]/L[1]", 150, [160, 68], [130, 188]),
                 ("[heap]/L[1]", -50, [160, 68], [130, -12])]
        for target, y, start, end in cases:
            with self.subTest(target=target, y=y):
                d = picture.Drawing()
                d.cells = {"[heap]/R.left": (100, 50, 60, 36),
                           "[heap]/R.right": (160, 50, 60, 36),
                           target + ("" if target.endswith("]") else
                                     ".left" if target == "[heap]/L"
                                     else ""): (100, y, 60, 36)}
                d.pointers = [("[heap]/R.left", target)]
                (drawn,) = picture.arrows(d)
                numbers = [int(n) for n in re.findall(
                    r"-?\d+", re.search(r' d="([^"]*)"', drawn).group(1))]
                self.assertEqual((numbers[:2], numbers[-2:]), (start, end))


def block(size=12):
    return {"name": "heap18#1", "line": 18, "step": "2", "size": size,
            "how": "malloc", "type": "int [3]", "freed": None,
            "freed_line": None, "freed_how": None, "leak": None}


class PastIndex(unittest.TestCase):
    def test_past_index(self):
        def bad(relation, offset, step="4", index=0, freed=False):
            return {"step": step, "line": 19, "kind": "InvalidRead",
                    "what": "Invalid read of size 4", "size": 4,
                    "block": index, "relation": relation, "offset": offset,
                    "freed": freed, "address": None, "aux": []}
        three = runs.ints(1, 2, 3)
        cases = [("just past the end", bad("after", 0), three, 3),
                 ("4 bytes past the end", bad("after", 4), three, 4),
                 ("8 bytes past, 2 bytes in", bad("after", 10), three, 5),
                 ("1 byte before", bad("before", 1), three, -1),
                 ("4 bytes before", bad("before", 4), three, -1),
                 ("5 bytes before", bad("before", 5), three, -2),
                 ("in another row", bad("after", 0, step="5"), three, None),
                 ("of another block", bad("after", 0, index=1), three, None),
                 ("into a freed block", bad("after", 0, freed=True), three,
                  None),
                 ("a block of one struct", bad("after", 0),
                  {"fields": [["x", runs.t("1")]]}, None),
                 ("a block of one int", bad("after", 0), runs.t("5"), None)]
        for name, found, value, want in cases:
            with self.subTest(name):
                run = {"blocks": [block(), block()], "errors": [found]}
                row = {"step": "4", "line": 19}
                self.assertEqual(scene.past_index(run, row, 0, value),
                                 want)


class InBlock(unittest.TestCase):
    def test_in_block(self):
        cases = [("[heap]/heap9#1", True),
                 ("[heap]/heap9#1.next", True),
                 ("[heap]/heap9#1[2]", True),
                 ("[heap]/heap9#1.tab[0]", True),
                 ("[heap]/heap9#10", False),
                 ("[heap]/heap9#10.next", False),
                 ("[heap]/heap9#2", False),
                 ("main/heap9#1", False)]
        for cell, want in cases:
            with self.subTest(cell):
                self.assertEqual(scene.in_block(cell, "heap9#1"), want)


if __name__ == "__main__":
    unittest.main()
