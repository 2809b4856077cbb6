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
from .scene import leaves

FONT = 18  # large enough for a slide
SMALL = 14
CHAR = 0.6 * FONT  # the width of a character of the monospaced font
CELL_H = 36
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


def width(text, size=FONT):
    return int(len(text) * size * 0.6) + 16


class Drawing:
    def __init__(self):
        self.parts = []
        self.cells = {}  # cell id -> (x, y, w, h)
        self.pointers = []  # (from cell, to cell)
        self.tagged = set()  # cells with a reference's tag under them

    def add(self, text):
        self.parts.append(text)

    def cell(self, cell, x, y, w, value, marks=(), ghost=False, kind=()):
        """A box with its value; value None for a ghost cell."""
        # An array or struct here is an empty one: a box with no text.
        empty = value is not None and model.is_aggregate(value)
        dangling = value is not None and bool(value.get("dangling"))
        classes = ["cell"] + (["ghost"] if ghost else []) + list(marks) + \
            (["empty"] if empty else []) + \
            (["dangling"] if dangling else []) + list(kind)
        shown = "" if value is None else texts.text(value)
        self.cells[cell] = (x, y, w, CELL_H)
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
                 % (x, y, w, CELL_H, fill, edge, stroke, dash))
        if value is not None and not empty:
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


def ghost_positions(length, positions):
    """The positions outside an array of length that get a ghost cell: the
    few next to it, and each one wanted beyond them."""
    out = set()
    for p in positions:
        if p is None or 0 <= p < length:
            continue
        if p >= length:
            out.update(range(length, min(p, length + GHOSTS - 1) + 1))
        else:
            out.update(range(max(p, -GHOSTS), 0))
        out.add(p)
    return sorted(out)


def draw_value(d, cell, x, y, value, marks, cursor=None, past=None,
               tags=None):
    """Draws a local's value at x, y (the top of its cells), an array or a
    struct as a row of cells under their labels, an array of arrays as a
    grid; returns the width it took."""
    tags = tags or {}
    if not model.is_aggregate(value):
        w = cell_width(value, tags, cell)
        d.cell(cell, x, y, w, value, marks.get(cell, ()))
        draw_tags(d, cell, tags)
        return w
    if is_grid(value):
        w = draw_grid(d, cell, x, y, value, marks, tags)
        draw_tags(d, cell, tags)
        return w
    row = slots(cell, value, tags)
    ghosts = ghost_positions(len(leaves(value)),
                             [cursor[1] if cursor else None, past])
    if not row and not ghosts:
        # An empty container: one box, with nothing in it.
        d.cell(cell, x, y, 56, value, marks.get(cell, ()))
        return 56
    return draw_row(d, cell, x, y, value, marks, cursor, past, tags, row,
                    ghosts)


def draw_row(d, cell, x, y, value, marks, cursor, past, tags, row, ghosts):
    """The cells of an array or a struct in a row under their labels, with
    the ghost cells at the positions given outside it."""
    ghost_w = max((w for _, _, _, w, _, _ in row), default=56)
    cx = x
    places = {}

    def ghost(k, last):
        nonlocal cx
        if last is not None and abs(k - last) > 1:
            # Positions left out between the array and the one wanted.
            d.add('<g class="gap" data-of=%s data-between="%d %d">'
                  % (quoteattr(cell), min(k, last), max(k, last)))
            d.label(cx + GAP_W // 2, y + CELL_H // 2 + FONT // 3, "\u2026",
                    FONT, "middle")
            d.add('</g>')
            cx += GAP_W
        d.label(cx + ghost_w // 2, y - 6, "%d" % k, SMALL, "middle")
        d.cell("%s[%d]" % (cell, k), cx, y, ghost_w, None,
               ["past"] if k == past else (), ghost=True)
        places[k] = (cx, ghost_w)
        cx += ghost_w
    last = None
    for k in [k for k in ghosts if k < 0]:
        ghost(k, last)
        last = k
    for part, label, v, w, kind, positions in row:
        d.label(cx + w // 2, y - 6, label, SMALL, "middle")
        shown = [m for c in [part] + ["%s[%d]" % (cell, k) for k in positions]
                 for m in marks.get(c, ())]
        d.cell(part, cx, y, w, v, list(dict.fromkeys(shown)), kind=kind)
        places.update(positions_in(value, positions, cx, w))
        cx += w
    last = len(leaves(value)) - 1
    for k in [k for k in ghosts if k >= 0]:
        ghost(k, last)
        last = k
    draw_tags(d, cell, tags)
    if cursor is not None and cursor[1] in places:
        draw_cursor(d, cell, cursor, places[cursor[1]],
                    y + CELL_H + 4 + (TAG_H if tagged(cell, tags) else 0))
    return cx - x


def slots(cell, value, tags):
    """The cells of an array or a struct in a row, each as (cell id, label,
    value, width, kind, the indices it holds).  A C string's characters
    are one cell that holds its text; its terminator and the cells after it
    are cells of their own."""
    parts = leaves(value)
    length = value.get("string")
    out = []
    if length is not None:
        text = model.text(value["text"])
        label = "0\u2013%d" % (length - 1) if length > 1 else \
            "0" if length else ""
        out.append((cell, label, text, cell_width(text, tags, cell, label),
                    ["string"], range(length)))
        parts = parts[length:]
    for suffix, label, v in parts:
        out.append((cell + suffix, label, v,
                    cell_width(v, tags, cell + suffix, label),
                    ["terminator"] if label == str(length) else [],
                    [int(label)] if label.isdigit() else []))
    return out


def positions_in(value, positions, x, w):
    """Where each index of a cell lies, as (x, width): the cell itself, or
    for a string's text the character's place in it."""
    positions = list(positions)
    if "string" not in value:
        return {k: (x, w) for k in positions}
    advance = FONT * 0.602
    text = value["text"]
    start = x + w / 2 - len(text) * advance / 2 + advance  # past the quote
    out = {}
    for k in positions:
        # A character's width in the text, as its literal less the quotes.
        before = sum(len(texts.text(e)) - 2
                     for e in value["elements"][:k])
        mid = int(start + (before + 0.5) * advance)
        out[k] = (min(max(mid, x + 8), x + w - 8) - 8, 16)
    return out


def draw_cursor(d, cell, cursor, place, top):
    name, position, _ = cursor
    px, pw = place
    mid = px + pw // 2
    d.add('<g class="cursor" data-name=%s data-of=%s data-index="%d">'
          % (quoteattr(name), quoteattr(cell), position))
    d.add('<path d="M%d %d l-8 12 h16 z" fill="#222222"/>' % (mid, top))
    d.label(mid, top + 12 + SMALL, "%s = %d" % (name, position),
            SMALL, "middle", "bold")
    d.add('</g>')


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
