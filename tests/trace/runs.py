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
