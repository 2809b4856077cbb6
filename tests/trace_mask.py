#!/usr/bin/env python3
"""usage: trace_mask.py < TRACE

Prints a Markdown trace with the cells of every "code" column, the source
text shown for the reader, replaced by "...": a line reworded is then no
difference, and a difference is a change in what ran."""
import re
import sys

CELL = re.compile(r"(?:\\\||[^|])+")  # a cell may hold an escaped "|"
code_columns = set()
for line in sys.stdin.read().splitlines():
    if not line.startswith("|"):
        code_columns = set()
        print(line)
        continue
    cells = [c.strip() for c in CELL.findall(line.strip().strip("|"))]
    if not code_columns and not line.startswith("|-"):
        code_columns = {i for i, c in enumerate(cells) if c == "code"}
        if not code_columns:
            code_columns = {-1}
    else:
        cells = ["..." if i in code_columns else c
                 for i, c in enumerate(cells)]
    print("| " + " | ".join(cells) + " |")
