"""A type as the shape that its watch and its accesses are laid out by
(layout.py): arrays and struct members down to scalars; a union and a
library type (shown by its printer) are shown whole, and the arrays inside
a union are not watched."""
import gdb

from .layout import Array, Scalar, member, record
from .values import strip

LIBRARY = ("std::", "__gnu_cxx::")


def shape_of(t):
    t = strip(t)
    if t.code == gdb.TYPE_CODE_ARRAY:
        low, high = t.range()
        return Array(low, high - low + 1, shape_of(t.target()))
    if t.code == gdb.TYPE_CODE_UNION:
        return Scalar(t.sizeof, t, hidden(t, "in a union"))
    if t.code != gdb.TYPE_CODE_STRUCT or \
            (t.name or t.tag or "").startswith(LIBRARY):
        return Scalar(t.sizeof, t)
    parts = []
    for field in data_fields(t):
        if field.bitsize:
            continue  # it shares its bytes: no access is its alone
        if field.is_base_class and not list(data_fields(strip(field.type))):
            continue  # an empty base takes no bytes of its own
        parts.append(member(field.bitpos // 8, field.name,
                            str(field.type) if field.is_base_class else None,
                            shape_of(field.type)))
    return record(t.sizeof, parts, t)


def data_fields(t):
    """A struct's members that have bytes: not a static member, nor the
    compiler's own pointer to its virtual functions."""
    if t.code not in (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION):
        return
    for field in t.fields():
        if hasattr(field, "bitpos") and \
                not (field.name or "").startswith("_vptr"):
            yield field


def hidden(t, why, path=""):
    """[(path, why)] of the arrays inside a struct or union."""
    out = []
    if (t.name or t.tag or "").startswith(LIBRARY):
        return out
    for field in data_fields(t):
        inner = path + ("" if field.is_base_class or field.name is None
                        else "." + field.name)
        if strip(field.type).code == gdb.TYPE_CODE_ARRAY:
            out.append((inner, why))
        else:
            out += hidden(strip(field.type), why, inner)
    return out
