"""The command a user runs: its options and checks, the build of a source
file, valgrind and gdb started and ended, what a run leaves, and the
renderers called.  Needs no gdb."""
import os
import sys

# The command's name as it was run, trace or as installed trace-memory, for
# its usage, its version and its messages.
NAME = os.path.basename(sys.argv[0]) or "trace"
