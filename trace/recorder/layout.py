"""Where an array's elements lie, by arithmetic: an array of any number of
dimensions, or a heap block of elements, as its first address, the size of
one scalar element and the bounds of each dimension; the elements some
bytes of memory cover, their names, and those whose bytes changed.
Nothing here needs gdb."""


class Layout:
    def __init__(self, name, address, size, bounds):
        """bounds: (low, count) of each dimension, the outermost first;
        none for an object that is one element (a block of one struct)."""
        self.name, self.address, self.size = name, address, size
        self.bounds = list(bounds)
        self.count = 1
        for _, count in self.bounds:
            self.count *= max(count, 0)

    @property
    def end(self):
        return self.address + self.count * self.size

    def covered(self, address, size):
        """The indices, counted from 0 over all dimensions, of the
        elements that size bytes at address overlap: a field of a struct
        element names the element, a store of 16 bytes four ints."""
        first = max(address, self.address)
        end = min(address + max(size, 1), self.end)
        if first >= end or self.size <= 0:
            return range(0)
        return range((first - self.address) // self.size,
                     (end - 1 - self.address) // self.size + 1)

    def element_address(self, index):
        return self.address + index * self.size

    def indices(self, index):
        """An element's own indices, "[1][2]"; "" for an object of one."""
        out = []
        for low, count in reversed(self.bounds):
            out.append("[%d]" % (index % count + low))
            index //= count
        return "".join(reversed(out))

    def element_name(self, index):
        return self.name + self.indices(index)

    def changed(self, old, new):
        """The indices of the elements whose bytes differ between two
        copies of the whole object's bytes."""
        if old == new:
            return []
        if old is None or new is None or len(old) != len(new):
            return list(range(self.count))
        # By pieces of a few hundred elements first: a library's store
        # changes few of them.
        size, out = self.size, []
        step = size * 256
        for start in range(0, len(old), step):
            if old[start:start + step] == new[start:start + step]:
                continue
            for i in range(start // size,
                           min(start + step, len(old)) // size):
                if old[i * size:(i + 1) * size] != \
                        new[i * size:(i + 1) * size]:
                    out.append(i)
        return out
