"""The pictures of memory, one SVG a step, of small models written by
hand."""
import os
import re
import sys
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(HERE, "..", "..", "trace"))
sys.path.insert(0, HERE)
import picture  # noqa: E402
import runs  # noqa: E402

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
                self.assertTrue(inside(*numbers[-2:],
                                       box(found["main/tab[1]"])))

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
                outline = box(frame.find(SVG + "rect"))
                for cell, g in cells(frame):
                    x, y, w, h = box(g)
                    with self.subTest(step=step, cell=cell):
                        self.assertTrue(inside(x, y, outline) and
                                        inside(x + w, y + h, outline))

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

    def test_frames_left_to_right(self):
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
                xs = [box(f.find(SVG + "rect"))[0] for f in frames]
                self.assertEqual(xs, sorted(set(xs)))

    def test_arrow_into_the_caller(self):
        (path,) = [p for p in self.svg["2.1"].iter(SVG + "path")
                   if p.get("class") == "arrow"]
        self.assertEqual((path.get("data-from"), path.get("data-to")),
                         ("bump/q", "main/tab[1]"))
        found = dict(cells(self.svg["2.1"]))
        numbers = [int(n) for n in re.findall(r"-?\d+", path.get("d"))]
        self.assertTrue(inside(*numbers[-2:], box(found["main/tab[1]"])))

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


if __name__ == "__main__":
    unittest.main()
