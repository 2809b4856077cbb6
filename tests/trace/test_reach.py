"""Which heap blocks no value the trace knows reaches any more, and from
which step, over small models written by hand: a table of cases, each a
run of main (and a routine) and the step each lost block was lost at."""
import os
import sys
import unittest

sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "trace"))
from renderers import reach  # noqa: E402

NULL = {"pointer": "null"}
GONE = {"text": "-", "absent": True}
UNSET = {"indeterminate": True}
ELSEWHERE = {"pointer": "elsewhere"}


def t(text):
    return {"text": text}


def to(name, path=""):
    """A pointer to a block, or into it by path (".next", "[1]")."""
    return {"pointer": "&" + name + path, "to": "[heap]/" + name + path}


def node(following):
    return {"fields": [["value", t("1")], ["next", following]]}


A, B = "heap5#1", "heap6#1"


def block(name, freed=None, leak="definitely lost", kind="struct node",
          address=None):
    return {"name": name, "line": int(name[4]), "step": "1", "size": 16,
            "how": "malloc", "type": kind, "freed": freed,
            "freed_line": None, "freed_how": None, "leak": leak,
            "address": address}


def run(rows, blocks, globals_=(), columns=("p",), calls=(), end="exit",
        **more):
    """main's rows as (step, values, globals, heap); calls as (step,
    function, columns, rows, result), their rows (step, values, heap,
    callers or None when not read)."""
    functions = {"main": {"name": "main", "columns": [
        {"name": c, "type": "T"} for c in columns]}}
    made = [{"function": "main", "step": None, "result": None, "rows": [
        {"step": s, "line": 1, "frame": "main", "values": v,
         "globals": g, "heap": h} for s, v, g, h in rows]}]
    for step, function, cols, rows_, result in calls:
        functions[function] = {"name": function, "columns": cols}
        made.append({"function": function, "step": step, "result": result,
                     "rows": [dict({"step": s, "line": 1, "frame": function,
                                    "values": v, "globals": [], "heap": h},
                                   **({} if c is None else {"callers": c}))
                              for s, v, h, c in rows_]})
    out = {"calls": made, "functions": functions, "blocks": blocks,
           "globals": [{"name": g, "type": "T"} for g in globals_],
           "end": {"how": end}, "others": []}
    out.update(more)
    return out


def lone(*steps_values):
    """main with one local p and one block A, as (step, p, A's value)."""
    return [(s, [p], [], [[0, v]]) for s, p, v in steps_values]


ROUTINE = [{"name": "q", "type": "T"}]
STATIC = [{"name": "kept", "type": "T", "static": True}]


def cases():
    one = [block(A)]
    two = [block(A), block(B)]
    yield "pointer overwritten", run(lone(
        ("1", to(A), t("7")), ("2", NULL, t("7")), ("3", NULL, t("7"))),
        one), {0: "2"}
    yield "never stored: lost where it was made", run(lone(
        ("1", NULL, t("7")), ("2", NULL, t("7"))), one), {0: "1"}
    yield "still reached at the end", run(lone(
        ("1", to(A), t("7")), ("2", to(A), t("7"))), one), {}
    # main's step 1 calls f, whose local q alone holds A.
    yield "pointer's frame returned", run(
        [("1", [t("0")], [], [[0, t("7")]]),
         ("2", [t("0")], [], [[0, t("7")]])], one, columns=("x",),
        calls=[("1", "f", ROUTINE, [
            ("1.1", [to(A)], [[0, t("7")]], [[0, "main", 1, [t("0")]]]),
            ("1.2", [to(A)], [[0, t("7")]], [[0, "main", 1, [t("0")]]])],
            None)]), {0: "1"}
    yield "a callee's row with its callers not read", run(
        [("1", [to(A)], [], [[0, t("7")]]),
         ("2", [NULL], [], [[0, t("7")]])], one,
        calls=[("2", "f", ROUTINE, [("2.1", [NULL], [[0, t("7")]], None)],
                None)]), {0: reach.UNKNOWN}
    yield "through a caller's local", run(
        [("1", [to(A)], [], [[0, t("7")]]),
         ("2", [NULL], [], [[0, t("7")]])], one,
        calls=[("2", "f", ROUTINE, [
            ("2.1", [NULL], [[0, t("7")]], [[0, "main", 2, [to(A)]]])],
            None)]), {0: "2"}
    yield "given back by the call, dropped by its caller", run(
        [("1", [NULL], [], [[0, t("7")]]), ("2", [NULL], [], [[0, t("7")]])],
        one, calls=[("1", "f", ROUTINE, [
            ("1.1", [NULL], [[0, t("7")]], [[0, "main", 1, [NULL]]])],
            to(A))]), {0: "1"}
    yield "reached only through another block", run(
        [("1", [to(A)], [], [[0, node(to(B))], [1, node(NULL)]]),
         ("2", [to(A)], [], [[0, node(NULL)], [1, node(NULL)]]),
         ("3", [NULL], [], [[0, node(NULL)], [1, node(NULL)]])], two),\
        {1: "2", 0: "3"}
    yield "a cycle of two blocks, both lost", run(
        [("1", [to(A)], [], [[0, node(to(B))], [1, node(to(A))]]),
         ("2", [NULL], [], [[0, node(to(B))], [1, node(to(A))]])], two), \
        {0: "2", 1: "2"}
    yield "interior pointers reach it", run(lone(
        ("1", to(A), t("7")), ("2", to(A, ".next"), t("7")),
        ("3", {"pointer": "&%s + 3 bytes" % A}, t("7")),
        ("4", NULL, t("7"))), one), {0: "4"}
    for what, holder in [
            ("an array", {"elements": [NULL, to(A)]}),
            ("a map", {"pairs": [[t("1"), to(A)]]}),
            ("a reference", {"text": "7", "refers": "%s.value" % A,
                             "to": "[heap]/%s.value" % A})]:
        yield "in %s" % what, run(lone(
            ("1", holder, t("7")), ("2", NULL, t("7"))), one), {0: "2"}
    yield "an integer holding an address inside it", run(lone(
        ("1", t("4100"), t("7")), ("2", t("0x1003"), t("7")),
        ("3", t("4112"), t("7"))), [block(A, address=0x1000)]), {0: "3"}
    # With no leak check, so that only its freeing keeps it from being
    # said lost.
    yield "a freed block is not lost", run(
        lone(("1", NULL, t("7"))) + [("2", [NULL], [], [[0, t("7"), True]])],
        [block(A, freed="2", leak=None)], end="cap"), {}
    yield "what a freed block held, and a pointer into it", run(
        [("1", [to(A)], [], [[0, node(to(B))], [1, t("7")]]),
         ("2", [dict(to(A), dangling=True)], [], [[0, node(to(B)), True],
                                                 [1, t("7")]])],
        [block(A, freed="2", leak=None), block(B)]), {1: "2"}
    yield "a pointer in a global", run(
        [("1", [NULL], [to(A)], [[0, t("7")]]),
         ("2", [NULL], [to(A)], [[0, t("7")]])], [block(A, leak=None)],
        globals_=("g",), end="cap"), {}
    yield "a global overwritten", run(
        [("1", [NULL], [to(A)], [[0, t("7")]]),
         ("2", [NULL], [NULL], [[0, t("7")]])], one, globals_=("g",)), \
        {0: "2"}
    yield "a static local, its function returned", run(
        [("1", [NULL], [], [[0, t("7")]]), ("2", [NULL], [], [[0, t("7")]])],
        [block(A, leak="still reachable")], calls=[("1", "f", STATIC, [
            ("1.1", [to(A)], [[0, t("7")]], [[0, "main", 1, [NULL]]])],
            None)], end="cap"), {}
    yield "still reachable, memcheck says", run(lone(
        ("1", to(A), t("7")), ("2", NULL, t("7"))),
        [block(A, leak="still reachable")]), {}
    yield "no leak check: the trace's word alone", run(lone(
        ("1", to(A), t("7")), ("2", NULL, t("7"))),
        [block(A, leak=None)], end="cap"), {0: "2"}
    yield "a pointer to memory not shown", run(
        [("1", [to(A), NULL], [], [[0, t("7")]]),
         ("2", [NULL, ELSEWHERE], [], [[0, t("7")]]),
         ("3", [NULL, NULL], [], [[0, t("7")]])], one, columns=("p", "q")), \
        {0: reach.UNKNOWN}
    yield "a value not read", run(
        [("1", [to(A)], [], [[0, t("7")]]),
         ("2", [t("(optimised out)")], [], [[0, t("7")]])], one), \
        {0: reach.UNKNOWN}
    yield "elements left out", run(
        [("1", [to(A)], [], [[0, t("7")]]),
         ("2", [{"elements": [NULL], "more": 99}], [], [[0, t("7")]])], one,
        columns=("a",)), {0: reach.UNKNOWN}
    yield "a reached block of bytes", run(
        [("1", [to(A)], [], [[0, t("7")], [1, t("0")]]),
         ("2", [to(A)], [], [[0, {"elements": [t("0")] * 8}], [1, t("0")]])],
        [block(A, kind=None), block(B)]), {1: reach.UNKNOWN}
    yield "never written, out of scope", run(
        [("1", [to(A), GONE], [], [[0, t("7")]]),
         ("2", [UNSET, GONE], [], [[0, t("7")]])], one, columns=("p", "n")),\
        {0: "2"}
    yield "another thread from its start", run(lone(
        ("1", to(A), t("7")), ("2", NULL, t("7"))), one,
        others=[{"kind": "thread", "step": "2"}]), {0: reach.UNKNOWN}
    yield "blocks past the cap", run(lone(
        ("1", to(A), t("7")), ("2", NULL, t("7"))), one, blocks_more=1), \
        {0: reach.UNKNOWN}


class Lost(unittest.TestCase):
    def test_cases(self):
        for what, model_, want in cases():
            with self.subTest(case=what):
                self.assertEqual(reach.lost(model_), want)


if __name__ == "__main__":
    unittest.main()
