"""For the pictures: what the callers of a row's frame held as the row
ended, the frames under it drawn as they are."""
import gdb
import memcheck

from .unchanged import unchanged_since


def note_callers(run):
    """Notes in the last row its callers, outermost first, each as [call,
    frame label, line, values]: for the pictures, and once the program has
    heap blocks for what reaches them (renderers/reach.py)."""
    row, call = run.last_row, run.last_call
    if not (run.pictures or run.heap.blocks) or row is None or \
            "callers" in row:
        return
    # A row that neither called, returned nor stored outside its frame
    # can have changed none of them.
    if len(call.rows) > 1 and unchanged_since(run, call) is not None:
        kept = call.rows[-2].get("callers")
        if kept is not None:
            row["callers"] = kept
            return
    chain = []
    while call.parent is not None:
        call = call.parent
        chain.append(call)
    chain.reverse()
    try:
        run.reader()
        live = True
    except gdb.error:
        live = False  # the program has ended
    on_stack = set(run.stack)
    row["callers"] = []
    for caller in chain:
        values = caller.snapshot
        line = caller.current["line"] if caller.current else None
        if live and caller in on_stack:
            try:
                # Its scope by its call, not the return address, which
                # lies past the block where the call is its last code;
                # the line of that call for a caller with no row running
                # (main, under --function).
                pc = caller.frame.pc() - 1
                if line is None:
                    line = gdb.find_pc_line(pc).line
                values = run.snapshots(caller, [(line, pc, False)])[0]
            except gdb.error:
                pass
        row["callers"].append([
            caller.index, run.naming().label(caller), line, values])


def own_frame_line(run, frame):
    """The line of the innermost frame in the program's own source, where
    memcheck's stack names none: never a library's."""
    while frame is not None:
        sal = frame.find_sal()
        if sal.symtab is not None and sal.line and memcheck.own_line(
                [(None, sal.symtab.filename, sal.line)],
                run.program.filename):
            return sal.line
        frame = frame.older()
    return None


def calling_pc(program):
    """Where the innermost of the program's own frames is: in a library's
    call, the return address of the call it made."""
    frame = gdb.newest_frame()
    while frame is not None:
        pc = frame.pc()
        if program.function_at(pc - 1) is not None:
            return pc
        try:
            frame = frame.older()
        except gdb.error:
            return None
    return None
