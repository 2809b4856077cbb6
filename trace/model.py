"""The model of a run: what the recorder writes from inside gdb and what the
renderers (markdown.py, picture.py, page.py) read, as JSON.  This file is
the contract between the two; HACKING.md describes the same schema for
whoever writes another renderer.  Nothing here needs gdb."""
import json
import signal
from dataclasses import asdict, dataclass
from typing import List, Optional, TypedDict, Union

VERSION = 1

# The frame label of the globals in a cell id, and of the heap's blocks:
# neither can be a function's name.
GLOBALS = "::"
HEAP = "[heap]"


class Value(TypedDict, total=False):
    """One of: "text" (a scalar as written), "indeterminate" (never
    written: shown as ?), "pointer" (what it points at, by name, with "to"
    the cell it points into where it has one), "elements" (an array),
    "fields" (a struct: [name, value] pairs), "pairs" (a map: [key, value]
    pairs).  "more" tells of elements left out: how many, or true when not
    known.  "absent" marks a local not in scope, with text "-".  A C string
    in a char array has its text and its elements, "string" its length; a
    reference is the value it refers to, with "refers", that object's
    name, and "to", its cell."""
    text: str
    indeterminate: bool
    pointer: str
    to: str
    elements: List["Value"]
    fields: List[list]
    pairs: List[list]
    more: Union[int, bool]
    absent: bool
    dangling: bool  # a pointer into a block that was freed
    string: int
    refers: str


def text(t):
    return {"text": t}


def indeterminate():
    return {"indeterminate": True}


def absent():
    return {"text": "-", "absent": True}


def pointer(name, cell=None, dangling=False):
    shown = {"pointer": name, "to": cell} if cell else {"pointer": name}
    if dangling:
        shown["dangling"] = True  # into a block that was freed
    return shown


def array(elements, more=None):
    shown = {"elements": elements}
    if more:
        shown["more"] = more
    return shown


def string(shown, length, elements, more=None):
    """A C string in a char array: its text, its length, and every
    element, the terminator and the cells after it included."""
    out = array(elements, more)
    out.update(text=shown, string=length)
    return out


def reference(value, name, cell):
    """A reference: the value of the object it refers to, by name and
    cell."""
    return dict(value, refers=name, to=cell)


def struct(fields):
    return {"fields": fields}


def pairs(items, more=False):
    shown = {"pairs": items}
    if more:
        shown["more"] = True
    return shown


def is_aggregate(value):
    return "elements" in value or "fields" in value


def cell_id(frame, path):
    """A cell of the pictures: its frame's label and the path of the part
    within the frame, as "main/tab[2]", "fact#2/n", "::/total.x"."""
    return "%s/%s" % (frame, path)


def part_of(cell, whole):
    """Whether a cell is the object whole or a part of it, an element or a
    field."""
    return cell == whole or cell.startswith((whole + ".", whole + "["))


def cell_frame(cell):
    """The frame label of a cell id; a path never holds a "/"."""
    return cell.rpartition("/")[0]


# A step is numbered by the row that made its call, "4.1.2", to this many
# numbers; one deeper down by its call and its row there, "c130.2", the
# second row of calls[130], so that a label, and the picture's file named
# by it, stays short at any depth.
DEEPEST = 8


def deep_step(call_index, row_number):
    return "c%d.%d" % (call_index, row_number)


class Column(TypedDict, total=False):
    name: str
    type: str
    storage: bool  # false for a local the compiler gave no storage
    static: bool  # true for a static local, which every call shares


class Function(TypedDict):
    name: str
    columns: List[Column]


class Row(TypedDict):
    """A line that ran in a frame: the frame's locals after it, the globals
    after it, and for the pictures the callers as they were then, each as
    [call index, frame label, line, values]."""
    step: str
    line: int
    frame: str
    values: List[Value]
    globals: List[Value]
    callers: List[list]
    heap: List[list]  # [block index, value], with true after a freed one's


# A call of one of the program's functions.  args are [name, value];
# entry and return are [what, value] for what its pointers pointed at and
# its references referred to, on entry and on return.
Call = TypedDict("Call", {
    "function": str,
    "step": Optional[str],  # the caller's row that made it; None for main
    "args": List[list],
    "entry": List[list],
    "return": List[list],
    "result": Optional[Value],
    "returned": bool,
    "rows": List[Row],
})


class Access(TypedDict, total=False):
    step: Optional[str]
    element: str  # a library call's run of elements: "s[0..4]"
    cell: str  # the first of them
    cells: List[str]  # a library call's: every element of the run
    access: str  # "read" or "write"
    value: Value
    line: Optional[int]


class Output(TypedDict, total=False):
    step: Optional[str]
    stream: str  # "stdout" or "stderr"
    data: str  # the bytes written, each as one character (latin-1)
    past: bool  # written after the rows, which the cap ended


class Other(TypedDict, total=False):
    """A thread the program started (kind "thread": function, its own
    function that the thread runs, or null), one it joined ("join":
    function, and started, the step of the "thread" that started it, both
    null when no start of it was seen), a child it forked ("child": end,
    null when no wait told of it, else status or signal or neither), or a
    signal it sent its parent ("signal": signal); at the row that was
    running."""
    step: Optional[str]
    line: Optional[int]
    kind: str
    function: Optional[str]
    started: Optional[str]
    end: Optional[dict]
    signal: str


class End(TypedDict, total=False):
    """how: "exit" (status, and main, main's result, when it returned; or
    exit_call: status, function, line, step), "killed", "signal" (signal,
    where: function and line), "exec" (path, function, line, step, and the
    status or signal of what ran in its place), "cap" (rows), or "timeout"
    (seconds; busy, when gdb was still busy at its end and the rows are
    those it had saved before).
    errors: how many memory errors memcheck found in the run.
    capped: the rows, when the cap ended them and the program ran on
    untraced; how then says how it ended, and leaks holds memcheck's leak
    records at its end, [verdict, line, blocks], which no block of the
    trace can be told apart by."""
    how: str
    status: int
    main: Optional[Value]
    exit_call: dict
    signal: str
    where: Optional[dict]
    path: Optional[str]
    function: Optional[str]
    line: Optional[int]
    step: Optional[str]
    rows: int
    busy: bool
    seconds: int
    errors: int
    capped: int
    leaks: List[list]


class Block(TypedDict):
    """A block the program's own code allocated; freed, freed_line and
    freed_how are null while it lives, type until a pointer names it."""
    name: str  # "heap13#2": the second block allocated at line 13
    line: int
    step: Optional[str]
    size: int
    how: str  # malloc, calloc, realloc, strdup, new, new[]
    type: Optional[str]
    freed: Optional[str]
    freed_line: Optional[int]
    freed_how: Optional[str]
    leak: Optional[str]  # memcheck's verdict on a block never freed
    address: Optional[int]  # where it was, which changes from run to run


class Error(TypedDict):
    """An error memcheck reported, at the row that was running."""
    step: Optional[str]
    line: Optional[int]
    kind: str  # memcheck's: InvalidRead, InvalidFree, UninitCondition...
    what: str  # memcheck's words
    size: Optional[int]
    block: Optional[int]  # the block its address lies in or near
    relation: Optional[str]  # after, before or inside that block
    offset: Optional[int]
    freed: bool
    address: Optional[int]  # an address in no block
    aux: List[str]
    past: bool  # only when true: reported after the rows the cap ended


class Model(TypedDict):
    version: int
    source: dict  # filename and compdir, as the debug information has them
    functions: dict  # name -> Function
    globals: List[Column]
    calls: List[Call]  # in the order they were made; main's first
    accesses: List[Access]
    # Whether threads but the main one accessed watched arrays: those
    # accesses are not listed.
    accesses_by_others: bool
    unwatched: List[list]  # [name, why]
    output: List[Output]
    others: List[Other]
    end: End
    blocks: List[Block]
    blocks_more: int  # blocks past the cap, counted only
    errors: List[Error]
    # Only under --function: the one function whose calls have rows, with
    # the calls they make; main has none of its own.
    function: str


def walk(model):
    """Every row as (call index, row, finished), once as it started and
    once as it finished: a row starts before the rows of the calls made
    in it, and finishes after them.  The order comes from the calls and
    the steps that made them, never from the labels."""
    calls = model["calls"]
    steps = {row["step"] for call in calls for row in call["rows"]}
    under, roots = {}, []
    for index, call in enumerate(calls):
        if call["step"] in steps:
            under.setdefault(call["step"], []).append(index)
        else:
            roots.append(index)

    def rows_of(indices):
        return iter([(i, row) for i in indices for row in calls[i]["rows"]])

    # Not recursive: a deep recursion would be deeper than Python's.
    pending = [(None, rows_of(roots))]
    while pending:
        started, rows = pending[-1]
        found = next(rows, None)
        if found is None:
            pending.pop()
            if started is not None:
                yield started + (True,)
            continue
        yield found + (False,)
        pending.append((found, rows_of(under.get(found[1]["step"], []))))


def rows_by_number(model):
    """Every row as (call index, row), in the order the steps are numbered:
    "4" before "4.1", a row of a call made in step 4, and "4.1" before
    "4.2" and "5"."""
    return [(index, row) for index, row, finished in walk(model)
            if not finished]


def rows_in_order(model):
    """Every row as (call index, row), in the order the rows were
    finished: "4.1" before "4", as a row is taken after its line, calls
    included, ran."""
    return [(index, row) for index, row, finished in walk(model)
            if finished]


def note_status(end, returncode):
    """How the program that an exec put in place ended, from its
    process's return code (negative for a signal; None when unknown)."""
    if returncode is None:
        return
    if returncode < 0:
        end["signal"] = signal_name(-returncode)
    else:
        end["status"] = returncode


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return "signal %d" % number


@dataclass
class Config:
    """What the command asks of the recorder."""
    vgdb: str  # the command that connects gdb to valgrind's gdbserver
    out: str  # where the model goes, as JSON
    steps: int  # rows at most
    timeout: int  # seconds at most
    pictures: bool  # whether the renderers will want the callers' values
    # When the run must end, on time.monotonic(), which is the system's
    # and so the same in gdb: the command's start and the timeout.
    deadline: float
    debug: bool = False
    xml: str = ""  # where memcheck writes its findings, if anywhere
    # Where the recorder writes the rows so far, for the command to show:
    # their number, and the model of them.
    progress: Optional[str] = None
    so_far: Optional[str] = None
    function: Optional[str] = None  # the rows only while it runs


def dump_config(config):
    return json.dumps(asdict(config))


def load_config(text):
    return Config(**json.loads(text))


class Unreadable(Exception):
    """A model of another version, or no model at all."""


def load(path):
    with open(path) as f:
        found = json.load(f)
    if "error" not in found and found.get("version") != VERSION:
        raise Unreadable("the model in %s is of version %r, not %d"
                         % (path, found.get("version"), VERSION))
    return found
