"""What a row cannot have changed since the frame's row before: the
definedness of the locals its code did not store into, and with it the
callers, when it stored into nothing outside its frame (stores.py).  The
locals' bytes are taken from gdb's own copy of the stack where it has them,
and memcheck asked only of the rest."""
import gdb

from .values import integer_bytes, strip


def unchanged_since(run, call):
    """The places the code run since the call's last row began may store
    into, when that row began at the line stop just before this one and
    that code stores into nothing but the call's own frame, each store
    through an index seen by a watch to land in one of its arrays, with no
    other thread running; else None."""
    began = run.line_stops - 1
    found = row_code(run, call, began)
    if found is None or any(run.watches.landed.get(pc) != (began, call)
                            for pc in found.indexed):
        return None
    return found.places


def watched_kept(run):
    """Whether the program, run on to its next stop, can store into
    watched memory only as its watches report: the innermost frame's row
    began at the last line stop and runs code with no call or system
    call, with no other thread."""
    return bool(run.stack) and \
        row_code(run, run.stack[-1], run.line_stops) is not None


def row_code(run, call, began):
    """What the code of the call's row may store into (stores.py), when
    that row began at line stop number began, with no other thread
    running; else None."""
    last = call.defined
    if last is None or last[0] != began or \
            any(o["kind"] == "thread" for o in run.others):
        return None
    return call.function.written.get(last[1])


def carried(run, call):
    """The locals' bytes that memcheck held defined as the frame's last
    row began, when nothing run since can have stored into them."""
    places = unchanged_since(run, call)
    if places is None:
        return []
    base = int(call.frame.read_register("rbp"))
    hit = [(base + offset, size) for offset, size in places]
    return [(a, s) for a, s in call.defined[2]
            if not any(a < h + n and h < a + s for h, n in hit)]


def prepare(memory, values):
    """Gives memory the bytes of the locals' integers, which gdb read as
    the program stopped, and asks memcheck of the locals' bytes that it
    does not know yet; their (address, size)."""
    spans = []
    for value in values:
        try:
            if value is None or value.address is None:
                continue
            address = int(value.address)
            spans.append((address, strip(value.type).sizeof))
            data = integer_bytes(value)
        except gdb.error:
            continue  # unreadable, as the reader will say
        if data is not None:
            memory.give(address, data)
    memory.survey(spans)
    return spans
