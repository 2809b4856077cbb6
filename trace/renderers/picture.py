"""Pictures of memory, one SVG a step, from the model of a run (model.py).

Each live frame is a box, stacked as calls stack, the running frame on top
and each caller under its callee, its locals drawn as cells in rows no
wider than the picture's WIDTH (rows.py, cells.py); each pointer an arrow to the cell it points at; an
index into an array a marker under the cell at its position.  What the step
changed has a thick border, the elements it read a dashed one.  Everything
from the program is escaped, as text and as attributes."""
from typing import NamedTuple
from xml.sax.saxutils import quoteattr

import model
# Drawing, value_width, CELL_H and FONT are the page's too.
from .cells import (ARROW_ROOM, ARROW_W, BELOW, CELL_H, FONT,  # noqa: F401
                   GAP, INDEX_H, PAD, PART, TAG_H, TITLE_H, WIDTH, Drawing,
                   local_height, value_width, width)
from .rows import draw_value
from .scene import Frame, cursors, leaves, marks_of, references, steps


def picture(lines, step, frames, marks, known=None, wide=0):
    """One step as SVG text, at least wide across."""
    body, total_w, total_h = drawing(lines, frames, marks, known)
    return svg(step, body, max(total_w, wide), total_h)


def drawing(lines, frames, marks, known=None):
    """One step's picture without its head, and its size."""
    return drawn(measured(lines, frames, known), marks)


def measured(lines, frames, known=None):
    """A step's boxes measured, not yet placed, with what drawing them
    needs: (drawing, tags, boxes)."""
    targets = {part["to"] for f in frames for _, v in f.values
               for _, _, part in leaves(v) if part.get("to")}
    d = Drawing(known, targets)
    tags, hidden = references(frames)
    found = cursors(lines, frames)
    return d, tags, [measure(frame, found, tags, hidden, d)
                     for frame in frames]


def drawn(step, marks, room=None):
    """A measured step placed (room: see layout) and drawn, and its size."""
    d, tags, boxes = step
    boxes, total_w, total_h = layout(boxes, room)
    for box in boxes:
        draw_frame(d, box, marks, tags)
    return d.parts + arrows(d), total_w, total_h


# A tree's blocks indented under the block that reaches them, by as much
# a level, at most MAX_INDENT levels.
INDENT, MAX_INDENT = 32, 4


def indent(box):
    return min(box.frame.indent, MAX_INDENT) * INDENT


def widths(boxes):
    """The stack's width and the heap's, of a step's boxes."""
    return (max((b.w for b in boxes if b.frame.label != model.HEAP),
                default=0),
            max((b.w + indent(b) for b in boxes
                 if b.frame.label == model.HEAP), default=0))


def room_of(steps):
    """The stack's width and whether the heap goes beside it, for every
    step of a run with a heap block, as its widest steps need: a block
    stays where it is while only values change."""
    sizes = [widths(boxes) for _, _, boxes in steps]
    stack_w = max((s for s, h in sizes if h), default=None)
    if stack_w is None:
        return None
    heap_w = max(h for _, h in sizes)
    return stack_w, beside(stack_w, heap_w)


def beside(stack_w, heap_w):
    """Whether a heap's column this wide fits right of a stack so wide."""
    return PAD + stack_w + 3 * PAD + heap_w + PAD <= WIDTH


def svg(step, body, total_w, total_h):
    head = ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
            'viewBox="0 0 %d %d" font-family="DejaVu Sans Mono, monospace" '
            'font-size="%d" data-step=%s>' % (total_w, total_h, total_w,
                                              total_h, FONT, quoteattr(step)))
    defs = ('<defs><marker id="head" viewBox="0 0 10 10" refX="9" refY="5" '
            'markerWidth="8" markerHeight="8" orient="auto-start-reverse">'
            '<path d="M0 0 L10 5 L0 10 z" fill="#1a4f8b"/></marker></defs>')
    return "\n".join([head, defs, '<rect width="100%" height="100%" '
                      'fill="#ffffff"/>'] + body + ["</svg>", ""])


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


def layout(boxes, room=None):
    """Where each box goes, in the order of its frames: the globals on top,
    under them the frames as a call stack, the running one first and main
    last, one under another and as wide as each other; the heap's blocks
    in a column right of them where both fit in WIDTH, else under them.
    And the size of the whole.  room, room_of's, the stack at least as
    wide and the heap beside it or not, whatever this step's own need."""
    stack = [k for k, b in enumerate(boxes) if b.frame.label != model.HEAP]
    heap = [k for k, b in enumerate(boxes) if b.frame.label == model.HEAP]
    stack = [k for k in stack if boxes[k].frame.label == model.GLOBALS] + \
        [k for k in stack if boxes[k].frame.label != model.GLOBALS][::-1]
    own, heap_w = widths(boxes)
    stack_w = max([own] + [room[0] for _ in heap[:1] if room])
    y = ARROW_ROOM
    for k in stack:
        boxes[k] = boxes[k]._replace(x=PAD, y=y, w=stack_w)
        y += boxes[k].h + 2 * PAD
    heap_x, heap_y = PAD + stack_w + 3 * PAD, ARROW_ROOM
    fits = beside(stack_w, heap_w) if room is None else room[1]
    if stack and not fits:
        heap_x, heap_y = PAD, y  # under the stack, where it does not fit
    for k in heap:
        boxes[k] = boxes[k]._replace(x=heap_x + indent(boxes[k]), y=heap_y)
        heap_y += boxes[k].h + GAP
    right = max((b.x + b.w for b in boxes), default=0)
    bottom = max((b.y + b.h for b in boxes), default=ARROW_ROOM)
    return boxes, right + PAD, bottom + BELOW


def measure(frame, found, tags, hidden, d):
    """A frame's box, its size and its locals, not yet placed."""
    label, function, line, values = frame[:4]
    shown = [(n, v) for n, v in values if not v.get("absent") and
             (label, n) not in hidden]
    names_w = max((width(n) for n, _ in shown), default=0)
    drawn = with_cursors(label, shown, found)
    room = WIDTH - 5 * PAD - names_w
    # Drawn once for the size, and again where it goes.
    widths, heights = [], []
    for name, value, cursor in drawn:
        cell = model.cell_id(label, name)
        probe = Drawing(d.known, d.targets) if d else Drawing()
        widths.append(draw_value(probe, cell, 0, 0, value, {}, cursor,
                                 frame.past, tags, room))
        heights.append(probe.heights.get(cell) or
                       local_height(value, cursor, cell, tags))
    height = TITLE_H + sum(h + GAP for h in heights) + PAD
    title = frame.title or ("globals" if label == model.GLOBALS
                            else "%s, line %s" % (label, line))
    box_w = max([names_w + w + 3 * PAD for w in widths] +
                [width(title) + 2 * PAD])
    return Box(frame, title, 0, 0, box_w, height, drawn, heights, names_w,
               room)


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
    room: int = None


def frame_box(d, x, y, w, h, freed=False, leaked=False):
    """A frame's or a block's outline: a freed block greyed and dashed, a
    leaked one in red."""
    fill = "#e4e4e4" if freed else "#fafafa"
    stroke = "#b3261e" if leaked else "#444444"
    dash = ' stroke-dasharray="8 5"' if freed else ""
    d.add('<rect class="frame-box" x="%d" y="%d" width="%d" height="%d" '
          'rx="8" fill="%s" stroke="%s" stroke-width="2"%s/>'
          % (x, y, w, h, fill, stroke, dash))


def sample(d, name, w, h):
    """A legend's sample of what d drew, w by h, as the pictures draw it;
    its words follow it."""
    return '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" ' \
        'viewBox="0 0 %d %d" font-family="DejaVu Sans Mono, monospace" ' \
        'font-size="%d" role="img" aria-label="%s">%s</svg> ' % (
            w, h, w, h, FONT, name, "".join(d.parts))


def draw_frame(d, box, marks, tags=None):
    frame, title, bx, by, bw, bh, drawn, heights, names_w, room = box
    label, function, line = frame.label, frame.function, frame.line
    kind = "frame" + (" freed" if frame.freed else "") + \
        (" leaked" if frame.leaked else "") + (" lost" if frame.lost else "")
    d.add('<g class=%s data-function=%s data-frame=%s data-line=%s>'
          % (quoteattr(kind), quoteattr(function), quoteattr(label),
             quoteattr(str(line))))
    frame_box(d, bx, by, bw, bh, frame.freed, frame.leaked)
    d.label(bx + PAD, by + TITLE_H - 10, title, FONT, weight="bold")
    d.titles.append((bx + PAD, by + TITLE_H - 10 - FONT, width(title), FONT))
    y = by + TITLE_H
    for (name, value, cursor), h in zip(drawn, heights):
        top = y + (INDEX_H if model.is_aggregate(value) else 0)
        d.label(bx + PAD, top + CELL_H // 2 + FONT // 3, name)
        draw_value(d, model.cell_id(label, name), bx + 2 * PAD + names_w,
                   top, value, marks, cursor, frame.past, tags, room)
        y += h + GAP
    d.add('</g>')


def arrows(d):
    """An arrow for each pointer drawn, into the innermost drawn cell that
    holds what it points at."""
    out = []
    lanes = {}  # arrows bent past the same rows, a lane each
    for source, target in d.pointers:
        if source not in d.cells:
            continue
        while target not in d.cells and PART.search(target):
            target = PART.sub("", target)
        if target in d.cells:
            past = clear(d, source, target)
            way = laned(lanes, past)
            under = below_row(d, source, target, way)
            out.append(path(source, target, under) if under else
                       arrow(d.cells[source], d.cells[target], source,
                             target, target in d.tagged, way,
                             hemmed(d, source)))
            lanes[past] = lanes.get(past, 0) + (" L" in out[-1])
            continue
        # A struct or an array as a whole: the row of its cells.
        parts = [c for c in d.cells if model.part_of(c, target)]
        if parts:
            boxes = [d.cells[c] for c in parts]
            left = min(x for x, _, _, _ in boxes)
            right = max(x + w for x, _, w, _ in boxes)
            row = (left, boxes[0][1], right - left, boxes[0][3])
            past = clear(d, source, target, row, parts)
            out.append(arrow(d.cells[source], row, source, target,
                             past=laned(lanes, past),
                             hemmed=hemmed(d, source)))
            lanes[past] = lanes.get(past, 0) + (" L" in out[-1])
    return out


def laned(lanes, past):
    """How far right an arrow bends past the rows at past, a lane further
    for each arrow already bent past them."""
    return None if past is None else past + 6 * lanes.get(past, 0) % 24


def below_row(d, source, target, past):
    """Into an element below the pointer's row from under its row, the way
    right past the rows between and back under the target's row and its
    tags, so as to cross neither its neighbours, the indices above them nor
    its box's title; None where the pointer is not above it."""
    (sx, sy, sw, sh), (tx, ty, tw, th) = d.cells[source], d.cells[target]
    if past is None or not target.endswith("]") or sy + sh > ty:
        return None
    row = [c for c, (_, y, _, _) in d.cells.items() if y == ty]
    # Above the next row's indices, and clear of the head's own length.
    under = ty + th + (TAG_H if any(c in d.tagged for c in row) else 0) + 15
    x2 = tx + tw - ARROW_W // 2 if target in d.tagged else tx + tw // 2
    g, r = past + 6, 6
    return ("M%d %d L%d %d Q%d %d %d %d L%d %d Q%d %d %d %d L%d %d "
            "Q%d %d %d %d L%d %d" % (
                sx + sw, sy + sh // 2, g - r, sy + sh // 2,
                g, sy + sh // 2, g, sy + sh // 2 + r, g, under - r,
                g, under, g - r, under, x2 + r, under,
                x2, under, x2, under - r, x2, ty + th + 2))


def hemmed(d, source):
    """Whether another cell touches the pointer's cell on its right."""
    x, y, w, _ = d.cells[source]
    return any(cx == x + w and cy == y for cx, cy, _, _ in d.cells.values())


def clear(d, source, target, box=None, parts=()):
    """How far right an arrow between two cells one above the other must
    bend to pass the rows of cells and the boxes' titles between them: the
    right edge of the rows that start near its way down, and of the two
    cells; None for a
    target to the right of the pointer or in its row.  box, the target's
    when it is a row of cells, parts."""
    (sx, sy, sw, sh), (tx, ty, tw, th) = d.cells[source], \
        box or d.cells[target]
    if tx >= sx + sw or abs(sy - ty) < CELL_H:
        return None  # to the right, or in the same row: no way down
    top, bottom = min(sy, ty) + CELL_H // 2, max(sy, ty) + CELL_H // 2
    way = max(sx + sw, tx + tw) + 80
    ends = {source, target, *parts}
    between = [(x, y, w) for c, (x, y, w, h) in d.cells.items()
               if c not in ends and y < bottom and y + h > top] + \
        [(x, y, w) for x, y, w, h in d.titles if y < bottom and y + h > top]
    rows = {y for x, y, _ in between if x <= way}
    return max([x + w for x, y, w in between if y in rows] +
               [sx + sw, tx + tw])


def arrow(source, target, source_id, target_id, tagged=False, past=None,
          hemmed=False):
    """From the side of the pointer's cell that faces its target to the
    target's edge: an array element from below, so as to cross neither its
    neighbours nor the indices above them; a scalar from the side, where a
    frame keeps its rows' free room, bent right past the rows of cells
    between (past, their right edge), or from below when a cell of its row
    is hemmed in on that side and the target is no element.  Into an
    element with a tag under it, at the right of the tag."""
    # The head's tip lies 2.4 px past the path's end (refX 9 of 10, eight
    # stroke widths of 3 wide): the path stops short of the edge by that.
    tip = 2
    sx, sy, sw, sh = source
    tx, ty, tw, th = target
    leftwards = tx + tw <= sx
    x1 = sx if leftwards else sx + sw
    y1 = sy + sh // 2
    if hemmed and not leftwards and abs(ty - sy) >= CELL_H and \
            not target_id.endswith("]"):
        x1, y1 = sx + sw // 2, sy + sh
        x2 = tx + tw + tip
        y2 = ty + th // 2
        return path(source_id, target_id, "M%d %d C%d %d %d %d %d %d" % (
            x1, y1, x1, y1 + 40, x2 + 40, y2, x2, y2))
    if target_id.endswith("]"):
        x2 = tx + tw - ARROW_W // 2 if tagged else tx + tw // 2
        y2 = ty + th + tip
        c1 = (x1 - 40 if leftwards else x1 + 40, y1)
        c2 = (x2, y2 + 50)
    else:
        # Into a row above or below from the right, past the rows between,
        # not across the target's name and its box's title on the left.
        from_right = leftwards or tx >= sx or past is not None
        x2 = tx + tw + tip if from_right else tx - tip
        y2 = ty + th // 2
        pull = max(40, abs(x1 - x2) // 3)
        # (Leftwards, past is right of both ends: always round.)
        if past is not None and from_right and \
                past + 4 > (x1 + x2) // 2 + pull * 3 // 4:
            # From the right, not across the pointer's own name.
            return path(source_id, target_id,
                        detour(sx + sw, y1, x2, y2, past))
        c1 = (x1 - pull if leftwards else x1 + pull, y1)
        c2 = (x2 + pull if from_right else x2 - pull, y2)
    return path(source_id, target_id, "M%d %d C%d %d %d %d %d %d" % (
        x1, y1, c1[0], c1[1], c2[0], c2[1], x2, y2))


def detour(x1, y1, x2, y2, past):
    """Right, down past the rows between, and left into the target's side:
    a turn at each end, a straight line between."""
    g = past + 6
    down = 1 if y2 > y1 else -1
    return ("M%d %d C%d %d %d %d %d %d L%d %d C%d %d %d %d %d %d" % (
        x1, y1, g, y1, g, y1, g, y1 + 20 * down, g, y2 - 20 * down,
        g, y2, x2 + 20, y2, x2, y2))


def path(source_id, target_id, d):
    return ('<path class="arrow" data-from=%s data-to=%s d="%s" fill="none" '
            'stroke="#1a4f8b" stroke-width="3" marker-end="url(#head)"/>'
            % (quoteattr(source_id), quoteattr(target_id), d))


def render_all(run, lines):
    """[(step, row, frames, svg)] for every row, in the order it ran, all
    as wide as the widest, so that the page draws them at one scale."""
    made = []
    before = {}
    for step, index, row, frames in steps(run):
        marks, before = marks_of(run, step, frames, before)
        made.append((step, index, row, frames, marks,
                     measured(lines, frames, known_of(run, step))))
    room = room_of([m for *_, m in made])
    out = [(step, index, row, frames, drawn(m, marks, room))
           for step, index, row, frames, marks, m in made]
    wide = max((w for _, _, _, _, (_, w, _) in out), default=0)
    return [(step, index, row, frames, svg(step, body, wide, h))
            for step, index, row, frames, (body, _, h) in out]


def known_of(run, step):
    """The cells the step's accesses of one element tell the value of:
    {cell: value}, the last access's."""
    return {a["cell"]: a["value"] for a in run["accesses"]
            if a["step"] == step and "cells" not in a}
