"""gdb's own way to stop at every line, for the tracer's cost benchmark: a
breakpoint on each line of the program's source that has code, and continue
until the program exits.  Run as gdb -x; the vgdb command comes in
BENCH_VGDB, and the number of stops is written to the file BENCH_STOPS."""
import os

import gdb

# The tracer's settings that change what a stop costs.
gdb.execute("set confirm off")
gdb.execute("set pagination off")
gdb.execute("set breakpoint always-inserted on")
gdb.execute("target remote | " + os.environ["BENCH_VGDB"], to_string=True)

symtab = gdb.lookup_global_symbol("main").symtab
for line in sorted(set(symtab.linetable().source_lines())):
    gdb.Breakpoint("%s:%d" % (symtab.filename, line), internal=True)

exited = []
gdb.events.exited.connect(exited.append)
stops = 0
while True:
    gdb.execute("continue", to_string=True)
    if exited:
        break
    stops += 1
with open(os.environ["BENCH_STOPS"], "w") as f:
    f.write("%d\n" % stops)
