"""The trace as Markdown, from the model that record.py writes.

Everything that comes from the traced program (its source, its values, its
output) is set in code spans, so that no renderer takes it for markup."""
import re


def code(text):
    """A code span that holds any text, in a table cell."""
    text = text.replace("|", "\\|")
    longest = max((len(run) for run in re.findall(r"`+", text)), default=0)
    fence = "`" * (longest + 1)
    if text.startswith("`") or text.endswith("`") or not text.strip():
        text = " " + text + " "
    return fence + text + fence


def value(v):
    if "u" in v:
        return "?"
    if v.get("absent"):
        return "-"
    return code(text(v))


def text(v):
    if "u" in v:
        return "?"
    if "v" in v:
        return v["v"]
    if "p" in v:
        return v["p"]
    if "a" in v:
        items = [text(x) for x in v["a"]]
        out = []
        i = 0
        while i < len(items):
            j = i
            while j < len(items) and items[j] == items[i]:
                j += 1
            if j - i >= 10:
                out.append("%s <repeats %d times>" % (items[i], j - i))
            else:
                out += items[i:j]
            i = j
        more = v.get("more")
        if more:
            out.append("..." if more is True else "... %d more" % more)
        return "{" + ", ".join(out) + "}"
    if "m" in v:
        out = ["[%s] = %s" % (text(k), text(x)) for k, x in v["m"]]
        if v.get("more"):
            out.append("...")
        return "{" + ", ".join(out) + "}"
    return "{" + ", ".join("%s = %s" % (name, text(x))
                           for name, x in v["s"]) + "}"


def escape_output(data):
    out = []
    for ch in data:
        o = ord(ch)
        if ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif o < 32 or o == 127 or o > 127:
            out.append("\\x%02x" % o)
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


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
    names = [c["name"] for c in function["columns"]]
    body = []
    for row in rows:
        body.append([row["step"], str(row["line"]),
                     source_line(lines, row["line"])] +
                    [value(v) for v in row["values"]])
    return table(["step", "line", "code"] + names, body, right=(0, 1))


def call_text(call):
    return "%s(%s)" % (call["function"], ", ".join(
        "%s = %s" % (name, text(v)) for name, v in call["args"]))


def pointees(values):
    """What a call's pointers pointed at and its references referred to, or
    "-" for a call given none."""
    if not values:
        return "-"
    return code(", ".join("%s = %s" % (what, text(v)) for what, v in values))


def ending(end):
    how = end["how"]
    if how == "cap":
        return "Stopped after %d rows; the program was still running." \
            % end["rows"]
    if how == "timeout":
        return "Stopped after %d seconds; the program was still running." \
            % end["seconds"]
    if how == "signal":
        where = end.get("where")
        at = " in %s at line %d" % (where["function"], where["line"]) \
            if where else ""
        return "The program was killed by %s%s." % (end["signal"], at)
    if how == "killed":
        return "The program was killed by a signal."
    status = end["status"]
    call = end.get("exit_call")
    if call is not None:
        at = " in %s at line %d" % (call["function"], call["line"]) \
            if call.get("function") else ""
        return "The program called exit(%d)%s; exit status %d." % (
            call["status"], at, status)
    if "main" in end:
        if end["main"] is None:  # void main
            return "main returned; exit status %d." % status
        return "main returned %s; exit status %d." % (text(end["main"]),
                                                       status)
    return "The program ended; exit status %d." % status


def heading(name):
    return name if re.fullmatch(r"[A-Za-z0-9._+-]+", name) else code(name)


def render(model, name, lines):
    functions = model["functions"]
    calls = model["calls"]
    main_name = calls[0]["function"] if calls else "main"
    out = ["# " + heading(name), ""]
    # main first, then each routine in the order of its first call.
    for function in dict.fromkeys([main_name] +
                                  [c["function"] for c in calls]):
        columns = functions[function]["columns"]
        out += ["## Locals of %s" % function, ""]
        out += table(["local", "type"],
                     [[c["name"], code(c["type"])] for c in columns])
        out.append("")
    if model["globals"]:
        out += ["## Globals", ""]
        out += table(["global", "type"], [[g["name"], code(g["type"])]
                                          for g in model["globals"]])
        out.append("")
    if calls:
        out += ["## Steps of %s" % main_name, ""]
        out += steps_table(functions[main_name], calls[0]["rows"], lines)
        out.append("")
    routines = calls[1:]
    if routines:
        out += ["## Calls", ""]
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
            out += ["### Step %s: %s" % (call["step"],
                                          code(call_text(call))), ""]
            out += steps_table(functions[call["function"]], call["rows"],
                               lines)
            out.append("")
    if model["globals"]:
        names = [g["name"] for g in model["globals"]]
        body = []
        for call in calls:
            for row in call["rows"]:
                body.append((row["step"], [value(v) for v in row["globals"]]))
        body.sort(key=lambda r: [int(p) for p in r[0].split(".")])
        out += ["## Globals after each step", ""]
        out += table(["step"] + names, [[s] + v for s, v in body],
                     right=(0,))
        out.append("")
    out += ["## Accesses to array elements", ""]
    out += table(["step", "element", "access", "value", "line", "code"],
                 [[a["step"] or "-", code(a["element"]), a["access"],
                   code(text(a["value"])),
                   str(a["line"]) if a["line"] else "-",
                   source_line(lines, a["line"])]
                  for a in model["accesses"]], right=(0, 3, 4))
    if model["unwatched"]:
        out += ["", "Not watched: %s." % ", ".join(
            "%s, %s" % (code(name), why) for name, why in model["unwatched"])]
    out.append("")
    if model["output"]:
        out += ["## Output", ""]
        out += table(["step", "stream", "text"],
                     [[o["step"] or "-", o["stream"],
                       code(escape_output(o["data"]))]
                      for o in model["output"]], right=(0,))
        out.append("")
    out += ["## End", "", ending(model["end"]), ""]
    return "\n".join(out)
