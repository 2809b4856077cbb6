"""A local's value drawn as cells: a scalar as a box with its text, an
array as a row of cells under their indices with ghost cells out to an
index outside it (a few, then a gap and the index), an array of arrays as a
grid, a struct as its fields, a C string's cells with its text, and a
reference's name as a tag under the cell it names.  Everything from the
program is escaped, as text and as attributes."""
import re
from xml.sax.saxutils import escape, quoteattr

import model
from . import texts

FONT = 18  # large enough for a slide
SMALL = 14
CHAR = 0.6 * FONT  # the width of a character of the monospaced font
CELL_H = 36
LINE_H = 24  # a line more of a text wrapped in its cell
GAP = 14
PAD = 16
TITLE_H = 34
INDEX_H = 20
CURSOR_H = 30
ARROW_ROOM = 16  # above the frames
BELOW = 48  # under them, where arrows into array elements bend
TAG_H = 24  # a reference's name under the cell it names
GHOSTS = 3  # ghost cells next to an array before a gap and a far position
GAP_W = 28
PART = re.compile(r"(\.[^.\[\]]+|\[-?\d+\])$")  # a field or an index
ARROW_W = 28  # beside a tag, room for an arrow's head
# The page gives the pictures 480 px or more at 800 px wide (its steps'
# 30em), where the widest picture's smallest text is drawn at LEGIBLE px.
LEGIBLE = 11
ROOM = 480
WIDTH = ROOM * SMALL // LEGIBLE


def width(text, size=FONT):
    return int(len(text) * size * 0.6) + 16


class Drawing:
    def __init__(self, known=None, targets=()):
        self.known = known or {}  # cells past an array's shown, by access
        self.targets = set(targets)  # the cells pointers point at
        self.heights = {}  # a local drawn in rows -> its height
        self.parts = []
        self.cells = {}  # cell id -> (x, y, w, h)
        self.pointers = []  # (from cell, to cell)
        self.tagged = set()  # cells with a reference's tag under them
        self.titles = []  # (x, y, w, h) of the boxes' titles

    def add(self, text):
        self.parts.append(text)

    def cell(self, cell, x, y, w, value, marks=(), ghost=False, kind=(),
             lines=None):
        """A box with its value; value None for a ghost cell; a text too
        wide for its row in the lines given, one under another."""
        # An array or struct here is an empty one: a box with no text.
        empty = value is not None and model.is_aggregate(value)
        dangling = value is not None and bool(value.get("dangling"))
        classes = ["cell"] + (["ghost"] if ghost else []) + list(marks) + \
            (["empty"] if empty else []) + \
            (["dangling"] if dangling else []) + list(kind)
        shown = "" if value is None else texts.text(value)
        h = CELL_H + LINE_H * (len(lines) - 1) if lines else CELL_H
        self.cells[cell] = (x, y, w, h)
        stroke = 4 if "changed" in marks or "read" in marks else 1.5
        dash = ' stroke-dasharray="6 4"' if ghost or "read" in marks else ""
        fill = "#ffffff" if not ghost else "#f4f4f4"
        if "terminator" in kind:  # where the string ends
            fill = "#e8eef7"
        if "changed" in marks:
            fill = "#ffe9b3"
        # Where a bad read or write fell, outside its block.
        edge = "#b3261e" if "past" in marks else "#222222"
        if "past" in marks:
            fill, stroke = "#fdeceb", 3
        self.add('<g class=%s data-cell=%s data-value=%s>' % (
            quoteattr(" ".join(classes)), quoteattr(cell),
            quoteattr(shown)))
        self.add('<rect x="%d" y="%d" width="%d" height="%d" rx="4" '
                 'fill="%s" stroke="%s" stroke-width="%s"%s/>'
                 % (x, y, w, h, fill, edge, stroke, dash))
        if lines:
            self.add('<text x="%d" y="%d">%s</text>' % (
                x + 12, y + CELL_H // 2 + FONT // 3, "".join(
                    '<tspan x="%d" y="%d">%s</tspan>'
                    % (x + 12, y + CELL_H // 2 + FONT // 3 + n * LINE_H,
                       escape(line)) for n, line in enumerate(lines))))
        elif value is not None and not empty:
            style = ' fill="#777777" font-style="italic"' \
                if shown in ("?", "elsewhere", "null") else ""
            if dangling:  # its text says so too
                style = ' fill="#b3261e" font-style="italic"'
            self.add('<text x="%d" y="%d" text-anchor="middle"%s>%s</text>'
                     % (x + w // 2, y + CELL_H // 2 + FONT // 3, style,
                        escape(shown)))
        self.add('</g>')
        if value is not None and value.get("to"):
            self.pointers.append((cell, value["to"]))

    def index(self, x, y, k, kind, cell):
        """A row's or a column's index of a grid."""
        self.add('<text class="%s-index" data-of=%s data-index="%d" x="%d" '
                 'y="%d" font-size="%d" text-anchor="%s">%d</text>'
                 % (kind, quoteattr(cell), k, x, y, SMALL,
                    "end" if kind == "row" else "middle", k))

    def label(self, x, y, text, size=FONT, anchor="start", weight=""):
        self.add('<text x="%d" y="%d" font-size="%d" text-anchor="%s"%s>'
                 '%s</text>' % (x, y, size, anchor,
                                ' font-weight="bold"' if weight else "",
                                escape(text)))


def value_width(value):
    """The width of a scalar's cell: its text at more than the widest
    advance of the monospaced fonts (DejaVu Sans Mono's is 0.602 of the
    size), and room on each side for the thickest border and a gap."""
    return max(int(len(texts.text(value)) * FONT * 0.62) + 24, 56)


def tag_text(tags, cell):
    return ", ".join(tags.get(cell, ()))


def cell_width(value, tags, cell, label=""):
    """A cell wide enough for its value, its index and its tag."""
    w = max(value_width(value), width(label, SMALL) if label else 0)
    text = tag_text(tags, cell)
    # The tag at the left, room at the right for an arrow's head.
    return max(w, width(text, SMALL) + ARROW_W) if text else w


def tagged(cell, tags):
    return any(model.part_of(target, cell) for target in tags)


def is_grid(value):
    """An array of arrays of scalars: drawn as rows under their indices."""
    rows = value.get("elements")
    return bool(rows) and all(
        r.get("elements") and not any(model.is_aggregate(e)
                                      for e in r["elements"])
        for r in rows)


def draw_grid(d, cell, x, y, value, marks, tags):
    """Row i of the array as a row of cells right of its index, the
    column indices over the first row; tags room under every row."""
    rows = value["elements"]
    count = max(len(r["elements"]) for r in rows)
    widths = [max(cell_width(r["elements"][j], tags, "%s[%d][%d]"
                             % (cell, i, j), str(j))
                  for i, r in enumerate(rows) if j < len(r["elements"]))
              for j in range(count)]
    index_w = width(str(len(rows) - 1), SMALL)
    pitch = CELL_H + (TAG_H if tagged(cell, tags) else 0)
    left = x + index_w
    for j, w in enumerate(widths):
        d.index(left + sum(widths[:j]) + w // 2, y - 6, j, "column", cell)
    for i, r in enumerate(rows):
        top = y + i * pitch
        d.index(left - 6, top + CELL_H // 2 + SMALL // 3, i, "row", cell)
        cx = left
        for j, v in enumerate(r["elements"]):
            part = "%s[%d][%d]" % (cell, i, j)
            d.cell(part, cx, top, widths[j], v, marks.get(part, ()))
            cx += widths[j]
    return index_w + sum(widths)


def draw_tags(d, cell, tags):
    """Under each drawn cell of the local that a reference names, the
    reference's name: another name for the object, not one of its own."""
    for target, names in tags.items():
        if not model.part_of(target, cell):
            continue
        spans = [d.cells[c] for c in d.cells if model.part_of(c, target)]
        while not spans and PART.search(target):
            target = PART.sub("", target)  # a character of a string's text
            spans = [d.cells[target]] if target in d.cells else []
        if not spans:
            continue
        text = ", ".join(names)
        tw = width(text, SMALL)
        left = min(sx for sx, _, _, _ in spans)
        mid = (left + max(sx + sw for sx, _, sw, _ in spans)) // 2
        if target in d.cells:  # left of where an arrow comes in
            mid = left + 3 + tw // 2
            d.tagged.add(target)
        bottom = max(sy + sh for _, sy, _, sh in spans)
        d.add('<g class="reference" data-on=%s data-names=%s>'
              % (quoteattr(target), quoteattr(text)))
        d.add('<rect x="%d" y="%d" width="%d" height="%d" rx="6" '
              'fill="#e3f1e4" stroke="#2e7d32" stroke-width="1.5"/>'
              % (mid - tw // 2, bottom + 3, tw, TAG_H - 6))
        d.label(mid, bottom + TAG_H - 8, text, SMALL, "middle")
        d.add('</g>')


def local_height(value, cursor, cell="", tags=None):
    tags = tags or {}
    extra = TAG_H if tagged(cell, tags) else 0
    if is_grid(value):
        return INDEX_H + len(value["elements"]) * (CELL_H + extra)
    if model.is_aggregate(value):
        return INDEX_H + CELL_H + extra + (CURSOR_H if cursor else 0)
    return CELL_H + extra
