"""The names of a stack's frames and of their locals, as the trace writes
them: a frame of a function on the stack more than once is numbered from
the outermost ("fact#2"), and a local whose name another frame or a global
has is named by its frame ("main::b"); a global that a local's name hides
is "::limits"."""


class Naming:
    """Worked out once for the stack as it is: a deep recursion asks them
    at every row.  A program has .globals and its functions .name and
    .cols, each col's "sym" a .name, as program.py gives them."""

    def __init__(self, program, stack):
        count = {}
        for call in stack:
            count[call.function] = count.get(call.function, 0) + 1
        self.labels, seen = {}, {}
        for call in stack:
            function = call.function
            if count[function] < 2:
                self.labels[call] = function.name
            else:
                seen[function] = seen.get(function, 0) + 1
                self.labels[call] = "%s#%d" % (function.name, seen[function])
        # How many places have each name: the globals, and every frame
        # of a function with a local of that name.
        places = {sym.name: 1 for sym in program.globals}
        names = {f: {col["sym"].name for col in f.cols} for f in count}
        for function, held in names.items():
            for name in held:
                places[name] = places.get(name, 0) + count[function]
        self.ambiguous = {name for name, n in places.items() if n > 1}
        # The functions on the stack with a local of such a name.
        self.holders = {f for f, held in names.items()
                        if held & self.ambiguous}

    def label(self, call):
        """A call's label; one no longer on the stack is its function's
        name."""
        return self.labels.get(call, call.function.name)

    def qualified(self, call, name):
        label = self.label(call)
        shared = name in self.ambiguous and \
            any(f is not call.function for f in self.holders)
        if shared or "#" in label:
            return label + "::" + name
        return name

    def global_name(self, name):
        """"::limits" where a local has the name too."""
        return ("::" + name) if name in self.ambiguous else name
