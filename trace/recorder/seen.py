"""The integers of arrays' shown elements by the bytes they were told
from, for the looks after: a large array shows the same ones row after
row, and telling them again costs more than the rest of its look."""


def key(size, is_signed, data, undefined):
    """What the integers of size bytes each, side by side in data, show:
    each one's undefined bits, and its defined ones alone, as an element
    with any undefined bit shows nothing of its bytes."""
    mask = int.from_bytes(undefined, "little")
    return (size, is_signed, bytes(undefined),
            int.from_bytes(data, "little") & ~mask)


class Seen:
    def __init__(self, most=256):
        self.values = {}
        self.most = most  # past it, all are forgotten

    def get(self, told):
        """A copy of the values shown for key told, or None."""
        found = self.values.get(told)
        return None if found is None else list(found)

    def put(self, told, values):
        if len(self.values) >= self.most:
            self.values.clear()
        self.values[told] = list(values)
