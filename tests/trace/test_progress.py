"""The rows so far as the recorder writes them for the command: their
number a few times a second at most, and the model of them whenever it
changed and its last write's cost allows, each file whole at any time."""
import json
import os
import sys
import tempfile
import types
import unittest

sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "trace"))
from recorder import progress  # noqa: E402


def a_run(rows, accesses=0):
    return types.SimpleNamespace(
        rows=rows, watches=types.SimpleNamespace(accesses=[0] * accesses),
        output=[], heap=types.SimpleNamespace(blocks=[]), errors=[])


class Clock:
    """time.monotonic as the test sets it; a model's write takes cost."""

    def __init__(self):
        self.now, self.cost = 100.0, 0.0

    def __call__(self):
        return self.now


class Notes(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.rows = os.path.join(self.dir.name, "rows")
        self.model = os.path.join(self.dir.name, "so-far.json")
        self.clock = Clock()
        saved = progress.time.monotonic
        progress.time.monotonic = self.clock
        self.addCleanup(setattr, progress.time, "monotonic", saved)
        self.made = []

    def model_now(self):
        self.made.append(self.run.rows)
        self.clock.now += self.clock.cost
        return json.dumps({"rows": self.run.rows})

    def read(self, path):
        with open(path) as f:
            return f.read()

    def test_when_written(self):
        # (seconds since the last note, rows, accesses, cost of the write):
        # the models written, and the rows' number in its file.
        p = progress.Progress(self.rows, self.model, self.model_now)
        cases = [(0, 1, 0, 0.001, [1], "1\n"),
                 (0.01, 2, 0, 0.001, [1, 2], "1\n"),
                 # A write that spends the credit: none until the run
                 # has gone on 40 times as long.
                 (0.01, 3, 0, 0.3, [1, 2, 3], "1\n"),
                 (0.01, 4, 0, 0.001, [1, 2, 3], "4\n"),
                 (1, 5, 0, 0.001, [1, 2, 3], "5\n"),
                 (1.5, 6, 0, 0.001, [1, 2, 3, 6], "6\n"),
                 # Nothing new: not written again, however long after.
                 (10, 6, 0, 0.001, [1, 2, 3, 6], "6\n"),
                 # An access is new too.
                 (0.01, 6, 1, 0.001, [1, 2, 3, 6, 6], "6\n"),
                 (0.01, 7, 1, 0.001, [1, 2, 3, 6, 6, 7], "6\n")]
        for gap, rows, accesses, cost, made, count in cases:
            with self.subTest(gap=gap, rows=rows):
                self.clock.now += gap
                self.clock.cost = cost
                self.run = a_run(rows, accesses)
                p.note(self.run)
                self.assertEqual(self.made, made)
                self.assertEqual(json.loads(self.read(self.model)),
                                 {"rows": made[-1]})
                self.assertEqual(self.read(self.rows), count)

    def test_none_asked_for(self):
        p = progress.Progress(None, None, self.model_now)
        self.run = a_run(1)
        p.note(self.run)
        self.assertEqual((self.made, os.listdir(self.dir.name)), ([], []))

    def test_whole_at_any_time(self):
        # A write cut in the middle leaves the model written before whole.
        p = progress.Progress(None, self.model, self.model_now)
        self.run = a_run(1)
        p.note(self.run)
        written = self.read(self.model)
        real = open

        def cut(path, mode="r"):
            f = real(path, mode)
            if "w" in mode:
                whole = f.write

                def half(text):
                    whole(text[:len(text) // 2])
                    f.flush()
                    raise KeyboardInterrupt
                f.write = half
            return f
        progress.open = cut
        self.addCleanup(delattr, progress, "open")
        self.run = a_run(2)
        self.clock.now += 1
        with self.assertRaises(KeyboardInterrupt):
            p.note(self.run)
        self.assertEqual(self.read(self.model), written)
        self.assertEqual(json.loads(written), {"rows": 1})


class Text(unittest.TestCase):
    """The model's JSON, the text of each row that had ended kept for the
    writes after, those still running made anew each time."""

    def test_rows_kept(self):
        first = [{"step": "1", "v": 1}, {"step": "2", "v": 2}]
        second = [{"step": "2.1", "v": "x"}]
        sources = [[{"n": 1}, {"n": 2}], [{"n": 3}]]
        model = {"version": 1, "calls": [
            {"function": "main", "rows": first},
            {"function": "f", "rows": second}], "end": {"how": "timeout"}}
        cache = {}
        # Rows 2 and 2.1 still running.
        unfinished = {id(sources[0][1]), id(sources[1][0])}
        text = progress.model_text(model, sources, cache, unfinished)
        self.assertEqual(json.loads(text), model)
        self.assertEqual(set(cache), {id(sources[0][0])})
        # What the model rows now say: an ended row's is what it said
        # when it ended, so its kept text stands; a running row's is new.
        first[0]["v"], first[1]["v"], second[0]["v"] = 10, 20, "y"
        got = json.loads(progress.model_text(model, sources, cache,
                                             unfinished))
        self.assertEqual([r["v"] for c in got["calls"] for r in c["rows"]],
                         [1, 20, "y"])
        # No call, and a call with no rows.
        for calls, sources in [([], []), ([{"rows": []}], [[]])]:
            empty = {"calls": calls}
            self.assertEqual(json.loads(progress.model_text(
                empty, sources, {}, set())), empty)
        self.assertEqual(json.loads(progress.with_list({"calls": []},
                                                       "calls", [])),
                         {"calls": []})


if __name__ == "__main__":
    unittest.main()
