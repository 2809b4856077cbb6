"""What runs inside gdb against the program under valgrind's gdbserver
and writes the model of its run; beside it, the gdb-free pieces that it
alone uses (instructions decoded, names worked out, memcheck's answers
read), each with unit tests."""
