#!/usr/bin/env python3
"""usage: trace_mask.py < TRACE

Prints a Markdown trace with the cells of every "code" column, the source
text shown for the reader, replaced by "...": a line reworded is then no
difference, and a difference is a change in what ran."""
import re
import sys

CELL = re.compile(r"(?:\\\||[^|])+")  # a cell may hold an escaped "|"
header = None  # the column names of the table being read
for line in sys.stdin.read().splitlines():
    if not line.startswith("|"):
        header = None
        print(line)
        continue
    if re.fullmatch(r"\|(-+:?\|)+", line):
        print(line)  # a header's rule
        continue
    cells = [c.strip() for c in CELL.findall(line.strip().strip("|"))]
    if header is None:
        header = cells
    else:
        cells = ["..." if i < len(header) and header[i] == "code" else c
                 for i, c in enumerate(cells)]
    print("| " + " | ".join(cells) + " |")
