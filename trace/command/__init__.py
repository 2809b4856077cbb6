"""The command a user runs: its options and checks, the build of a source
file, valgrind and gdb started and ended, what a run leaves, and the
renderers called.  Needs no gdb."""
