"""How the run ended, in words: the End of the trace and the page's
banner, memcheck's count of errors, and the blocks never freed with its
verdicts.  Nothing here needs gdb."""
from . import findings
from .texts import code, name, plural, text


def ending(end, named=lambda text: name(text, cell=False)):
    """How the run ended, the program's names as named gives them."""
    said = how_it_ended(end, named)
    errors = end.get("errors", 0)
    # A signal's death already tells of the fault that caused it, which
    # memcheck counts too.
    if errors and end["how"] not in ("signal", "killed"):
        said += " memcheck found %s." % plural(errors, "memory error")
    return said


def how_it_ended(end, named):
    if end.get("capped") is not None:
        return ran_on(end, named)
    how = end["how"]
    if how == "cap":
        return "Stopped after %s; the program was still running." \
            % plural(end["rows"], "row")
    if how == "timeout":
        said = "Stopped after %s; the program was still running." \
            % plural(end["seconds"], "second")
        if end.get("busy"):
            said += " gdb was busy at that moment: the trace ends at the " \
                "last row it had saved, and any rows after it are not shown."
        return said
    if how == "signal":
        where = end.get("where")
        at = " in %s at line %d" % (named(where["function"]), where["line"]) \
            if where else ""
        return "The program was killed by %s%s." % (end["signal"], at)
    if how == "killed":
        return "The program was killed by a signal."
    if how == "exec":
        return exec_text(end)
    status = end["status"]
    call = end.get("exit_call")
    if call is not None:
        at = " in %s at line %d" % (named(call["function"]), call["line"]) \
            if call.get("function") else ""
        return "The program called exit(%d)%s; exit status %d." % (
            call["status"], at, status)
    if "main" in end:
        if end["main"] is None:  # void main
            return "main returned; exit status %d." % status
        if end["main"].get("indeterminate"):
            return "main returned an indeterminate value; exit status %d." \
                % status
        return "main returned %s; exit status %d." % (text(end["main"]),
                                                       status)
    return "The program ended; exit status %d." % status


def ran_on(end, named):
    """The rows the cap ended, and how the program that ran on untraced
    ended."""
    said = "Stopped after %s; the program then ran on untraced" % plural(
        end["capped"], "row")
    if end["how"] == "timeout":
        return said + (" and was still running when the timeout stopped it,"
                       " after %s." % plural(end["seconds"], "second"))
    then = how_it_ended(dict(end, capped=None), named)
    return "%s to its end: %s%s" % (said, then[0].lower(), then[1:])


def exec_text(end):
    at = " in %s at line %d" % (end["function"], end["line"]) \
        if end.get("function") else ""
    path = code(end["path"], cell=False) if end.get("path") is not None else "a program"
    said = "The program ran %s in its place (exec%s), which is not traced" \
        % (path, at)
    if "status" in end:
        return said + "; exit status %d." % end["status"]
    if "signal" in end:
        return said + "; it was killed by %s." % end["signal"]
    return said + "."


def leaks(run):
    """The blocks never freed, as the End tells of them; past the cap,
    memcheck's records alone."""
    if run["end"].get("capped") is not None:
        return untraced_leaks(run["end"].get("leaks", []))
    return findings.leaks(run, code)


def untraced_leaks(records):
    """memcheck's leak records at the end of a run that went on past the
    cap, by verdict and line, as no block of the trace tells them apart."""
    found = {}
    for verdict, line, count in records:
        if line is not None:  # not the library's own
            found[verdict, line] = found.get((verdict, line), 0) + count
    if not found:
        return []
    return ["", "After the last row, memcheck found at the program's end: "
            "%s." % "; ".join("%s %s, allocated at line %d" % (
                plural(count, "block"), verdict, line)
                for (verdict, line), count in found.items())]


def banner(end):
    """How the run ended, with what lifts a limit that stopped it, as the
    page says it, the program's names as they are."""
    said = ending(end, named=lambda name: name)
    if end["how"] == "cap":
        said += " The step cap stopped it; --steps raises it."
    elif end.get("capped") is not None:
        said += " The step cap stopped its rows; --steps raises it."
    if end["how"] == "timeout":
        said += " The timeout stopped it; --timeout raises it."
    return said
