"""memcheck's findings read from its XML: each kind of error, the program's
own line in a stack, the block an address lies near, the log read again
as it grows, and the leak verdicts given to the blocks never freed."""
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "trace"))
import memcheck  # noqa: E402

PRELOAD = "/usr/libexec/valgrind/vgpreload_memcheck-amd64-linux.so"


def frame(fn, file=None, line=None, obj="/src/list"):
    """A <frame> as memcheck writes it; no file nor line for code without
    debug information."""
    where = "" if file is None else \
        "<dir>/src</dir><file>%s</file><line>%d</line>" % (file, line)
    return ("<frame><ip>0x109%03X</ip><obj>%s</obj><fn>%s</fn>%s</frame>"
            % (line or 0, obj, fn, where))


def stack(*frames):
    return "<stack>" + "".join(frames) + "</stack>"


MALLOC = frame("malloc", "vg_replace_malloc.c", 446, PRELOAD)
CALLOC = frame("calloc", "vg_replace_malloc.c", 1595, PRELOAD)
FREE = frame("free", "vg_replace_malloc.c", 985, PRELOAD)
BELOW = frame("(below main)", obj="/usr/lib/x86_64-linux-gnu/libc.so.6")

INVALID_READ = """<error>
  <unique>0x0</unique>
  <tid>1</tid>
  <kind>InvalidRead</kind>
  <what>Invalid read of size 4</what>
  %s
  <auxwhat>Address 0x4a8b0ac is 0 bytes after a block of size 12 alloc'd</auxwhat>
  %s
</error>""" % (stack(frame("main", "list.c", 20)),
               stack(CALLOC, frame("main", "list.c", 19)))

INVALID_FREE = """<error>
  <unique>0x1</unique>
  <tid>1</tid>
  <kind>InvalidFree</kind>
  <what>Invalid free() / delete / delete[] / realloc()</what>
  %s
  <auxwhat>Address 0x4a8b040 is 0 bytes inside a block of size 16 free'd</auxwhat>
  %s
  <auxwhat>Block was alloc'd at</auxwhat>
  %s
</error>""" % (stack(FREE, frame("main", "list.c", 22)),
               stack(FREE, frame("main", "list.c", 21)),
               stack(MALLOC, frame("make", "list.c", 9),
                     frame("main", "list.c", 16)))


def leak(kind, size, blocks, words, *frames):
    """A loss record, its blocks allocated by malloc called from frames."""
    return """<error>
  <unique>0x5</unique>
  <tid>1</tid>
  <kind>%s</kind>
  <xwhat>
    <text>%d bytes in %d blocks are %s in loss record 1 of 3</text>
    <leakedbytes>%d</leakedbytes>
    <leakedblocks>%d</leakedblocks>
  </xwhat>
  %s
</error>""" % (kind, size, blocks, words, size, blocks, stack(MALLOC, *frames))


MAKE = (frame("make", "list.c", 9), frame("main", "list.c", 16))
DEFINITELY = leak("Leak_DefinitelyLost", 48, 3, "definitely lost", *MAKE)

UNINIT_CONDITION = """<error>
  <unique>0x2</unique>
  <tid>1</tid>
  <kind>UninitCondition</kind>
  <what>Conditional jump or move depends on uninitialised value(s)</what>
  %s
</error>""" % stack(frame("main", "list.c", 7), BELOW)

HEAD = """<?xml version="1.0"?>

<valgrindoutput>

<protocolversion>4</protocolversion>
<protocoltool>memcheck</protocoltool>

<preamble>
  <line>Memcheck, a memory error detector</line>
</preamble>

<pid>4242</pid>
<ppid>4241</ppid>
<tool>memcheck</tool>

<status>
  <state>RUNNING</state>
  <time>00:00:00:00.712 </time>
</status>

"""

TAIL = """
<status>
  <state>FINISHED</state>
  <time>00:00:00:01.320 </time>
</status>

<errorcounts>
  <pair>
    <count>1</count>
    <unique>0x0</unique>
  </pair>
</errorcounts>

<suppcounts>
</suppcounts>

</valgrindoutput>
"""


class ParseError(unittest.TestCase):
    def test_kinds(self):
        cases = [
            ("a read past a block", INVALID_READ,
             {"kind": "InvalidRead", "what": "Invalid read of size 4",
              "stack": [("main", "list.c", 20)],
              "aux": [("Address 0x4a8b0ac is 0 bytes after a block of size "
                       "12 alloc'd", [("calloc", "vg_replace_malloc.c", 1595),
                                      ("main", "list.c", 19)])]}),
            ("a second free", INVALID_FREE,
             {"kind": "InvalidFree",
              "what": "Invalid free() / delete / delete[] / realloc()",
              "stack": [("free", "vg_replace_malloc.c", 985),
                        ("main", "list.c", 22)],
              "aux": [("Address 0x4a8b040 is 0 bytes inside a block of size "
                       "16 free'd", [("free", "vg_replace_malloc.c", 985),
                                     ("main", "list.c", 21)]),
                      ("Block was alloc'd at",
                       [("malloc", "vg_replace_malloc.c", 446),
                        ("make", "list.c", 9), ("main", "list.c", 16)])]}),
            ("a leak", DEFINITELY,
             {"kind": "Leak_DefinitelyLost",
              "what": "48 bytes in 3 blocks are definitely lost in loss "
                      "record 1 of 3",
              "stack": [("malloc", "vg_replace_malloc.c", 446),
                        ("make", "list.c", 9), ("main", "list.c", 16)],
              "aux": [], "bytes": 48, "blocks": 3}),
            ("a branch on an indeterminate value", UNINIT_CONDITION,
             {"kind": "UninitCondition",
              "what": "Conditional jump or move depends on uninitialised "
                      "value(s)",
              "stack": [("main", "list.c", 7), ("(below main)", None, None)],
              "aux": []})]
        for name, text, want in cases:
            with self.subTest(name):
                self.assertEqual(memcheck.parse_error(text), want)


class Stacks(unittest.TestCase):
    def test_own_line(self):
        malloc = ("malloc", "vg_replace_malloc.c", 446)
        cases = [
            ("past the allocator's frame", [malloc, ("main", "list.c", 19)],
             "list.c", 19),
            ("named with its directory", [malloc, ("main", "list.c", 19)],
             "/src/list.c", 19),
            ("a frame's file with its directory",
             [("main", "/src/list.c", 19)], "list.c", 19),
            ("the innermost of the program's frames",
             [malloc, ("make", "list.c", 9), ("main", "list.c", 16)],
             "list.c", 9),
            ("not a file whose name ends alike",
             [("shift", "mylist.c", 4), ("main", "list.c", 16)],
             "list.c", 16),
            ("frames without a file",
             [(None, None, None), ("main", "list.c", 3),
              ("(below main)", None, None)], "list.c", 3),
            ("none of the program's", [malloc, ("(below main)", None, None)],
             "list.c", None)]
        for name, frames, filename, want in cases:
            with self.subTest(name):
                self.assertEqual(memcheck.own_line(frames, filename), want)

    def test_block_start(self):
        def near(text):
            return {"kind": "InvalidRead", "what": "Invalid read of size 4",
                    "stack": [], "aux": [(text, [])]}
        cases = [
            ("just after", "Address 0x4a8b0ac is 0 bytes after a block of "
             "size 12 alloc'd", (0x4a8b0a0, "after", 0, 12, False)),
            ("8 bytes after", "Address 0x4a8b0b4 is 8 bytes after a block of "
             "size 12 alloc'd", (0x4a8b0a0, "after", 8, 12, False)),
            ("before", "Address 0x4a8b09f is 1 bytes before a block of size "
             "12 alloc'd", (0x4a8b0a0, "before", 1, 12, False)),
            ("inside a freed block", "Address 0x4a8b048 is 8 bytes inside a "
             "block of size 16 free'd", (0x4a8b040, "inside", 8, 16, True)),
            ("at a freed block's start", "Address 0x4a8b040 is 0 bytes "
             "inside a block of size 16 free'd",
             (0x4a8b040, "inside", 0, 16, True)),
            ("in no block", "Address 0x0 is not stack'd, malloc'd or "
             "(recently) free'd", None)]
        for name, text, want in cases:
            with self.subTest(name):
                self.assertEqual(memcheck.block_start(near(text)), want)
        self.assertIsNone(memcheck.block_start(
            memcheck.parse_error(UNINIT_CONDITION)))
        # Its block named by the first aux, not by "Block was alloc'd at".
        self.assertEqual(memcheck.block_start(
            memcheck.parse_error(INVALID_FREE)),
            (0x4a8b040, "inside", 0, 16, True))

    def test_stray_address(self):
        def at(*texts):
            return {"kind": "InvalidWrite", "what": "Invalid write of size 4",
                    "stack": [], "aux": [(t, []) for t in texts]}
        stray = "Address %s is not stack'd, malloc'd or (recently) free'd"
        cases = [("null", at(stray % "0x0"), 0),
                 ("a field of null", at(stray % "0x8"), 8),
                 ("far off", at(stray % "0x1ffefff000"), 0x1ffefff000),
                 ("near a block", at("Address 0x4a8b0ac is 0 bytes after a "
                                     "block of size 12 alloc'd"), None),
                 ("no aux", at(), None)]
        for name, error, want in cases:
            with self.subTest(name):
                self.assertEqual(memcheck.stray_address(error), want)

    def test_access_size(self):
        cases = [("Invalid read of size 4", 4),
                 ("Invalid write of size 8", 8),
                 ("Invalid read of size 1", 1),
                 ("Invalid write of size 16", 16),
                 ("Invalid free() / delete / delete[] / realloc()", None),
                 ("Conditional jump or move depends on uninitialised "
                  "value(s)", None)]
        for what, want in cases:
            with self.subTest(what):
                self.assertEqual(memcheck.access_size(
                    {"kind": "", "what": what, "stack": [], "aux": []}),
                    want)


class GrowingLog(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.directory.name, "memcheck.xml")

    def tearDown(self):
        self.directory.cleanup()

    def write(self, text):
        with open(self.path, "a") as f:
            f.write(text)

    def test_new_errors(self):
        log = memcheck.Log(self.path)
        self.assertEqual(log.new_errors(), [])  # not written yet
        self.write(HEAD)
        self.assertEqual(log.new_errors(), [])
        # One error, and half of the next as memcheck writes it.
        half = len(INVALID_FREE) // 2
        self.write(INVALID_READ + "\n" + INVALID_FREE[:half])
        self.assertEqual([e["kind"] for e in log.new_errors()],
                         ["InvalidRead"])
        self.assertEqual(log.new_errors(), [])
        self.write(INVALID_FREE[half:] + "\n" + UNINIT_CONDITION + "\n")
        found = log.new_errors()
        self.assertEqual([e["kind"] for e in found],
                         ["InvalidFree", "UninitCondition"])
        self.assertEqual(found[0], memcheck.parse_error(INVALID_FREE))
        self.write(DEFINITELY + TAIL)
        self.assertEqual([e["kind"] for e in log.new_errors()],
                         ["Leak_DefinitelyLost"])
        self.assertEqual(log.new_errors(), [])
        # Read whole by another Log: every error, once.
        self.assertEqual([e["kind"] for e in
                          memcheck.Log(self.path).new_errors()],
                         ["InvalidRead", "InvalidFree", "UninitCondition",
                          "Leak_DefinitelyLost"])


class Leaks(unittest.TestCase):
    def test_leak_records(self):
        errors = [memcheck.parse_error(text) for text in [
            INVALID_READ,
            leak("Leak_DefinitelyLost", 16, 1, "definitely lost", *MAKE),
            UNINIT_CONDITION,
            leak("Leak_IndirectlyLost", 48, 3, "indirectly lost", *MAKE),
            leak("Leak_PossiblyLost", 16, 1, "possibly lost",
                 frame("make", "list.c", 9), frame("main", "list.c", 17)),
            leak("Leak_StillReachable", 12, 1, "still reachable",
                 frame("main", "list.c", 19))]]
        for name in ("list.c", "/src/list.c"):
            with self.subTest(name):
                self.assertEqual(memcheck.leak_records(errors, name), [
                    ("definitely lost", 9, 1), ("indirectly lost", 9, 3),
                    ("possibly lost", 9, 1), ("still reachable", 19, 1)])

    def test_assign_leaks(self):
        # Three nodes made at line 9 and a block at line 19 that a global
        # still points at; the list lost from its head, which no other
        # block points at.  The records in memcheck's order, by size.
        records = [("indirectly lost", 9, 2), ("still reachable", 19, 1),
                   ("definitely lost", 9, 1)]
        unfreed = [(0, 9), (1, 9), (2, 9), (3, 19)]
        cases = [("pushed at the front: 2 -> 1 -> 0", {0, 1},
                  {2: "definitely lost", 1: "indirectly lost",
                   0: "indirectly lost", 3: "still reachable"}),
                 ("appended: 0 -> 1 -> 2", {1, 2},
                  {0: "definitely lost", 1: "indirectly lost",
                   2: "indirectly lost", 3: "still reachable"})]
        for name, pointed_at, want in cases:
            with self.subTest(name):
                self.assertEqual(memcheck.assign_leaks(records, unfreed,
                                                       pointed_at), want)


def node(value, following=None):
    shown = {"pointer": "null"} if following is None else \
        {"pointer": "&" + following, "to": "[heap]/" + following}
    return {"fields": [["value", {"text": value}], ["next", shown]]}


def pushed():
    """main makes four nodes at line 7, one a step, links the first three
    into a list, heap7#3 -> heap7#2 -> heap7#1, points the fourth at its
    head, frees the fourth and loses the list."""
    def row(step, line, heap):
        return {"step": step, "line": line, "frame": "main", "values": [],
                "globals": [], "heap": heap, "callers": []}

    def block(k, freed=None):
        return {"name": "heap7#%d" % k, "line": 7, "step": str(k),
                "size": 16, "how": "malloc", "type": "struct node",
                "freed": freed, "freed_line": 11 if freed else None,
                "freed_how": "free" if freed else None}
    made = [[0, node("0")], [1, node("1")], [2, node("2")]]
    linked = [[0, node("0")], [1, node("1", "heap7#1")],
              [2, node("2", "heap7#2")]]
    fourth = node("3", "heap7#3")
    return {"version": 1,
            "source": {"filename": "push.c", "compdir": "/src"},
            "functions": {"main": {"name": "main", "columns": []}},
            "globals": [],
            "calls": [{"function": "main", "step": None, "args": [],
                       "entry": [], "return": [], "result": None,
                       "returned": True, "rows": [
                           row("1", 7, made[:1]), row("2", 7, made[:2]),
                           row("3", 7, made),
                           row("4", 7, made + [[3, fourth]]),
                           row("5", 9, linked + [[3, fourth]]),
                           row("6", 11, linked + [[3, fourth, True]]),
                           row("7", 12, linked)]}],
            "accesses": [], "unwatched": [], "output": [],
            "blocks": [block(1), block(2), block(3), block(4, "6")],
            "end": {"how": "exit", "status": 0, "main": None}}


class NoteLeaks(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.directory.name, "memcheck.xml")
        with open(self.path, "w") as f:
            f.write(HEAD + UNINIT_CONDITION.replace("list.c", "push.c") +
                    leak("Leak_IndirectlyLost", 32, 2, "indirectly lost",
                         frame("main", "push.c", 7)) +
                    leak("Leak_DefinitelyLost", 16, 1, "definitely lost",
                         frame("main", "push.c", 7)) + TAIL)

    def tearDown(self):
        self.directory.cleanup()

    def test_note_leaks(self):
        run = pushed()
        memcheck.note_leaks(run, self.path)
        self.assertEqual([b.get("leak") for b in run["blocks"]],
                         ["indirectly lost", "indirectly lost",
                          "definitely lost", None])

    def test_past_the_cap_the_records_alone(self):
        for blocks in (True, False):
            with self.subTest(blocks=blocks):
                run = pushed()
                run["end"] = {"how": "exit", "status": 0, "capped": 4}
                if not blocks:  # every block allocated past the cap
                    run["blocks"] = []
                memcheck.note_leaks(run, self.path)
                self.assertEqual([b.get("leak") for b in run["blocks"]],
                                 [None] * len(run["blocks"]))
                self.assertEqual(run["end"]["leaks"],
                                 [["indirectly lost", 7, 2],
                                  ["definitely lost", 7, 1]])

    def test_not_for_a_run_cut_short(self):
        for end in ({"how": "cap", "rows": 4}, {"how": "timeout",
                                                 "seconds": 10},
                    {"how": "timeout", "seconds": 10, "capped": 4}):
            with self.subTest(end["how"]):
                run = pushed()
                run["end"] = end
                memcheck.note_leaks(run, self.path)
                self.assertEqual([b.get("leak") for b in run["blocks"]],
                                 [None] * 4)
                self.assertNotIn("leaks", run["end"])


if __name__ == "__main__":
    unittest.main()
