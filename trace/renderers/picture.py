"""Pictures of memory, one SVG a step, from the model of a run (model.py).

Each live frame is a box, the caller left of its callee, its locals drawn
as cells (cells.py); each pointer an arrow to the cell it points at; an
index into an array a marker under the cell at its position.  What the step
changed has a thick border, the elements it read a dashed one.  Everything
from the program is escaped, as text and as attributes."""
from typing import NamedTuple
from xml.sax.saxutils import quoteattr

import model
# Drawing, value_width, CELL_H and FONT are the page's too.
from .cells import (ARROW_ROOM, ARROW_W, BELOW, CELL_H, FONT,  # noqa: F401
                   GAP, INDEX_H, PAD, PART, TITLE_H, Drawing, draw_value,
                   local_height, value_width, width)
from .scene import Frame, cursors, marks_of, references, steps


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
        (" leaked" if frame.leaked else "") + (" lost" if frame.lost else "")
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
                             target, target in d.tagged))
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


def arrow(source, target, source_id, target_id, tagged=False):
    """From the side of the pointer's cell that faces its target to the
    target's edge: an array element from below, so as to cross neither its
    neighbours nor the indices above them; a scalar from the side, where a
    frame keeps its rows' free room.  Into an element with a tag under
    it, at the right of the tag."""
    # The head's tip lies 2.4 px past the path's end (refX 9 of 10, eight
    # stroke widths of 3 wide): the path stops short of the edge by that.
    tip = 2
    sx, sy, sw, sh = source
    tx, ty, tw, th = target
    leftwards = tx + tw <= sx
    x1 = sx if leftwards else sx + sw
    y1 = sy + sh // 2
    if target_id.endswith("]"):
        x2 = tx + tw - ARROW_W // 2 if tagged else tx + tw // 2
        y2 = ty + th + tip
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
