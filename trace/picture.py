"""Pictures of memory, one SVG a step, from the model of a run (model.py).

Each live frame is a box, the caller left of its callee; each scalar a cell,
each array a row of cells under their indices, each struct its fields; each
pointer an arrow to the cell it points at; an index into an array a marker
under the cell at its position, with ghost cells out to it when it lies
outside.  What the step changed has a thick border, the elements it read a
dashed one.  Everything from the program is escaped, as text and as
attributes."""
import re
from typing import NamedTuple
from xml.sax.saxutils import escape, quoteattr

import markdown
import model
from scene import Frame, cursors, leaves, marks_of, references, steps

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


def width(text, size=FONT):
    return int(len(text) * size * 0.6) + 16


class Drawing:
    def __init__(self):
        self.parts = []
        self.cells = {}  # cell id -> (x, y, w, h)
        self.pointers = []  # (from cell, to cell)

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
        shown = "" if value is None else markdown.text(value)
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
        # A reference is drawn as a tag on what it names, not as a pointer.
        if value is not None and value.get("to") and "refers" not in value:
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
    return max(int(len(markdown.text(value)) * FONT * 0.62) + 24, 56)


def tag_text(tags, cell):
    return ", ".join(tags.get(cell, ()))


def cell_width(value, tags, cell, label=""):
    """A cell wide enough for its value, its index and its tag."""
    w = max(value_width(value), width(label, SMALL) if label else 0)
    text = tag_text(tags, cell)
    return max(w, width(text, SMALL)) if text else w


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
    parts = leaves(value)
    widths = [cell_width(v, tags, cell + suffix, label)
              for suffix, label, v in parts]
    ghost_w = max(widths, default=56)
    ghosts = ghost_positions(len(parts), [cursor[1] if cursor else None,
                                          past])
    if not parts and not ghosts:
        # An empty container: one box, with nothing in it.
        d.cell(cell, x, y, 56, value, marks.get(cell, ()))
        return 56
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
    for (suffix, label, v), w in zip(parts, widths):
        d.label(cx + w // 2, y - 6, label, SMALL, "middle")
        d.cell(cell + suffix, cx, y, w, v, marks.get(cell + suffix, ()),
               kind=["terminator"] if label == str(value.get("string"))
               else ())
        if label.isdigit():
            places[int(label)] = (cx, w)
        cx += w
    last = len(parts) - 1
    for k in [k for k in ghosts if k >= 0]:
        ghost(k, last)
        last = k
    draw_tags(d, cell, tags)
    if cursor is not None and cursor[1] in places:
        draw_cursor(d, cell, cursor, places[cursor[1]],
                    y + CELL_H + 4 + (TAG_H if tagged(cell, tags) else 0))
    return cx - x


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
        if not spans:
            continue
        text = ", ".join(names)
        mid = (min(sx for sx, _, _, _ in spans) +
               max(sx + sw for sx, _, sw, _ in spans)) // 2
        bottom = max(sy + sh for _, sy, _, sh in spans)
        tw = width(text, SMALL)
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


def picture(lines, step, frames, marks):
    """One step as SVG text."""
    d = Drawing()
    tags, hidden = references(frames)
    boxes, total_w, total_h = layout(frames, cursors(lines, frames), tags,
                                     hidden)
    for box in boxes:
        draw_frame(d, box, marks, tags)
    head = ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
            'viewBox="0 0 %d %d" font-family="DejaVu Sans Mono, monospace" '
            'font-size="%d" data-step=%s>' % (total_w, total_h, total_w,
                                              total_h, FONT, quoteattr(step)))
    defs = ('<defs><marker id="head" viewBox="0 0 10 10" refX="9" refY="5" '
            'markerWidth="8" markerHeight="8" orient="auto-start-reverse">'
            '<path d="M0 0 L10 5 L0 10 z" fill="#1a4f8b"/></marker></defs>')
    return "\n".join([head, defs, '<rect width="100%" height="100%" '
                      'fill="#ffffff"/>'] + d.parts + arrows(d) +
                     ["</svg>", ""])


def with_cursors(label, shown, found):
    """A frame's locals, each with the cursor drawn under it, if any: the
    cursors are drawn under their array and not as cells of their own."""
    drawn = []
    for name, value in shown:
        array = None
        for (frame, cursor), target in found.items():
            if frame == label and target == name:
                position = next((int(v["text"]) for n, v in shown
                                 if n == cursor and "text" in v), None)
                if position is not None:
                    array = (cursor, position, frame)
        drawn.append((name, value, array))
    return drawn


def layout(frames, found, tags=None, hidden=()):
    """Where each box goes: the frames left to right, the heap's blocks in
    a column right of them; and the size of the whole.  The references
    hidden are drawn as tags on what they name."""
    x = PAD
    boxes = []
    tallest = 0
    heap_x = heap_y = heap_w = None
    for frame in frames:
        label, function, line, values = frame[:4]
        shown = [(n, v) for n, v in values if not v.get("absent") and
                 (label, n) not in hidden]
        names_w = max((width(n) for n, _ in shown), default=0)
        drawn = with_cursors(label, shown, found)
        heights = [local_height(v, c, model.cell_id(label, n), tags)
                   for n, v, c in drawn]
        height = TITLE_H + sum(h + GAP for h in heights) + PAD
        # First pass for the width, second to draw.
        widths = []
        for name, value, cursor in drawn:
            probe = Drawing()
            widths.append(draw_value(probe, model.cell_id(label, name), 0, 0,
                                     value, {}, cursor, frame.past, tags))
        title = frame.title or ("globals" if label == model.GLOBALS
                                else "%s, line %s" % (label, line))
        box_w = max([names_w + w + 3 * PAD for w in widths] +
                    [width(title) + 2 * PAD])
        if label == model.HEAP:
            if heap_x is None:
                heap_x, heap_y, heap_w = x, ARROW_ROOM, 0
            boxes.append(Box(frame, title, heap_x, heap_y, box_w, height,
                             drawn, heights, names_w))
            heap_y += height + GAP
            heap_w = max(heap_w, box_w)
            tallest = max(tallest, heap_y - GAP - ARROW_ROOM)
            continue
        boxes.append(Box(frame, title, x, ARROW_ROOM, box_w, height, drawn,
                         heights, names_w))
        tallest = max(tallest, height)
        x += box_w + 3 * PAD
    if heap_x is not None:
        x = heap_x + heap_w + 3 * PAD
    return boxes, x, ARROW_ROOM + tallest + BELOW


class Box(NamedTuple):
    frame: Frame
    title: str
    x: int
    y: int
    w: int
    h: int
    drawn: list
    heights: list
    names_w: int


def draw_frame(d, box, marks, tags=None):
    frame, title, bx, by, bw, bh, drawn, heights, names_w = box
    label, function, line = frame.label, frame.function, frame.line
    kind = "frame" + (" freed" if frame.freed else "") + \
        (" leaked" if frame.leaked else "")
    d.add('<g class=%s data-function=%s data-frame=%s data-line=%s>'
          % (quoteattr(kind), quoteattr(function), quoteattr(label),
             quoteattr(str(line))))
    # A freed block greyed, a leaked one in red.
    fill = "#e4e4e4" if frame.freed else "#fafafa"
    stroke = "#b3261e" if frame.leaked else "#444444"
    dash = ' stroke-dasharray="8 5"' if frame.freed else ""
    d.add('<rect class="frame-box" x="%d" y="%d" width="%d" height="%d" '
          'rx="8" fill="%s" stroke="%s" stroke-width="2"%s/>'
          % (bx, by, bw, bh, fill, stroke, dash))
    d.label(bx + PAD, by + TITLE_H - 10, title, FONT, weight="bold")
    y = by + TITLE_H
    for (name, value, cursor), h in zip(drawn, heights):
        top = y + (INDEX_H if model.is_aggregate(value) else 0)
        d.label(bx + PAD, top + CELL_H // 2 + FONT // 3, name)
        draw_value(d, model.cell_id(label, name), bx + 2 * PAD + names_w,
                   top, value, marks, cursor, frame.past, tags)
        y += h + GAP
    d.add('</g>')


PART = re.compile(r"(\.[^.\[\]]+|\[-?\d+\])$")  # a field or an index


def arrows(d):
    """An arrow for each pointer drawn, into the innermost drawn cell that
    holds what it points at."""
    out = []
    for source, target in d.pointers:
        if source not in d.cells:
            continue
        while target not in d.cells and PART.search(target):
            target = PART.sub("", target)
        if target in d.cells:
            out.append(arrow(d.cells[source], d.cells[target], source,
                             target))
            continue
        # A struct or an array as a whole: the row of its cells.
        parts = [d.cells[c] for c in d.cells if model.part_of(c, target)]
        if parts:
            left = min(x for x, _, _, _ in parts)
            right = max(x + w for x, _, w, _ in parts)
            out.append(arrow(d.cells[source],
                             (left, parts[0][1], right - left, parts[0][3]),
                             source, target))
    return out


def arrow(source, target, source_id, target_id):
    """From the side of the pointer's cell that faces its target to the
    target's edge: an array element from below, so as to cross neither its
    neighbours nor the indices above them; a scalar from the side, where a
    frame keeps its rows' free room."""
    # The head's tip lies 2.4 px past the path's end (refX 9 of 10, eight
    # stroke widths of 3 wide): the path stops short of the edge by that.
    tip = 2
    sx, sy, sw, sh = source
    tx, ty, tw, th = target
    leftwards = tx + tw <= sx
    x1 = sx if leftwards else sx + sw
    y1 = sy + sh // 2
    if target_id.endswith("]"):
        x2, y2 = tx + tw // 2, ty + th + tip
        c1 = (x1 - 40 if leftwards else x1 + 40, y1)
        c2 = (x2, y2 + 50)
    else:
        from_right = leftwards or tx >= sx
        x2 = tx + tw + tip if from_right else tx - tip
        y2 = ty + th // 2
        pull = max(40, abs(x1 - x2) // 3)
        c1 = (x1 - pull if leftwards else x1 + pull, y1)
        c2 = (x2 + pull if from_right else x2 - pull, y2)
    return ('<path class="arrow" data-from=%s data-to=%s d="M%d %d C%d %d '
            '%d %d %d %d" fill="none" stroke="#1a4f8b" stroke-width="3" '
            'marker-end="url(#head)"/>' % (
                quoteattr(source_id), quoteattr(target_id), x1, y1,
                c1[0], c1[1], c2[0], c2[1], x2, y2))


def render_all(run, lines):
    """[(step, row, frames, svg)] for every row, in the order it ran."""
    out = []
    before = {}
    for step, index, row, frames in steps(run):
        marks, before = marks_of(run, step, frames, before)
        out.append((step, index, row, frames,
                    picture(lines, step, frames, marks)))
    return out
