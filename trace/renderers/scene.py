"""What each step's picture holds, from the model of a run: the boxes
(the globals, the frames from main's on, the heap's blocks) with their
values, the cursors into arrays, and the cells a step changed or read.
picture.py draws them."""
import re
from typing import NamedTuple

import model
from . import reach, texts


class Frame(NamedTuple):
    """A box of the picture: a frame, the globals or a heap block."""
    label: str
    function: str
    line: object
    values: list  # [(name, value)]
    title: str = ""
    freed: bool = False
    leaked: bool = False
    past: object = None  # an index outside the block that was read or written
    lost: bool = False  # a block no value the trace knows reaches any more
    indent: int = 0  # a heap block's depth in a tree of blocks


def steps(run):
    """For each row, in order: the step, its row, and the boxes live after
    it: the globals, the frames from main's on, and the heap's blocks."""
    calls = run["calls"]
    functions = run["functions"]
    out = []
    ordered = model.rows_in_order(run)
    freed = {}  # a freed block's last value, drawn while pointers dangle
    at = {row["step"]: k for k, (_, row) in enumerate(ordered)}
    since = {i: at[step] for i, step in reach.lost(run).items()
             if step in at}
    for k, (index, row) in enumerate(ordered):
        frames = []
        for caller, label, line, values in row.get("callers", []):
            function = calls[caller]["function"]
            frames.append(Frame(label, function, line, list(
                zip(columns(functions, function), values))))
        if run["globals"]:
            frames.insert(0, Frame(model.GLOBALS, "globals", None, list(zip(
                [g["name"] for g in run["globals"]], row["globals"]))))
        function = calls[index]["function"]
        frames.append(Frame(row["frame"], function, row["line"], list(
            zip(columns(functions, function), row["values"]))))
        frames += by_pointers(frames, heap_frames(
            run, row, frames, freed, k == len(ordered) - 1,
            {i for i, first in since.items() if first <= k}))
        out.append((row["step"], index, row, frames))
    return out


def heap_frames(run, row, frames, freed, last, lost=()):
    """A box a block live after the row, one for a block it freed, and one
    for a block freed before that a pointer still points into; lost, the
    blocks no value reaches any more."""
    blocks = run.get("blocks", [])
    out = []
    for entry in row.get("heap", []):
        index, value = entry[0], entry[1]
        if len(entry) > 2:
            freed[index] = value
        out.append(block_frame(blocks[index], value, len(entry) > 2, last,
                               past_index(run, row, index, value),
                               index in lost))
    drawn = {blocks[e[0]]["name"] for e in row.get("heap", [])}
    dangling = {cell for f in frames + out for _, v in f.values
                for _, _, part in leaves(v) if part.get("dangling")
                for cell in [part.get("to")] if cell}
    for index, value in freed.items():
        name = blocks[index]["name"]
        if name not in drawn and any(in_block(cell, name)
                                     for cell in dangling):
            out.append(block_frame(blocks[index], value, True, last))
    return out


BLOCK = re.compile(re.escape(model.HEAP) + r"/([^.\[]+)")


def by_pointers(frames, heap):
    """The heap's boxes in the order the pointers run, so that a list reads
    down from the pointer that holds it: depth first from each pointer of
    the frames in turn, a block before the blocks its own pointers reach;
    then the blocks no pointer drawn reaches, as they were.  The frames'
    pointers to a block no block points at go first, so that a cursor
    walking a list leaves its blocks where they are.  The blocks a block
    reaches first are indented under it where they are two or more, so
    that a tree reads as one and a list stays a column."""
    named = {f.values[0][0]: f for f in heap}

    def reached(frame):
        found = (BLOCK.match(part.get("to") or "") for _, v in frame.values
                 for _, _, part in leaves(v))
        return [m.group(1) for m in found if m and m.group(1) in named]
    inner = {name for f in heap for name in reached(f)}
    roots = [name for frame in frames for name in reached(frame)]
    seen, order = set(), []
    for start in [n for n in roots if n not in inner] + roots:
        todo = [(start, 0)]
        while todo:  # not recursive: a list may be thousands long
            name, depth = todo.pop()
            if name not in seen:
                seen.add(name)
                order.append(named[name]._replace(indent=depth))
                ahead = list(dict.fromkeys(
                    n for n in reached(named[name]) if n not in seen))
                deeper = depth + (len(ahead) > 1)
                todo += [(n, deeper) for n in ahead[::-1]]
    return order + [f for f in heap if f.values[0][0] not in seen]


def in_block(cell, name):
    return model.part_of(cell, model.cell_id(model.HEAP, name))


def past_index(run, row, index, value):
    """The index outside a block that a bad read or write of the row fell
    on, for a block of elements."""
    block = run["blocks"][index]
    for error in run.get("errors", []):
        if error["step"] != row["step"] or error.get("block") != index or \
                error.get("freed") or "elements" not in value or \
                not value["elements"] or not block["size"]:
            continue
        size = block["size"] // len(value["elements"])
        if size and error.get("relation") == "after":
            return len(value["elements"]) + error["offset"] // size
        if size and error.get("relation") == "before":
            return -((error["offset"] + size - 1) // size)
    return None


def block_frame(block, value, freed, last, past=None, lost=False):
    title = "%s at line %s" % (block["how"], block["line"]) + \
        (", freed" if freed else "") + (", unreachable" if lost else "")
    leaked = last and not freed and block.get("leak") is not None
    if leaked:
        title += ", " + block["leak"]
    return Frame(model.HEAP, "heap", block["line"], [(block["name"], value)],
                 title, freed, leaked, past, lost)


def columns(functions, function):
    return [c["name"] for c in functions[function]["columns"]]


def cursors(lines, frames):
    """The int locals that index an array of their frame in the source,
    as "tab[wsk" does: {(frame, cursor): array}."""
    source = "\n".join(lines)
    found = {}
    for label, _, _, values, *_ in frames:
        # Of one dimension: a row of cells has one position a cell.
        arrays = [n for n, v in values if "elements" in v and
                  not any(model.is_aggregate(e) for e in v["elements"])]
        numbers = [n for n, v in values
                   if "text" in v and re.fullmatch(r"-?\d+", v["text"])]
        for array in arrays:
            for number in numbers:
                if re.search(r"\b%s\s*\[\s*%s\b" % (re.escape(array),
                                                    re.escape(number)),
                             source):
                    found[(label, number)] = array
    return found


def references(frames):
    """The references of the frames that name a cell drawn in them: the
    names to tag each such cell with, the reference's frame given where it
    is not the cell's ({cell: [name]}), and the references so drawn, which
    get no cell of their own ({(frame, name)})."""
    drawn = set(cell_values(frames))
    tags, hidden = {}, set()
    for label, _, _, values, *_ in frames:
        for name, value in values:
            target = value.get("to") if "refers" in value else None
            if not target or value.get("absent") or not any(
                    model.part_of(c, target) for c in drawn):
                continue
            tag = name if model.cell_frame(target) == label else \
                ("" if label == model.GLOBALS else label) + "::" + name
            tags.setdefault(target, []).append(tag)
            hidden.add((label, name))
    return tags, hidden


def leaves(value, suffix="", label=""):
    """The scalar parts of an array or struct, in order, each with its cell
    suffix and the label over it: "2" for an element, "tag" for a field,
    "v[1]" for an element of a field."""
    if "elements" in value:
        items = [("[%d]" % i, "%s[%d]" % (label, i) if label else "%d" % i,
                  v) for i, v in enumerate(value["elements"])]
    elif "fields" in value:
        items = [("." + n, "%s.%s" % (label, n) if label else n, v)
                 for n, v in value["fields"]]
    else:
        return [(suffix, label, value)]
    out = []
    for part, text, v in items:
        out += leaves(v, suffix + part, text)
    return out


def marks_of(run, step, frames, before):
    """Cells the step changed and elements it read: {cell: [mark]}.  A cell
    changed when its value is not the one of the step before, when it is
    new in a frame that was there before, or when the step wrote it."""
    now = cell_values(frames)
    old_frames = {model.cell_frame(cell) for cell in before}
    marks = {}
    for cell, value in now.items():
        if before.get(cell, value) != value or cell not in before and \
                model.cell_frame(cell) in old_frames:
            marks[cell] = ["changed"]
    for access in run["accesses"]:
        if access["step"] != step:
            continue
        mark = "read" if access["access"] == "read" else "changed"
        # A library call's run of elements names each of its cells.
        for cell in access.get("cells", [access["cell"]]):
            if mark not in marks.setdefault(cell, []):
                marks[cell].append(mark)
    return marks, now


def cell_values(frames):
    """The text of every cell of the frames, by cell id."""
    out = {}
    for label, _, _, values, *_ in frames:
        for name, value in values:
            if not value.get("absent"):
                for suffix, _, part in leaves(value):
                    out[model.cell_id(label, name) + suffix] = \
                        texts.text(part)
    return out
