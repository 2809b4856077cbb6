"""The model's helpers: values, cell ids, the two orders of steps, the
recorder's configuration and the version check on loading."""
import json
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "trace"))
import model  # noqa: E402


class Values(unittest.TestCase):
    def test_constructors(self):
        cases = [
            ("text", model.text("5"), {"text": "5"}),
            ("indeterminate", model.indeterminate(), {"indeterminate": True}),
            ("absent", model.absent(), {"text": "-", "absent": True}),
            ("pointer nowhere drawn", model.pointer("0x1234"),
             {"pointer": "0x1234"}),
            ("pointer into a cell", model.pointer("&tab[1]", "main/tab[1]"),
             {"pointer": "&tab[1]", "to": "main/tab[1]"}),
            ("array", model.array([model.text("1")]),
             {"elements": [{"text": "1"}]}),
            ("array, 3 left out", model.array([model.text("1")], 3),
             {"elements": [{"text": "1"}], "more": 3}),
            ("array, unknown left out", model.array([], True),
             {"elements": [], "more": True}),
            ("struct", model.struct([["x", model.text("1")]]),
             {"fields": [["x", {"text": "1"}]]}),
            ("map", model.pairs([[model.text("1"), model.text("2")]]),
             {"pairs": [[{"text": "1"}, {"text": "2"}]]}),
            ("map, more", model.pairs([], True), {"pairs": [], "more": True}),
        ]
        for name, got, want in cases:
            with self.subTest(name):
                self.assertEqual(got, want)

    def test_is_aggregate(self):
        cases = [(model.array([]), True),
                 (model.struct([]), True),
                 (model.text("1"), False),
                 (model.pointer("&x", "main/x"), False),
                 (model.indeterminate(), False)]
        for value, want in cases:
            with self.subTest(value=value):
                self.assertEqual(model.is_aggregate(value), want)


class Cells(unittest.TestCase):
    def test_cell_id(self):
        self.assertEqual(model.cell_id("main", "tab[2]"), "main/tab[2]")
        self.assertEqual(model.cell_id(model.GLOBALS, "total.x"),
                         "::/total.x")

    def test_cell_frame(self):
        cases = [("main/tab[2]", "main"),
                 ("fact#2/n", "fact#2"),
                 ("::/total.x", "::"),
                 # C++'s operator/ is a frame label with a "/" in it.
                 ("operator//a", "operator/"),
                 ("V::operator/=#2/v[0].x", "V::operator/=#2")]
        for cell, frame in cases:
            with self.subTest(cell):
                self.assertEqual(model.cell_frame(cell), frame)


def call(step, *rows):
    return {"step": step, "rows": [{"step": r} for r in rows]}


class Order(unittest.TestCase):
    # main's rows 4, 9 and 10; two calls made in step 4, the first calling
    # in its step 4.1; and a call in 4.1.3 past the depth that numbers
    # steps by their path, calling in its first row.
    RUN = {"calls": [call(None, "4", "9", "10"), call("4", "4.1", "4.2"),
                     call("4.1", "4.1.1", "4.1.3"), call("4.1.3", "c3.1",
                                                         "c3.2"),
                     call("c3.1", "c4.1"), call("4", "4.9", "4.10")]}

    def test_by_number(self):
        self.assertEqual([(i, row["step"]) for i, row
                          in model.rows_by_number(self.RUN)],
                         [(0, "4"), (1, "4.1"), (2, "4.1.1"), (2, "4.1.3"),
                          (3, "c3.1"), (4, "c4.1"), (3, "c3.2"), (1, "4.2"),
                          (5, "4.9"), (5, "4.10"), (0, "9"), (0, "10")])

    def test_as_finished(self):
        # A call's rows finish before the row of the line that made it.
        self.assertEqual([row["step"] for _, row
                          in model.rows_in_order(self.RUN)],
                         ["4.1.1", "c4.1", "c3.1", "c3.2", "4.1.3", "4.1",
                          "4.2", "4.9", "4.10", "4", "9", "10"])

    def test_rows_in_order(self):
        run = {"calls": [call(None, "1", "2", "3"),  # main
                         call("2", "2.1", "2.2"),
                         call("2.2", "2.2.1"),
                         call("3", "3.1")]}
        got = [(index, row["step"]) for index, row in model.rows_in_order(run)]
        self.assertEqual(got, [(0, "1"), (1, "2.1"), (2, "2.2.1"), (1, "2.2"),
                               (0, "2"), (3, "3.1"), (0, "3")])


class Configuration(unittest.TestCase):
    def test_round_trip(self):
        for config in [
                model.Config("vgdb --pid=12", "/tmp/a b/m.json", 500, 30,
                             True, 123456.25, True),
                model.Config("vgdb", "m.json", 1, 1, False, 7.5)]:
            with self.subTest(config=config):
                self.assertEqual(model.load_config(model.dump_config(config)),
                                 config)

    def test_debug_is_off_unless_asked(self):
        config = model.load_config(json.dumps(
            {"vgdb": "v", "out": "o", "steps": 3, "timeout": 4,
             "pictures": False, "deadline": 2.5}))
        self.assertIs(config.debug, False)


class Load(unittest.TestCase):
    def load(self, found):
        with tempfile.TemporaryDirectory() as top:
            path = os.path.join(top, "model.json")
            with open(path, "w") as f:
                json.dump(found, f)
            return model.load(path)

    def test_this_version(self):
        found = {"version": model.VERSION, "calls": []}
        self.assertEqual(self.load(found), found)

    def test_a_failed_recording_is_read(self):
        # The recorder's own failure, which the command reports.
        self.assertEqual(self.load({"error": "no main"}), {"error": "no main"})

    def test_another_version_is_refused(self):
        for found in [{"version": model.VERSION + 1, "calls": []},
                      {"version": 0},
                      {"version": str(model.VERSION)},
                      {"calls": []}]:
            with self.subTest(found=found):
                with self.assertRaises(model.Unreadable):
                    self.load(found)


if __name__ == "__main__":
    unittest.main()
