"""Which heap blocks no value the trace knows can reach any more, and from
which step.  A block is reached from the roots (the live frames' locals,
the globals, the static locals seen so far, the result a call gives back)
by a pointer or an integer that holds an address inside it, interior ones
included as memcheck's "possibly lost" counts them, and from the blocks so
reached.  Where a root or a reached block holds what the trace did not
read (elements left out, a pointer to memory it does not show, a block
of untyped bytes, a frame's callers not read, other threads, blocks past
the cap), a block not reached is neither reached nor lost: the trace
cannot tell.  Nothing here needs gdb."""
import re

import model

UNKNOWN = "unknown"  # lost, at a step the trace cannot tell
REACHED, UNREACHED, UNSURE = "reached", "unreached", "unsure"
NUMBER = re.compile(r"0x[0-9a-fA-F]+|\d+")
NAMED = re.compile(r"&(heap\d+#\d+)(?=$|[.\[ ])")
UNREAD = ("(optimised out)", "(unreadable)")
LOST = ("definitely lost", "indirectly lost", "possibly lost")


class Look:
    """What one value holds: the blocks it points into, by index, and
    whether it holds something the trace did not read."""

    def __init__(self, names, ranges):
        self.names = names  # block name -> index, of the live blocks
        self.ranges = ranges  # [(start, end, index)] of those with one
        self.found = set()
        self.unsure = False

    def block(self, name):
        if name in self.names:
            self.found.add(self.names[name])

    def number(self, address):
        for start, end, index in self.ranges:
            if start <= address < end:
                self.found.add(index)

    def scan(self, value):
        """A value out of scope ("-") or never written holds no pointer,
        nor a number."""
        if value.get("more"):
            self.unsure = True  # elements left out
        if "pointer" in value or "refers" in value:
            self.pointer(value)
        elif "text" in value and "elements" not in value:
            if value["text"] in UNREAD:
                self.unsure = True
            for found in NUMBER.findall(value["text"]):
                self.number(int(found, 0) if found.startswith("0x")
                            else int(found))
        for part in value.get("elements", []):
            self.scan(part)
        for _, part in value.get("fields", []):
            self.scan(part)
        for key, part in value.get("pairs", []):
            self.scan(key)
            self.scan(part)

    def pointer(self, value):
        # A freed block is no name of self.names: a dangling one reaches
        # nothing.
        cell = value.get("to") or ""
        if model.cell_frame(cell) == model.HEAP:
            self.block(re.split(r"[.\[]", cell.partition("/")[2])[0])
            return
        named = NAMED.match(value.get("pointer") or "")
        if named:
            self.block(named.group(1))
        elif value.get("pointer") == "elsewhere":
            self.unsure = True  # memory the trace does not show


def roots(run, index, row, statics):
    """The values a row starts from, and whether some are not known: a
    callee's row with its callers not read."""
    call = run["calls"][index]
    values = list(row["values"]) + list(row.get("globals", []))
    unsure = False
    if index != 0:  # main's is the outermost frame
        if "callers" not in row:
            unsure = True
        for caller, _, _, held in row.get("callers", []):
            values += held
            note_statics(run, caller, held, statics)
    note_statics(run, index, row["values"], statics)
    if call.get("result") is not None:
        values.append(call["result"])  # held until the caller takes it
    return values + list(statics.values()), unsure


def note_statics(run, index, values, statics):
    """A static local keeps its value while its function is not running."""
    function = run["calls"][index]["function"]
    columns = run["functions"][function]["columns"]
    for k, (column, value) in enumerate(zip(columns, values)):
        if column.get("static"):
            statics[(function, k)] = value


def statuses(run, index, row, statics, unsure):
    """{block index: REACHED, UNREACHED or UNSURE} of the blocks live
    after the row."""
    blocks = run.get("blocks", [])
    live = {e[0]: e[1] for e in row.get("heap", []) if len(e) == 2}
    names = {blocks[i]["name"]: i for i in live}
    ranges = [(blocks[i]["address"], blocks[i]["address"] +
               max(blocks[i]["size"] or 0, 1), i) for i in live
              if blocks[i].get("address") is not None]
    look = Look(names, ranges)
    values, callers_unread = roots(run, index, row, statics)
    for value in values:
        look.scan(value)
    done = set()
    while look.found - done:
        for i in sorted(look.found - done):
            done.add(i)
            if blocks[i].get("type") is None:
                look.unsure = True  # bytes, not read as pointers
            look.scan(live[i])
    doubt = unsure or callers_unread or look.unsure
    return {i: REACHED if i in done else UNSURE if doubt else UNREACHED
            for i in live}


def lost(run):
    """{block index: the step from which no value the trace knows reaches
    it, or UNKNOWN}, for the blocks never freed and not reached after the
    last row; of a run that ended, only those memcheck found lost."""
    blocks = run.get("blocks", [])
    if not blocks:
        return {}
    threads = {o["step"] for o in run.get("others", [])
               if o["kind"] == "thread"}
    unsure = bool(run.get("blocks_more"))  # blocks it does not show
    statics = {}
    seen = {}  # block index -> [(step, status)], in the order rows ran
    for index, row in model.rows_in_order(run):
        # Another thread's frames are not read from its start on.
        unsure = unsure or row["step"] in threads
        for i, status in statuses(run, index, row, statics,
                                  unsure).items():
            seen.setdefault(i, []).append((row["step"], status))
    checked = run["end"].get("how") == "exit"  # memcheck's leak check ran
    out = {}
    for i, found in seen.items():
        if blocks[i]["freed"] is not None or found[-1][1] == REACHED or \
                checked and blocks[i].get("leak") not in LOST:
            continue
        last = max((k for k, (_, s) in enumerate(found) if s == REACHED),
                   default=-1)
        step, status = found[last + 1]
        out[i] = step if status == UNREACHED else UNKNOWN
    return out


def lost_rows(run):
    """[(row, block)] for each block lost at a step the trace can tell,
    in the order the rows ran."""
    steps = lost(run)
    return [(row, run["blocks"][i]) for _, row in model.rows_in_order(run)
            for i, step in steps.items() if step == row["step"]]
