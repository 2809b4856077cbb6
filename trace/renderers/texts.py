"""The program's values, names and output as text, and as Markdown that
no renderer takes for markup: code spans that hold any text, names left as
they are only when plain."""
import itertools
import re


def plural(count, noun):
    """"1 row", "2 rows": a count and its noun."""
    return "%d %s%s" % (count, noun, "" if count == 1 else "s")


def code(text, cell=True):
    """A code span that holds any text on one line: a line break shown as
    \\n or \\r, as it would end a table row or a heading.  In a table cell,
    where GFM splits the row at every "|", one inside is escaped."""
    text = text.replace("\r", "\\r").replace("\n", "\\n")
    if cell:
        text = text.replace("|", "\\|")
    longest = max((len(run) for run in re.findall(r"`+", text)), default=0)
    fence = "`" * (longest + 1)
    # A space each side that the reader would strip, or a backtick that
    # would join the fence.
    if text.startswith(("`", " ")) or text.endswith("`") or \
            not text.strip():
        text = " " + text + " "
    return fence + text + fence


# A row's own columns, named otherwise where the program has a local or a
# global of their name: no name of the program holds a space.
OWN_COLUMNS = {"step": "step no.", "line": "line no.", "code": "line's code"}


def own_columns(own, names):
    """The headings of a table's own columns beside the program's names."""
    return [OWN_COLUMNS[c] if c in names else c for c in own]


# A name that no Markdown reader takes for markup: no "_" at its ends, which
# could start or end emphasis.
PLAIN = re.compile(r"[A-Za-z0-9](?:[A-Za-z0-9_:@#.()+-]*[A-Za-z0-9)])?")


def name(text, cell=True):
    """A name from the program: as it is when plain, else a code span."""
    return text if PLAIN.fullmatch(text) else code(text, cell)


def value(v):
    if "indeterminate" in v:
        return "?"
    if v.get("absent"):
        return "-"
    return code(text(v))


def text(v):
    if "indeterminate" in v:
        return "?"
    if "string" in v:
        return string(v)
    if "text" in v:
        return v["text"]
    if "pointer" in v:
        return v["pointer"] + (" (dangling)" if v.get("dangling") else "")
    if "elements" in v:
        # A plain or indeterminate element without a call: a large array
        # has a thousand a row.
        return listed([x["text"] if len(x) == 1 and "text" in x
                       else "?" if "indeterminate" in x
                       else text(x) for x in v["elements"]], v.get("more"))
    if "pairs" in v:
        out = ["[%s] = %s" % (text(k), text(x)) for k, x in v["pairs"]]
        if v.get("more"):
            out.append("...")
        return "{" + ", ".join(out) + "}"
    return "{" + ", ".join("%s = %s" % (name, text(x))
                           for name, x in v["fields"]) + "}"


def listed(items, more):
    """Items in braces, a run of ten or more the same said once."""
    out = []
    for item, same in itertools.groupby(items):
        count = len(list(same))
        if count >= 10:
            out.append("%s <repeats %d times>" % (item, count))
        else:
            out += [item] * count
    if more:
        out.append("..." if more is True else "... %d more" % more)
    return "{" + ", ".join(out) + "}"


def string(v):
    """A C string: its text alone when the cells after it are all
    terminators, else its text, its terminator and those cells as they
    are."""
    rest = [text(x) for x in v["elements"][v["string"]:]]
    if all(r == "'\\0'" for r in rest):
        return v["text"]
    return listed([v["text"]] + rest, v.get("more"))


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
