"""Small models of runs, written by hand, for the pictures and the page."""

WALK_SOURCE = """int main(void)
{
    int tab[3] = {4, 5, 6};
    int wsk = 1;
    int *p = &tab[wsk];
    wsk = -1;
    wsk = 4;
    tab[wsk - 2] = 9;
    char s[16] = "</text><script>";
    return tab[0];
}""".split("\n")

HOSTILE = '"</text><script>"'


def t(text):
    return {"text": text}


GONE = {"text": "-", "absent": True}
TO_TAB_1 = {"pointer": "&tab[1]", "to": "main/tab[1]"}


def ints(*numbers):
    return {"elements": [t(str(n)) for n in numbers]}


def access(step, index, kind, value, line):
    return {"step": step, "element": "tab[%d]" % index,
            "cell": "main/tab[%d]" % index, "access": kind,
            "value": t(str(value)), "line": line}


def walk():
    """main with an array, a cursor into it that leaves it on both sides,
    and a pointer to one of its elements: [tab, wsk, p, s] after each
    line."""
    rows = [("1", 3, [ints(4, 5, 6), GONE, GONE, GONE]),
            ("2", 4, [ints(4, 5, 6), t("1"), GONE, GONE]),
            ("3", 5, [ints(4, 5, 6), t("1"), TO_TAB_1, GONE]),
            ("4", 6, [ints(4, 5, 6), t("-1"), TO_TAB_1, GONE]),
            ("5", 7, [ints(4, 5, 6), t("4"), TO_TAB_1, GONE]),
            ("6", 8, [ints(4, 5, 9), t("4"), TO_TAB_1, GONE]),
            ("7", 9, [ints(4, 5, 9), t("4"), TO_TAB_1, t(HOSTILE)]),
            ("8", 10, [ints(4, 5, 9), t("4"), TO_TAB_1, t(HOSTILE)])]
    return {
        "version": 1,
        "source": {"filename": "walk.c", "compdir": "/src"},
        "functions": {"main": {"name": "main", "columns": [
            {"name": "tab", "type": "int [3]"}, {"name": "wsk", "type": "int"},
            {"name": "p", "type": "int *"},
            {"name": "s", "type": "char [16]"}]}},
        "globals": [],
        "calls": [{"function": "main", "step": None, "args": [], "entry": [],
                   "return": [], "result": t("4"), "returned": True,
                   "rows": [{"step": step, "line": line, "frame": "main",
                             "values": values, "globals": [], "callers": []}
                            for step, line, values in rows]}],
        "accesses": [access("1", 0, "write", 4, 3),
                     access("1", 1, "write", 5, 3),
                     access("1", 2, "write", 6, 3),
                     access("6", 2, "write", 9, 8),
                     access("8", 0, "read", 4, 10)],
        "unwatched": [],
        "output": [{"step": "4", "stream": "stdout", "data": "<b>hi</b>\n"},
                   {"step": "6", "stream": "stderr", "data": "& more\n"}],
        "end": {"how": "exit", "status": 4, "main": t("4")},
    }


BUMP_SOURCE = """int calls;
int bump(int *q)
{
    return ++*q;
}
int main(void)
{
    int tab[2] = {1, 2};
    int r = bump(&tab[1]);
    return r;
}""".split("\n")


def bump():
    """main calls bump(&tab[1]), which adds one to it; one global."""
    q = {"pointer": "&tab[1]", "to": "main/tab[1]"}

    def caller(tab):
        return [[0, "main", 9, [ints(*tab), GONE]]]
    return {
        "version": 1,
        "source": {"filename": "bump.c", "compdir": "/src"},
        "functions": {
            "main": {"name": "main", "columns": [
                {"name": "tab", "type": "int [2]"},
                {"name": "r", "type": "int"}]},
            "bump": {"name": "bump", "columns": [
                {"name": "q", "type": "int *"}]}},
        "globals": [{"name": "calls", "type": "int"}],
        "calls": [
            {"function": "main", "step": None, "args": [], "entry": [],
             "return": [], "result": t("3"), "returned": True, "rows": [
                 {"step": "1", "line": 8, "frame": "main",
                  "values": [ints(1, 2), GONE], "globals": [t("0")],
                  "callers": []},
                 {"step": "2", "line": 9, "frame": "main",
                  "values": [ints(1, 3), t("3")], "globals": [t("0")],
                  "callers": []}]},
            {"function": "bump", "step": "2", "args": [["q", q]],
             "entry": [["*q", t("2")]], "return": [["*q", t("3")]],
             "result": t("3"), "returned": True, "rows": [
                 {"step": "2.1", "line": 4, "frame": "bump", "values": [q],
                  "globals": [t("0")], "callers": caller((1, 3))},
                 {"step": "2.2", "line": 5, "frame": "bump", "values": [q],
                  "globals": [t("0")], "callers": caller((1, 3))}]}],
        "accesses": [],
        "unwatched": [],
        "output": [],
        "end": {"how": "exit", "status": 3, "main": t("3")},
    }


LIST_SOURCE = """#include <stdlib.h>
struct node {
    int value;
    struct node *next;
};
int *a;
struct node *make(int value)
{
    struct node *n = malloc(sizeof *n);
    n->value = value;
    n->next = NULL;
    return n;
}
int main(void)
{
    struct node *head = make(1);
    head->next = make(2);
    struct node **link = &head->next;
    a = calloc(3, sizeof *a);
    int x = a[3];
    free(head);
    head = NULL;
    link = NULL;
    return x;
}""".split("\n")

NULL = {"pointer": "null"}
UNSET = {"indeterminate": True}


def node(value, following):
    return {"fields": [["value", value], ["next", following]]}


def to(name, cell, dangling=False):
    shown = {"pointer": name, "to": "[heap]/" + cell}
    if dangling:
        shown["dangling"] = True
    return shown


def linked_list():
    """main makes a list of two nodes with make(), points link at the first
    node's next, callocs an int [3] into the global a, reads a[3], one past
    its end, frees the first node and leaves the second lost.  The blocks:
    0 heap9#1 and 1 heap9#2, made at line 9 in make's step 1.1 and 2.1, and
    2 heap19#1 at line 19.  main's columns are [head, link, x]."""
    first = to("&heap9#1", "heap9#1")
    second = to("&heap9#2", "heap9#2")
    link = to("&heap9#1.next", "heap9#1.next")
    array = to("&heap19#1[0]", "heap19#1[0]")
    one = node(t("1"), NULL)
    two = node(t("2"), NULL)
    linked = node(t("1"), second)
    zeros = ints(0, 0, 0)

    # main's rows: step, line, [head, link, x], the global a, the heap.
    main_rows = [
        ("1", 16, [first, GONE, GONE], NULL, [[0, one]]),
        ("2", 17, [first, GONE, GONE], NULL, [[0, linked], [1, two]]),
        ("3", 18, [first, link, GONE], NULL, [[0, linked], [1, two]]),
        ("4", 19, [first, link, GONE], array,
         [[0, linked], [1, two], [2, zeros]]),
        ("5", 20, [first, link, t("0")], array,
         [[0, linked], [1, two], [2, zeros]]),
        ("6", 21, [to("&heap9#1", "heap9#1", True),
                   to("&heap9#1.next", "heap9#1.next", True), t("0")],
         array, [[0, linked, True], [1, two], [2, zeros]]),
        ("7", 22, [NULL, to("&heap9#1.next", "heap9#1.next", True), t("0")],
         array, [[1, two], [2, zeros]]),
        ("8", 23, [NULL, NULL, t("0")], array, [[1, two], [2, zeros]]),
        ("9", 24, [NULL, NULL, t("0")], array, [[1, two], [2, zeros]]),
        ("10", 25, [NULL, NULL, t("0")], array, [[1, two], [2, zeros]])]

    def make_rows(step, number, n, before, caller):
        # make(number)'s rows, before: the heap's other blocks.
        mine = 0 if step == "1" else 1
        made = to("&heap9#%d" % (mine + 1), "heap9#%d" % (mine + 1))
        values = [node(UNSET, UNSET), node(t(number), UNSET),
                  node(t(number), NULL), node(t(number), NULL),
                  node(t(number), NULL)]
        return [{"step": "%s.%d" % (step, k + 1), "line": 9 + k,
                 "frame": "make", "values": [t(number), made],
                 "globals": [NULL], "heap": before + [[mine, v]],
                 "callers": [[0, "main", n, caller]]}
                for k, v in enumerate(values)]

    def block(name, line, step, size, how, kind, freed=None, leak=None):
        return {"name": name, "line": line, "step": step, "size": size,
                "how": how, "type": kind, "freed": freed,
                "freed_line": 21 if freed else None,
                "freed_how": "free" if freed else None, "leak": leak}
    return {
        "version": 1,
        "source": {"filename": "list.c", "compdir": "/src"},
        "functions": {
            "main": {"name": "main", "columns": [
                {"name": "head", "type": "struct node *"},
                {"name": "link", "type": "struct node **"},
                {"name": "x", "type": "int"}]},
            "make": {"name": "make", "columns": [
                {"name": "value", "type": "int"},
                {"name": "n", "type": "struct node *"}]}},
        "globals": [{"name": "a", "type": "int *"}],
        "calls": [
            {"function": "main", "step": None, "args": [], "entry": [],
             "return": [], "result": t("0"), "returned": True,
             "rows": [{"step": step, "line": line, "frame": "main",
                       "values": values, "globals": [a], "heap": heap,
                       "callers": []}
                      for step, line, values, a, heap in main_rows]},
            {"function": "make", "step": "1", "args": [["value", t("1")]],
             "entry": [], "return": [], "result": first, "returned": True,
             "rows": make_rows("1", "1", 16, [], [GONE, GONE, GONE])},
            {"function": "make", "step": "2", "args": [["value", t("2")]],
             "entry": [], "return": [], "result": second, "returned": True,
             "rows": make_rows("2", "2", 17, [[0, one]],
                               [first, GONE, GONE])}],
        "accesses": [],
        "unwatched": [],
        "output": [],
        "blocks": [
            block("heap9#1", 9, "1.1", 16, "malloc", "struct node",
                  freed="6"),
            block("heap9#2", 9, "2.1", 16, "malloc", "struct node",
                  leak="definitely lost"),
            block("heap19#1", 19, "4", 12, "calloc", "int [3]",
                  leak="still reachable")],
        "blocks_more": 0,
        "errors": [
            {"step": "5", "line": 20, "kind": "InvalidRead",
             "what": "Invalid read of size 4", "size": 4, "block": 2,
             "relation": "after", "offset": 0, "freed": False,
             "address": None,
             "aux": ["Address 0x4a8b0ac is 0 bytes after a block of size "
                     "12 alloc'd"]}],
        "end": {"how": "exit", "status": 0, "main": t("0"), "errors": 1},
    }
