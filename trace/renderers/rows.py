"""A local's value drawn: a scalar as a cell, an array of arrays as a
grid, and an array or a struct as its cells in rows no wider than the room
given, each row under its indices, with ghost cells out to an index outside
it (a few, then a gap and the index).  An array the recorder cut short
("more") is drawn where the step touched it, the written, the read, a
cursor's and a pointer's cells, a few cells either side, and the ranges
between said in words; the recorder's shown elements and the cells that
the step's accesses tell of are all that is known of it."""
import re
from xml.sax.saxutils import quoteattr

import model
from . import texts
from .cells import (CELL_H, CURSOR_H, FONT, GAP_W, GHOSTS, INDEX_H, LINE_H,
                    SMALL, TAG_H, cell_width, draw_grid, draw_tags, is_grid,
                    tagged, width)
from .scene import leaves

RADIUS = 5  # cells drawn either side of one the step touched, if cut short
FIRST = 10  # cells drawn of an array cut short that the step did not touch
INDEX = re.compile(r"\[(-?\d+)\]")


def draw_value(d, cell, x, y, value, marks, cursor=None, past=None,
               tags=None, room=None):
    """Draws a local's value at x, y (the top of its cells' first row) in
    no more than room across where its cells can wrap; returns the width
    it took, and keeps its height, its indices' row included, in
    d.heights."""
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
    row = slots(cell, value, tags, room)
    cut = cut_short(value)
    length = len(leaves(value)) if not cut else \
        None if cut is True else len(value["elements"]) + cut
    ghosts = ghost_positions(length, [cursor[1] if cursor else None, past])
    if not row and not ghosts and not cut:
        # An empty container: one box, with nothing in it.
        d.cell(cell, x, y, 56, value, marks.get(cell, ()))
        return 56
    if cut:
        row = windows(d, cell, value, marks, cursor, tags, row)
    return draw_row(d, cell, x, y, value, marks, cursor, past, tags,
                    items(cell, row, ghosts, length), room)


def cut_short(value):
    """How many elements the recorder left out of an array (True: some,
    how many unknown), or 0."""
    more = value.get("more") if "elements" in value else 0
    return more or 0


def items(cell, row, ghosts, length):
    """The array's cells in order, the ghost cells before and after them,
    and a gap between a ghost cell and a far one."""
    before = [k for k in ghosts if k < 0]
    after = [k for k in ghosts if k >= 0]
    return ghost_items(cell, before, None) + row + ghost_items(
        cell, after, length - 1 if length is not None else None)


def ghost_items(cell, ghosts, last):
    out = []
    for k in ghosts:
        if last is not None and abs(k - last) > 1:
            out.append(("gap", cell, min(k, last), max(k, last)))
        out.append(("ghost", k))
        last = k
    return out


def draw_row(d, cell, x, y, value, marks, cursor, past, tags, row, room):
    """The items in rows no wider than room, each cell under its label:
    a range left out on a row of its own, in words."""
    ghost_w = max((i[4] for i in row if i[0] == "cell"), default=56)
    extra = TAG_H if tagged(cell, tags) else 0
    pitch = INDEX_H + CELL_H + extra + (CURSOR_H if cursor else 0)
    tall = {i[1]: LINE_H * (len(i[7]) - 1) for i in row
            if i[0] == "cell" and i[7]}  # a text in lines
    lines, used = [[]], 0
    for item in row:
        w = item_width(item, ghost_w)
        if item[0] == "elided" or lines[-1] and room and used + w > room:
            lines.append([])
            used = 0
        lines[-1].append(item)
        used += w
        if item[0] == "elided":
            lines.append([])
    lines = [line for line in lines if line]
    places, right, top = {}, 0, y
    for line in lines:
        cx = x
        for item in line:
            draw_item(d, cell, item, cx, top, ghost_w, marks, past, value,
                      places)
            cx += item_width(item, ghost_w)
        right = max(right, cx - x)
        top += pitch + max(tall.get(i[1], 0) for i in line)
    d.heights[cell] = top - y
    draw_tags(d, cell, tags)
    if cursor is not None and cursor[1] in places:
        px, pw, top = places[cursor[1]]
        draw_cursor(d, cell, cursor, (px, pw), top + CELL_H + 4 + extra)
    return right


def item_width(item, ghost_w):
    kind = item[0]
    if kind == "cell":
        return item[4]
    if kind == "ghost":
        return ghost_w
    if kind == "gap":
        return GAP_W
    return width(item[2])


def draw_item(d, cell, item, cx, top, ghost_w, marks, past, value, places):
    kind = item[0]
    if kind == "gap":  # positions left out between the array and one wanted
        d.add('<g class="gap" data-of=%s data-between="%d %d">'
              % (quoteattr(cell), item[2], item[3]))
        d.label(cx + GAP_W // 2, top + CELL_H // 2 + FONT // 3, "\u2026",
                FONT, "middle")
        d.add('</g>')
    elif kind == "elided":  # elements of an array cut short, not drawn
        d.add('<g class="elided" data-of=%s data-count=%s>'
              % (quoteattr(cell), quoteattr(str(item[1]))))
        d.label(cx, top + CELL_H // 2 + FONT // 3, item[2])
        d.add('</g>')
    elif kind == "ghost":
        k = item[1]
        d.label(cx + ghost_w // 2, top - 6, "%d" % k, SMALL, "middle")
        d.cell("%s[%d]" % (cell, k), cx, top, ghost_w, None,
               ["past"] if k == past else (), ghost=True)
        places[k] = (cx, ghost_w, top)
    else:
        _, part, label, v, w, kinds, positions, lines = item
        d.label(cx + w // 2, top - 6, label, SMALL, "middle")
        shown = [m for c in [part] + ["%s[%d]" % (cell, k) for k in positions]
                 for m in marks.get(c, ())]
        d.cell(part, cx, top, w, v, list(dict.fromkeys(shown)), kind=kinds,
               lines=lines)
        at = positions_in(value, positions, cx, w, [] if lines else kinds)
        places.update({k: p + (top,) for k, p in at.items()})
        if "string" in kinds and not lines:
            char_marks(d, cell, at, top, marks)


# Under a character of a string's text: a bar where the step wrote it, a
# dashed outline where it read it, as the text is one cell and they not.
CHAR_MARK = {"changed": 'fill="#222222"',
             "read": 'fill="none" stroke="#222222" stroke-width="1.5" '
                     'stroke-dasharray="3 2"'}


def char_marks(d, cell, at, top, marks):
    """The marks of the characters the step touched, inside the string's
    cell, which d.cell has just closed."""
    for k, (x, w) in sorted(at.items()):
        got = marks.get("%s[%d]" % (cell, k), ())
        kind = "changed" if "changed" in got else \
            "read" if "read" in got else None
        if kind:
            d.parts.insert(len(d.parts) - 1, char_mark(kind, k, x,
                                                       top + CELL_H - 7, w))


def char_mark(kind, k, x, y, w):
    return '<rect class="char %s" data-index="%d" x="%d" y="%d" width="%d" ' \
        'height="4" %s/>' % (kind, k, x, y, w, CHAR_MARK[kind])


def windows(d, cell, value, marks, cursor, tags, row):
    """Of an array cut short, the cells near those the step touched (or its
    first few, where it touched none), each range left out between them
    said in words.  Past the recorder's elements, only the cells the
    step's accesses tell of are known."""
    known = {k: v for k, v in ((index_in(cell, c), v)
                               for c, v in d.known.items()) if k is not None}
    wanted = {index_in(cell, c) for c in list(marks) + list(d.targets)}
    wanted |= set(known) | ({cursor[1]} if cursor else set())
    wanted.discard(None)
    # A run of touched cells by its two ends.
    wanted = {k for k in wanted if k - 1 not in wanted or k + 1 not in wanted}
    near = {k for f in wanted for k in range(f - RADIUS, f + RADIUS + 1)} \
        if wanted else set(range(FIRST))
    shown = len(value["elements"])
    drawn = [i for i in row if index_in(cell, i[1]) in near or
             "string" in i[5]]
    drawn += [("cell", "%s[%d]" % (cell, k), str(k), v,
               cell_width(v, tags, "%s[%d]" % (cell, k), str(k)), [], [k],
               None)
              for k, v in sorted(known.items()) if k >= shown]
    more = cut_short(value)
    length = None if more is True else shown + more
    out, last = [], -1
    for item in drawn:
        held = list(item[6]) if "string" in item[5] else \
            [index_in(cell, item[1])]  # a string's text holds many
        if held and held[0] > last + 1:
            out.append(elided(held[0] - last - 1))
        last = max(held + [last])
        out.append(item)
    if length is None:
        out.append(("elided", True, "\u2026 more \u2026"))
    elif length > last + 1:
        out.append(elided(length - last - 1))
    return out


def elided(count):
    return ("elided", count, "\u2026 {:,} more \u2026".format(count))


def index_in(cell, part):
    """The index in the array cell of the element that part is or is in."""
    if not part.startswith(cell + "["):
        return None
    found = INDEX.match(part, len(cell))
    return int(found.group(1)) if found else None


def ghost_positions(length, positions):
    """The positions outside an array of length that get a ghost cell: the
    few next to it, and each one wanted beyond them."""
    out = set()
    for p in positions:
        if p is None or 0 <= p < (p + 1 if length is None else length):
            continue
        if p >= 0:  # past the end, of an array of known length
            out.update(range(length, min(p, length + GHOSTS - 1) + 1))
        else:
            out.update(range(max(p, -GHOSTS), 0))
        out.add(p)
    return sorted(out)


def slots(cell, value, tags, room=None):
    """The cells of an array or a struct in a row, each as ("cell", cell
    id, label, value, width, kind, the indices it holds).  A C string's
    characters are one cell that holds its text, where it fits; its
    terminator and the cells after it are cells of their own, and a text
    wider than room is in lines."""
    parts = leaves(value)
    length = value.get("string")
    out = []
    if length is not None:
        text = model.text(value["text"])
        label = "0\u2013%d" % (length - 1) if length > 1 else \
            "0" if length else ""
        w = cell_width(text, tags, cell, label)
        lines = None
        if room and w > room:  # its text in lines, one under another
            per = max((room - 24) // int(FONT * 0.62 + 1), 1)
            lines = [text["text"][k:k + per]
                     for k in range(0, len(text["text"]), per)]
            w = room
        out.append(("cell", cell, label, text, w, ["string"],
                    range(length), lines))
        parts = parts[length:]
    for suffix, label, v in parts:
        out.append(("cell", cell + suffix, label, v,
                    cell_width(v, tags, cell + suffix, label),
                    ["terminator"] if label == str(length) else [],
                    [int(label)] if label.isdigit() else [], None))
    return out


def positions_in(value, positions, x, w, kinds=("string",)):
    """Where each index of a cell lies, as (x, width): the cell itself, or
    for a string's text the character's place in it."""
    positions = list(positions)
    if "string" not in value or "string" not in kinds:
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
