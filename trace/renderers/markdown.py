"""The trace as Markdown, from the model of a run (model.py).

Everything that comes from the traced program (its source, its values, its
output, its names) is set in code spans, so that no renderer takes it for
markup; a name of letters, digits and the like alone is left as it is."""
from . import ending, findings, reach
import model
from .texts import code, escape_output, name, own_columns, text, value

REFERRED = 5  # the objects a reference is said to refer to, at most


def refers(function, rows):
    """What each reference of a frame refers to, in words, in the order of
    its columns: each object once, in the order the rows bound them."""
    said = []
    for k, column in enumerate(function["columns"]):
        names = list(dict.fromkeys(
            row["values"][k]["refers"] for row in rows
            if "refers" in row["values"][k]))
        if names:
            shown = [code(n, cell=False) for n in names[:REFERRED]]
            if len(names) > REFERRED:
                shown.append("%d more" % (len(names) - REFERRED))
            said.append("%s refers to %s" % (
                code(column["name"], cell=False), ", then ".join(shown)))
    return ["", "; ".join(said) + "."] if said else []


def where(item, lines):
    """The cells of a row that tell where something happened: its step,
    its line and that line's code."""
    number = item["line"]
    return [step_of(item), str(number) if number else "-",
            source_line(lines, number)]


def step_of(item):
    """An entry's step, "-" when no row was running, and "after the rows"
    when it came once the cap had ended them."""
    if item.get("past"):
        return "after the rows"
    return item["step"] or "-"


def source_line(lines, number):
    if number and 0 < number <= len(lines):
        return code(lines[number - 1].strip())
    return "-"


def table(header, rows, right=()):
    out = ["| " + " | ".join(header) + " |",
           "|" + "".join("---:|" if i in right else "---|"
                         for i in range(len(header)))]
    out += ["| " + " | ".join(row) + " |" for row in rows]
    return out


def steps_table(function, rows, lines):
    """A frame's rows, and what its references referred to."""
    plain = [c["name"] for c in function["columns"]]
    names = [name(n) for n in plain]
    body = []
    for row in rows:
        body.append([row["step"], str(row["line"]),
                     source_line(lines, row["line"])] +
                    [value(v) for v in row["values"]])
    return table(own_columns(["step", "line", "code"], plain) + names,
                 body, right=(0, 1)) + \
        refers(function, rows)


def call_text(call):
    return "%s(%s)" % (call["function"], ", ".join(
        "%s = %s" % (name, text(v)) for name, v in call["args"]))


def pointees(values):
    """What a call's pointers pointed at and its references referred to, or
    "-" for a call given none."""
    if not values:
        return "-"
    return code(", ".join("%s = %s" % (what, text(v)) for what, v in values))


def render(run, program, lines, changed=None):
    """The whole trace; with changed, the name of the source file, which
    changed after the build, so that its lines are not shown."""
    out = ["# " + name(program, cell=False), ""]
    if changed is not None:
        out += ["%s has changed since %s was built: its lines are not "
                "shown." % (code(changed, cell=False),
                             code(program, cell=False)), ""]
        lines = []
    for section in (declarations, steps, calls_section, globals_section,
                    blocks_section, heap_section, errors_section, accesses,
                    output, others_section):
        out += section(run, lines)
    out += ["## End", "", ending.ending(run["end"])] + ending.leaks(run) + [""]
    return "\n".join(out)


def main_name(run):
    return run["calls"][0]["function"] if run["calls"] else "main"


def declarations(run, lines):
    """The locals of each function, main first, then each routine in the
    order of its first call; the globals."""
    out = []
    for function in dict.fromkeys([main_name(run)] +
                                  [c["function"] for c in run["calls"]]):
        columns = run["functions"][function]["columns"]
        out += ["## Locals of %s" % name(function, cell=False), ""]
        out += table(["local", "type"],
                     [[name(c["name"]), code(c["type"])] for c in columns])
        out += unstored(columns) + static(columns)
        out.append("")
    if run["globals"]:
        out += ["## Globals", ""]
        out += table(["global", "type"], [[name(g["name"]), code(g["type"])]
                                          for g in run["globals"]])
        out.append("")
    return out


def unstored(columns):
    """The locals the compiler gave no storage, as no code that can run
    uses them (a goto past their block, or never a use): never written."""
    names = [code(c["name"], cell=False) for c in columns
             if c.get("storage") is False]
    if not names:
        return []
    words = ("has", "it", "it is") if len(names) == 1 else \
        ("have", "them", "they are")
    return ["", "%s %s no place in memory: the compiler gave %s none, as "
            "no code that can run uses %s; %s never written." % (
                ", ".join(names), words[0], words[1], words[1], words[2])]


def static(columns):
    """The static locals, which every call shares."""
    names = [code(c["name"], cell=False) for c in columns if c.get("static")]
    if not names:
        return []
    said = "is static: every call shares it, and it keeps its value" \
        if len(names) == 1 else "are static: every call shares them, and " \
        "they keep their values"
    return ["", "%s %s from one call to the next." % (", ".join(names), said)]


def steps(run, lines):
    if not run["calls"]:
        return []
    main = main_name(run)
    out = ["## Steps of %s" % name(main, cell=False), ""]
    traced = run.get("function")
    if traced and traced != main and not run["calls"][0]["rows"]:
        return out + ["Not traced: only %s and the calls it makes are "
                      "(--function)." % name(traced, cell=False), ""]
    return out + steps_table(run["functions"][main], run["calls"][0]["rows"],
                             lines) + [""]


def calls_section(run, lines):
    """The calls of routines, each with its rows; under --function, not
    those that only lead to its calls, which have none."""
    routines = [c for c in run["calls"][1:]
                if c["rows"] or not run.get("function")]
    if not routines:
        return []
    out = ["## Calls", ""]
    body = []
    for call in routines:
        if call["returned"]:
            after = pointees(call["return"])
            result = "-" if call["result"] is None \
                else code(text(call["result"]))
        else:
            after = result = "never returned"
        body.append([call["step"] or "-", code(call_text(call)),
                     pointees(call["entry"]), after, result])
    out += table(["step", "call", "on entry", "on return", "result"],
                 body, right=(0,))
    out.append("")
    for call in routines:
        out += ["### Step %s: %s" % (call["step"] or "-",
                                     code(call_text(call), cell=False)),
                ""]
        out += steps_table(run["functions"][call["function"]], call["rows"],
                           lines)
        out.append("")
    return out


def globals_section(run, lines):
    if not run["globals"]:
        return []
    plain = [g["name"] for g in run["globals"]]
    body = [(row["step"], [value(v) for v in row["globals"]])
            for _, row in model.rows_by_number(run)]
    return ["## Globals after each step", ""] + table(
        own_columns(["step"], plain) + [name(n) for n in plain],
        [[s] + v for s, v in body], right=(0,)) + [""]


def accesses(run, lines):
    """The reads and writes of array elements, the arrays not watched, and
    whether other threads' accesses were left out; nothing at all when
    there is none of these."""
    by_others = run.get("accesses_by_others")
    if not run["accesses"] and not run["unwatched"] and not by_others:
        return []
    out = ["## Accesses to array elements", ""]
    if run["accesses"]:
        out += table(["step", "element", "access", "value", "line", "code"],
                     [[a["step"] or "-", code(a["element"]), a["access"],
                       code(text(a["value"])),
                       str(a["line"]) if a["line"] else "-",
                       source_line(lines, a["line"])]
                      for a in run["accesses"]], right=(0, 3, 4)) + [""]
    if run["unwatched"]:
        out += ["Not watched: %s." % ", ".join(
            "%s, %s" % (code(name), why) for name, why in run["unwatched"]),
            ""]
    if by_others:
        out += ["Accesses made by other threads are not shown.", ""]
    return out


def output(run, lines):
    if not run["output"]:
        return []
    return ["## Output", ""] + table(
        ["step", "stream", "text"],
        [[step_of(o), o["stream"], code(escape_output(o["data"]))]
         for o in run["output"]], right=(0,)) + [""]


def other_text(other):
    """A thread or a child that the program started, or a signal it sent
    its parent, in words."""
    kind = other["kind"]
    if kind == "signal":
        return "sent %s to its parent, here the tracer, which ignored it" \
            % other["signal"]
    if kind == "thread":
        said = "started a thread"
        if other.get("function"):
            said += " running " + code(other["function"])
        return said + "; its lines are not traced"
    if kind == "join":
        return joined_text(other)
    end = other.get("end")
    said = "forked a child"
    if end is None:
        said += ", whose end the trace did not see"
    elif "status" in end:
        said += ", which exited with status %d" % end["status"]
    elif "signal" in end:
        said += ", which was killed by %s" % end["signal"]
    else:
        said += ", which ended"
    return said + "; its lines and output are not traced"


def joined_text(other):
    """A thread joined, named by its start when the trace told of it."""
    if other.get("started") is None:
        return "joined a thread; it has ended"
    said = "joined the thread"
    if other.get("function"):
        said += " running " + code(other["function"])
    return said + " started at step %s; it has ended" % other["started"]


def others_section(run, lines):
    others = run.get("others", [])
    if not others:
        return []
    return ["## Other threads and processes", ""] + table(
        ["step", "line", "code", "what"],
        [where(o, lines) + [other_text(o)] for o in others],
        right=(0, 1)) + [""]


def allocated(block):
    return "step %s, line %s, %s" % (block["step"] or "-", block["line"],
                                     block["how"])


def blocks_section(run, lines):
    """Every block the program's own code allocated."""
    blocks = run.get("blocks", [])
    if not blocks:
        return []
    # Past the cap a block's free is not caught.
    unfollowed = "-" if run["end"].get("capped") is None else \
        "not followed past the last row"
    body = [[code(b["name"]), code(b["type"]) if b["type"] else "-",
             str(b["size"]) if b["size"] is not None else "?",
             allocated(b),
             "step %s, line %s, %s" % (b["freed"], b["freed_line"],
                                       b["freed_how"])
             if b["freed"] else unfollowed,
             b.get("leak") or "-"] for b in blocks]
    out = ["## Heap blocks", ""] + table(
        ["block", "type", "bytes", "allocated", "freed", "at the end"], body,
        right=(2,))
    if run.get("blocks_more"):
        out += ["", "%d more blocks were allocated; they are not shown."
                % run["blocks_more"]]
    return out + [""]


def heap_section(run, lines):
    """The blocks after each step: "-" while there is no such block, and
    "freed" at the row that freed it."""
    blocks = run.get("blocks", [])
    if not blocks:
        return []
    body = []
    for _, row in model.rows_by_number(run):
        cells = ["-"] * len(blocks)
        for entry in row.get("heap", []):
            cells[entry[0]] = "freed" if len(entry) > 2 \
                else value(entry[1])
        body.append((row["step"], cells))
    out = ["## Heap after each step", ""] + table(
        ["step"] + [name(b["name"]) for b in blocks],
        [[s] + v for s, v in body],
        right=(0,)) + [""]
    # Said once, at the step each block's last pointer was lost.
    lost = reach.lost_rows(run)
    return out + ["## Blocks no longer reached", ""] + table(
        ["step", "line", "code", "block"],
        [where(row, lines) + [findings.lost_text(block, code)]
         for row, block in lost], right=(0, 1)) + [""] if lost else out


def errors_section(run, lines):
    errors = run.get("errors", [])
    if not errors:
        return []
    return ["## Memory errors", ""] + table(
        ["step", "line", "code", "error"],
        [where(e, lines) +
         [findings.error_text(e, run.get("blocks", []), code)]
         for e in errors],
        right=(0, 1)) + [""]
