"""The page of a long run costs what its steps change, not their whole
pictures again."""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(HERE, "..", "..", "trace"))
sys.path.insert(0, HERE)
import runs  # noqa: E402
from test_page import NAME, build, parse  # noqa: E402


class Size(unittest.TestCase):
    def test_a_long_sort_costs_what_its_steps_change(self):
        # 200 rows over 24 ints, two of them swapped a row: each step's
        # whole picture is some kilobytes, what it changes a few cells.
        run = runs.walk()
        call = run["calls"][0]
        row = call["rows"][-1]
        tab = list(range(24, 0, -1))
        run["functions"]["main"]["columns"][0]["type"] = "int [24]"
        call["rows"] = []
        for k in range(200):
            j = k % 23
            tab[j], tab[j + 1] = tab[j + 1], tab[j]
            call["rows"].append(dict(row, step=str(k + 1), values=[
                runs.ints(*tab), runs.t(str(j)), runs.GONE, runs.GONE]))
        run["accesses"] = []
        html = build(run, runs.WALK_SOURCE, NAME)
        self.assertEqual(len(list(parse(html).root.all("section"))), 200)
        self.assertLess(len(html), 200 * 1000)


if __name__ == "__main__":
    unittest.main()
