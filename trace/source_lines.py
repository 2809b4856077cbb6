"""A source file's lines as the compiler counts them, for the command that
shows them and the recorder that looks a name up in them."""


def lines(path):
    """The lines of the file at path: split at line feeds alone, not at a
    form feed or a Unicode line separator, a carriage return before a line
    feed dropped."""
    with open(path, encoding="utf-8", errors="replace", newline="") as f:
        text = f.read()
    split = text.split("\n")
    if split and split[-1] == "":
        split.pop()  # after the last line's line feed
    return [line[:-1] if line.endswith("\r") else line for line in split]
