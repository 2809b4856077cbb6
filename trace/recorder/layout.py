"""Where a watched object's scalar parts lie, by arithmetic: an array of any
number of dimensions, of scalars or of structs, a struct's member array, or
a heap block, as its first address and its shape (scalars, arrays of a
shape, records of shapes at offsets); the parts some bytes of memory cover,
their names (`g[1][2]`, `shelf[2].marks[1]`), and those whose bytes
changed.  A part is numbered by its order in memory, so that a large array
costs no more than a small one.  Nothing here needs gdb."""
import bisect


class Scalar:
    """A part an access is named down to: a scalar, or an object shown
    whole (a union, a library type).  kind is what its value is read as;
    hides, [(path, why)] of the arrays inside it, which are not watched."""
    leaves = 1

    def __init__(self, size, kind=None, hides=None):
        self.size, self.kind, self.hides = size, kind, hides


class Array:
    def __init__(self, low, count, element):
        self.low, self.count, self.element = low, max(count, 0), element
        self.size = self.count * element.size
        self.leaves = self.count * element.leaves


class Record:
    """A struct's members: (offset, name, cell, shape) in order of offset
    and apart; name as the trace writes it (".x", "" for a base class),
    cell as the pictures name it (".x", ".Base")."""

    def __init__(self, size, parts):
        self.size, self.parts = size, list(parts)
        self.offsets = [p[0] for p in self.parts]
        self.firsts, self.leaves = [], 0  # each part's first leaf
        for part in self.parts:
            self.firsts.append(self.leaves)
            self.leaves += part[3].leaves


def member(offset, name, base, shape):
    """A struct's member as a Record's part: a base class (base, its type's
    name) and an anonymous member are named as the object's own, and the
    pictures name a base class's cell by its type."""
    own = "" if base is not None or name is None else "." + name
    return offset, own, own if base is None else "." + base, shape


def record(size, parts, kind=None):
    """A Record of the parts, or a Scalar of the whole where they overlap
    or are none, as no part then names a byte alone."""
    parts = sorted(parts, key=lambda p: p[0])
    ends = [p[0] + p[3].size for p in parts]
    if not parts or any(p[0] < end for p, end in zip(parts[1:], ends)):
        return Scalar(size, kind)
    return Record(size, parts)


def leaf(shape, n):
    """Leaf n of a shape: (offset, name, cell, Scalar)."""
    offset, name, cell = 0, "", ""
    while not isinstance(shape, Scalar):
        if isinstance(shape, Array):
            i, n = divmod(n, shape.element.leaves)
            offset += i * shape.element.size
            name += "[%d]" % (i + shape.low)
            cell += "[%d]" % (i + shape.low)
            shape = shape.element
        else:
            k = bisect.bisect_right(shape.firsts, n) - 1
            part_offset, part_name, part_cell, part = shape.parts[k]
            n -= shape.firsts[k]
            offset, name, cell = offset + part_offset, name + part_name, \
                cell + part_cell
            shape = part
    return offset, name, cell, shape


def ending_by(shape, offset):
    """How many leaves end at or before offset."""
    return leaves_until(shape, offset, bisect.bisect_right,
                        lambda offset, shape: offset >= shape.size)


def starting_before(shape, offset):
    """How many leaves start before offset."""
    return leaves_until(shape, offset, bisect.bisect_left,
                        lambda offset, shape: offset > 0)


def leaves_until(shape, offset, find, counts):
    """The leaves wholly before offset, where find places it among a
    struct's members, and the scalar it falls in if counts says so."""
    count = 0
    while 0 < offset < shape.size and not isinstance(shape, Scalar):
        if isinstance(shape, Array):
            i = offset // shape.element.size
            count += i * shape.element.leaves
            offset -= i * shape.element.size
            shape = shape.element
            continue
        k = find(shape.offsets, offset) - 1
        if k < 0:
            return count
        count += shape.firsts[k]
        offset -= shape.offsets[k]
        shape = shape.parts[k][3]
    return count + (shape.leaves if counts(offset, shape) else 0)


def arrays(shape, name="", cell=""):
    """The arrays an object of this shape holds, outermost ones whole:
    ([(offset, name, cell, Array)], [(name, why)] of those not watched)."""
    if isinstance(shape, Array):
        return [(0, name, cell, shape)], []
    if isinstance(shape, Scalar):
        return [], [(name + path, why) for path, why in shape.hides or []]
    found, hidden = [], []
    for offset, part_name, part_cell, part in shape.parts:
        inner, why = arrays(part, name + part_name, cell + part_cell)
        found += [(offset + o, n, c, a) for o, n, c, a in inner]
        hidden += why
    return found, hidden


def bounded(shape, most, path="", cell=""):
    """The pieces of an object of this shape that are watched, each array
    of more than most bytes in its first elements alone, wherever it lies:
    a watch reads the definedness of all its bytes at once, which costs as
    much as their number.  ([(offset, path, cell, shape)] of the pieces,
    [(path, first, last, count)] of the arrays cut: their elements first
    to last not watched, count watched)."""
    if shape.size <= most or isinstance(shape, Scalar):
        return [(0, path, cell, shape)], []
    if isinstance(shape, Array):
        count = max(1, most // max(shape.element.size, 1))
        cut = [(path, shape.low + count, shape.low + shape.count - 1, count)]
        if shape.element.size <= most:
            return [(0, path, cell, Array(shape.low, count, shape.element))], \
                cut
        index = "[%d]" % shape.low  # its first element, itself cut
        pieces, inner = bounded(shape.element, most, path + index,
                                cell + index)
        return pieces, inner + cut
    pieces, cut, run = [], [], []

    def close(end):
        """The small members since the last cut one, as one piece up to
        end, the padding between them with them."""
        if run:
            start = run[0][0]
            pieces.append((start, path, cell, Record(end - start, [
                (o - start, n, c, s) for o, n, c, s in run])))
            run.clear()
    for offset, name, part_cell, part in shape.parts:
        inner, why = bounded(part, most, path + name, cell + part_cell)
        if not why:
            run.append((offset, name, part_cell, part))
            continue
        close(offset)
        pieces += [(offset + o, p, c, s) for o, p, c, s in inner]
        cut += why
    if not cut:
        return [(0, path, cell, shape)], []
    close(shape.size)
    return pieces, cut


class Layout:
    """A watched object: name, the variable's (or block's) own; path, the
    watched array's within it as the trace names it and as its cell does
    (".a", ".Base.a")."""

    def __init__(self, name, address, shape, path=("", "")):
        self.name, self.address, self.shape = name, address, shape
        self.path, self.cell_path = path
        self.count = shape.leaves

    @property
    def end(self):
        return self.address + self.shape.size

    def covered(self, address, size):
        """The numbers of the leaves that size bytes at address overlap:
        a member of a struct element names the member, a store of 16
        bytes four ints; padding none."""
        first = address - self.address
        end = first + max(size, 1)
        return range(ending_by(self.shape, first),
                     starting_before(self.shape, end))

    def stored(self, address, size):
        """The bytes of the object that a store made defined: its own, or
        all of the scalar at address where the operand does not tell its
        size (None)."""
        if size is None:
            covered = self.covered(address, 1)
            if covered:
                return self.element_address(covered[0]), \
                    self.element_end(covered[-1])
            size = 1  # padding
        return max(address, self.address), min(address + size, self.end)

    def element_address(self, index):
        return self.address + leaf(self.shape, index)[0]

    def element_end(self, index):
        offset, _, _, part = leaf(self.shape, index)
        return self.address + offset + part.size

    def kind(self, index):
        return leaf(self.shape, index)[3].kind

    def suffix(self, index):
        """What follows the variable's name in a leaf's name:
        "[1][2]", ".a[1]", "[2].marks[1]"; "" for an object of one."""
        return self.path + leaf(self.shape, index)[1]

    def element_name(self, index):
        """The leaf's cell within its frame: "shelf[2].marks[1]"."""
        return self.name + self.cell_path + leaf(self.shape, index)[2]

    def changed(self, old, new):
        """The numbers of the leaves whose bytes differ between two copies
        of the whole object's bytes."""
        if old == new:
            return []
        if old is None or new is None or len(old) != len(new):
            return list(range(self.count))
        # By pieces of a kilobyte first: a library's store changes few.
        out, step = [], 1024
        for start in range(0, len(old), step):
            if old[start:start + step] == new[start:start + step]:
                continue
            for i in self.covered(self.address + start,
                                  min(step, len(old) - start)):
                first = self.element_address(i) - self.address
                end = self.element_end(i) - self.address
                if (not out or i > out[-1]) and old[first:end] != \
                        new[first:end]:
                    out.append(i)
        return out
