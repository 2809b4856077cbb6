"""What a library call does to the program's arrays, as the call: its reads
of one array's adjacent elements are one access, and its writes another,
however many bytes at a time the library takes them.  Nothing here needs
gdb."""


class Spans:
    """The spans of the call being made: each a kind (read or write), an
    array and the first and last index it covers."""

    def __init__(self):
        self.call = None
        self.spans = []

    def add(self, call, array, index, kind):
        """An access by call (any value that tells one call from another)
        of element index of array: (the span it is in now, whether that
        span is new, the spans it has swallowed)."""
        if call != self.call:
            self.call, self.spans = call, []
        joined = [s for s in self.spans
                  if s["array"] == array and s["kind"] == kind and
                  s["low"] - 1 <= index <= s["high"] + 1]
        if not joined:
            span = {"array": array, "kind": kind, "low": index,
                    "high": index}
            self.spans.append(span)
            return span, True, []
        span, swallowed = joined[0], joined[1:]
        span["low"] = min([index] + [s["low"] for s in joined])
        span["high"] = max([index] + [s["high"] for s in joined])
        self.spans = [s for s in self.spans if s not in swallowed]
        return span, False, swallowed


def span_label(first, last):
    """How the trace names the elements from first to last: "s[0..4]" of
    "s[0]" and "s[4]", "g[0][1]..g[1][0]" where more than the last index
    differs or a member follows ("a[1].x..a[2].x"), the element's own
    name for one."""
    if first == last:
        return first
    cut_first, cut_last = first.rfind("["), last.rfind("[")
    ends = first.endswith("]") and last.endswith("]")
    if cut_first > 0 and ends and first[:cut_first] == last[:cut_last]:
        return "%s[%s..%s]" % (first[:cut_first], first[cut_first + 1:-1],
                               last[cut_last + 1:-1])
    return "%s..%s" % (first, last)
