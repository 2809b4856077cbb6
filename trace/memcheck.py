"""memcheck's findings, read from its XML output (valgrind --xml=yes): each
error as it is reported, with what it says of the address it was about, and
the leaks it finds at the end.  Nothing here needs gdb."""
import os
import re
import xml.etree.ElementTree as ET

import model

ADDRESS = re.compile(r"Address (0x[0-9a-f]+) is (\d+) bytes (after|before|"
                     r"inside) a block of size (\d+) (alloc'd|free'd)")
SIZE = re.compile(r"of size (\d+)")
LEAKS = {"Leak_DefinitelyLost": "definitely lost",
         "Leak_IndirectlyLost": "indirectly lost",
         "Leak_PossiblyLost": "possibly lost",
         "Leak_StillReachable": "still reachable"}


class Log:
    """The XML file as memcheck writes it, read again at each error: the
    errors not seen before."""

    def __init__(self, path):
        self.path = path
        self.seen = 0
        self.size = -1

    def new_errors(self):
        # Asked at every stop: read again only once memcheck wrote more.
        try:
            size = os.stat(self.path).st_size
            if size == self.size:
                return []
            with open(self.path, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError:
            return []
        self.size = size
        found = [parse_error(chunk) for chunk in
                 re.findall(r"<error>.*?</error>", text, re.S)]
        new, self.seen = found[self.seen:], len(found)
        return new


def parse_error(text):
    """An <error> element as {kind, what, stack, aux}: a stack is a list of
    (function, file, line) from the innermost frame out; aux a list of
    (text, stack) for each auxwhat and the stack after it."""
    element = ET.fromstring(text)
    out = {"kind": element.findtext("kind", ""), "stack": [], "aux": [],
           "what": element.findtext("what") or
           element.findtext("xwhat/text", "")}
    for child in element:
        if child.tag == "stack":
            stack = [(f.findtext("fn"), f.findtext("file"),
                      int(f.findtext("line")) if f.findtext("line") else None)
                     for f in child.findall("frame")]
            if out["aux"]:
                out["aux"][-1] = (out["aux"][-1][0], stack)
            else:
                out["stack"] = stack
        elif child.tag in ("auxwhat", "xauxwhat"):
            out["aux"].append((child.text if child.tag == "auxwhat"
                               else child.findtext("text", ""), []))
    if out["kind"] in LEAKS:
        xwhat = element.find("xwhat")
        out["bytes"] = int(xwhat.findtext("leakedbytes", "0"))
        out["blocks"] = int(xwhat.findtext("leakedblocks", "0"))
    return out


def own_line(stack, filename):
    """The line of the innermost frame in the program's own source file."""
    base = filename.rsplit("/", 1)[-1]
    for _, file, line in stack:
        if file is not None and file.rsplit("/", 1)[-1] == base:
            return line
    return None


def block_start(error):
    """The start of the block an error's address lies in or near, with how
    it lies: (start, relation, offset, size, freed), or None."""
    for text, _ in error["aux"]:
        found = ADDRESS.search(text or "")
        if found:
            address, offset, relation, size, state = found.groups()
            address, offset, size = int(address, 16), int(offset), int(size)
            start = {"inside": address - offset,
                     "after": address - offset - size,
                     "before": address + offset}[relation]
            return start, relation, offset, size, state == "free'd"
    return None


def stray_address(error):
    """The address of an error that memcheck finds in no block, stack or
    freed memory: "Address 0x0 is not stack'd, malloc'd or ..."."""
    for text, _ in error["aux"]:
        found = re.match(r"Address (0x[0-9a-f]+) is not stack'd", text or "")
        if found:
            return int(found.group(1), 16)
    return None


def access_size(error):
    """The bytes read or written, from "Invalid read of size 4"."""
    found = SIZE.search(error["what"])
    return int(found.group(1)) if found else None


def leak_records(errors, filename):
    """The leaks memcheck found at exit: [(verdict, line, blocks)]."""
    return [(LEAKS[e["kind"]], own_line(e["stack"], filename), e["blocks"])
            for e in errors if e["kind"] in LEAKS]


def assign_leaks(records, unfreed, pointed_at):
    """The verdict of each block not freed, by the loss records of its
    line: a record counts blocks, not which ones, so a block that another
    lost block points at takes "indirectly lost" first, and one that none
    does "definitely lost".  unfreed is [(index, line)]; pointed_at the
    indices some unfreed block points at.  {index: verdict}."""
    rank = {"definitely lost": 0, "possibly lost": 1, "still reachable": 2,
            "indirectly lost": 3}
    verdicts = {}
    by_line = {}
    for verdict, line, count in records:
        by_line.setdefault(line, []).append((verdict, count))
    for line, found in by_line.items():
        blocks = [i for i, at in unfreed if at == line]
        # Blocks no other lost block points at first, for the verdicts
        # that need no pointer to them.
        blocks.sort(key=lambda i: (i in pointed_at, i))
        found.sort(key=lambda r: rank.get(r[0], 9))
        for verdict, count in found:
            for i in blocks[:count]:
                verdicts[i] = verdict
            blocks = blocks[count:]
    return verdicts


def block_of(cell):
    """The heap block a cell id lies in, by name, or None."""
    frame, _, path = cell.rpartition("/")
    if frame != model.HEAP:
        return None
    return re.split(r"[.\[]", path, maxsplit=1)[0]


def pointers_in(value):
    """The cells that a value's pointers point into."""
    if "to" in value:
        yield value["to"]
    for part in value.get("elements", []):
        yield from pointers_in(part)
    for _, part in value.get("fields", []):
        yield from pointers_in(part)


def note_leaks(run, path):
    """The verdict of every block not freed, from memcheck's leak check
    at the program's end, into the model's blocks; none when the run was
    cut before its end, as no leak check ran."""
    blocks = run.get("blocks", [])
    if run["end"]["how"] != "exit" or not blocks and \
            run["end"].get("capped") is None:
        return
    errors = Log(path).new_errors()
    if run["end"].get("capped") is not None:
        # Past the cap no block was followed: memcheck's records alone.
        run["end"]["leaks"] = [list(record) for record in leak_records(
            errors, run["source"]["filename"])]
        return
    last = {}
    for _, row in model.rows_in_order(run):
        for entry in row.get("heap", []):
            last[entry[0]] = entry[1]
    names = {b["name"]: i for i, b in enumerate(blocks)}
    unfreed = [(i, b["line"]) for i, b in enumerate(blocks)
               if b["freed"] is None]
    pointed_at = set()
    for i, _ in unfreed:
        for cell in pointers_in(last.get(i, {})):
            target = names.get(block_of(cell))
            if target is not None and target != i:
                pointed_at.add(target)
    verdicts = assign_leaks(leak_records(errors, run["source"]["filename"]),
                            unfreed, pointed_at)
    for i, block in enumerate(blocks):
        block["leak"] = verdicts.get(i)
