"""What the toolchain writes of a program, read without gdb: the
statements of readelf's decoded line table, whether the compiler's command
line optimised, and a function's name without its parameters."""
import re
import subprocess


def optimised(producer):
    """Whether the compiler's recorded command line asked for more than
    -O0."""
    return bool(re.search(r"(^| )-O(?!0\b)[0-9sgz]*|-Ofast", producer or ""))


def short_name(name):
    """A function's name without its parameters: "Point::operator()" of
    "Point::operator()(int) const"."""
    # Qualifiers after the parameters, never the end of a name.
    name = re.sub(r"\)(\s+(const|volatile)|\s*&&?)+$", ")", name)
    if not name.endswith(")"):
        return name
    depth = 0
    for i in range(len(name) - 1, -1, -1):
        depth += {")": 1, "(": -1}.get(name[i], 0)
        if depth == 0:
            return name[:i]
    return name


def statement_rows(decoded):
    """The addresses that readelf --debug-dump=decodedline marks as the
    start of a statement (an "x" in its last column)."""
    rows = set()
    for line in decoded.splitlines():
        # FILE LINE ADDRESS [VIEW] x, the file name maybe with spaces.
        found = re.search(r"\s(\d+)\s+(0x[0-9a-f]+)(\s+\S+)?\s+x$", line)
        if found:
            rows.add(int(found.group(2), 16))
    return rows


def rebase(rows, known):
    """readelf reads the file, gdb the program where it was loaded: rows
    moved by the offset that puts every address gdb knows on one of them,
    or none when no offset does."""
    if not rows or not known:
        return set()
    low = min(known)
    for base in sorted(rows):
        if all(pc - low + base in rows for pc in known):
            return {row + low - base for row in rows}
    return set()


def statement_addresses(path, known):
    """Where statements start, from the line table as the compiler wrote
    it: gdb's own leaves out a line's later starts when the line has a loop
    of its own (a discriminator), so that "for (...) s += i;" would show as
    one row.  readelf gives them; a build without it loses only those."""
    try:
        out = subprocess.run(
            ["readelf", "--wide", "--debug-dump=decodedline", path],
            capture_output=True, text=True, timeout=20).stdout
    except (OSError, subprocess.SubprocessError):
        return set()
    return rebase(statement_rows(out), known)
