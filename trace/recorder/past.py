"""Past the cap: the program runs on to its end untraced, at valgrind's
speed and still under memcheck.  No line, call, heap or watch stops are
left; what it writes, how it ends, and memcheck's stops at its errors are
still caught, each marked as after the rows."""
import gdb


def run_on(run, points):
    """Ends the rows at the cap and lets the program go on."""
    run.capped = run.end["rows"]
    run.end = None
    run.unwatch_all()
    kept = {point.number for point in points.exits}
    kept.update(points.syscalls.entries, points.syscalls.returns)
    for point in gdb.breakpoints():
        if point.is_valid() and point.number not in kept:
            point.delete()
    for call in run.stack:
        call.current = call.finish = None
    run.caught = None
    run.pending.clear()


def marked(run):
    """What an entry recorded from here on carries: that it came after
    the rows."""
    return {"past": True} if run.capped is not None else {}
