"""What memcheck found, in words: one sentence an error, naming the
blocks and lines by the trace's own names.  Nothing here needs gdb."""
import re

from .reach import UNKNOWN, lost
from .texts import plural

ACCESS = {"InvalidRead": "read", "InvalidWrite": "write"}


def error_text(error, blocks, span):
    """What memcheck found, in the trace's own names; span(name) sets a
    name apart, as a code span in the Markdown."""
    block = blocks[error["block"]] if error.get("block") is not None \
        else None
    kind = error["kind"]
    if kind in ACCESS:
        size = error.get("size")
        what = "%s of %s" % (ACCESS[kind],
                             plural(size, "byte") if size else "memory")
        return "%s %s" % (what, where(error, block, span))
    if kind == "InvalidFree":
        if block is not None and error.get("freed"):
            return "free of %s, which was freed already at step %s" % (
                span(block["name"]), block["freed"])
        return "free of an address that no allocation gave (%s)" % \
            span(error["what"])
    if kind == "MismatchedFree" and block is not None:
        return "%s was allocated with %s and given back with %s" % (
            span(block["name"]), block["how"], block["freed_how"] or
            "another function")
    plain = {"UninitCondition": "a branch or a choice depends on an "
             "indeterminate value",
             "UninitValue": "an indeterminate value is used"}
    if kind in plain:
        return plain[kind]
    if kind == "SyscallParam":
        return "a system call was given indeterminate bytes (%s)" % \
            span(error["what"])
    if kind == "Overlap":
        found = re.search(r"overlap in (\w+)", error["what"])
        return "the source and the destination of %s overlap" % span(
            found.group(1) if found else "a copy")
    return span(error["what"])


def where(error, block, span):
    """Where a bad read or write fell, by the block it fell near."""
    if block is None:
        address = error.get("address")
        if address is not None and address < 4096:
            return "through a null pointer (address %d)" % address
        if address is not None:
            return "at 0x%x, in no block, variable or freed memory" % address
        return "outside any block (%s)" % span(
            (error.get("aux") or [error["what"]])[0])
    name, offset = span(block["name"]), error.get("offset") or 0
    allocated = "(%s bytes, allocated at line %s)" % (block["size"],
                                                      block["line"])
    if error.get("freed"):
        return "inside %s, which was freed at step %s" % (name,
                                                         block["freed"])
    if error.get("relation") == "after":
        return "%s past the end of %s %s" % (
            "just" if offset == 0 else plural(offset, "byte"), name,
            allocated)
    if error.get("relation") == "before":
        return "%s before the start of %s %s" % (plural(offset, "byte"),
                                                 name, allocated)
    return "inside %s %s" % (name, allocated)


def lost_text(block, span):
    """A block that no value the trace knows reaches any more, in words."""
    return "%s (%s bytes, allocated at line %s) can no longer be reached: " \
        "no local, no global and no block still reached holds its " \
        "address" % (span(block["name"]), block["size"], block["line"])


def leak_text(block, step, span):
    """A block never freed, with memcheck's verdict and, where the trace
    can tell, the step its last pointer was lost at."""
    said = block.get("leak") or "not checked"
    if step == UNKNOWN:
        said += "; the trace cannot tell at which step its last pointer " \
            "was lost"
    elif step is not None:
        said += "; its last pointer was lost at step %s" % step
    return "%s (%s)" % (span(block["name"]), said)


def leaks(run, span):
    """The blocks never freed, as the End of the trace tells of them."""
    kept = [(i, b) for i, b in enumerate(run.get("blocks", []))
            if b["freed"] is None]
    if not kept or run["end"]["how"] != "exit":
        return []
    steps = lost(run)
    return ["", "Not freed: %s." % ", ".join(
        leak_text(b, steps.get(i), span) for i, b in kept)]
