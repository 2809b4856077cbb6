#!/usr/bin/env python3
"""usage: tests/mutants.py [TABLE]

Builds each broken copy listed in TABLE (tests/mutants.txt by default) in a
scratch copy of the tree, at a path with a space in it, runs its preset's
tests there, and prints which test killed it.  MUTANTS_ORDER=reversed takes
the table from its last line up, so that no kill can depend on what the
mutants before it left behind.  Exits 1 when a mutant survives or the table
is wrong: an edit whose text is not found exactly once, or a mutant that
does not build, is an error of the table, never a kill.
"""
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
JOBS = str(len(os.sched_getaffinity(0)))
ORDERS = ("table", "reversed")


def read_table(path):
    mutants = []
    errors = []
    for number, line in enumerate(path.read_text().splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split(" | ")
        if len(fields) != 5:
            errors.append("%s:%d: want 5 fields, have %d"
                          % (path, number, len(fields)))
            continue
        preset, file, find, replace, what = (f.strip() for f in fields)
        find, replace = (s.replace("\\n", "\n") for s in (find, replace))
        count = (ROOT / file).read_text().count(find)
        if count != 1:
            errors.append("%s:%d: %r occurs %d times in %s, not once"
                          % (path, number, find, count, file))
            continue
        mutants.append((number, preset, file, find, replace, what))
    return mutants, errors


def run(cmd, cwd):
    return subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)


def failed_tests(output):
    lines = output.splitlines()
    if "The following tests FAILED:" not in lines:
        return "ctest failed"
    names = lines[lines.index("The following tests FAILED:") + 1:]
    names = [l.split(" - ")[1].split(" (")[0] for l in names if " - " in l]
    return ", ".join(names)


class Scratch:
    """A copy of the tree with one preset built, its lint tests left out."""

    def __init__(self, top, preset):
        self.preset = preset
        self.tree = Path(top) / preset
        shutil.copytree(ROOT, self.tree,
                        ignore=shutil.ignore_patterns("build", ".git"))
        if not self.build(fresh=True):
            sys.exit("mutants: the %s preset does not build" % preset)
        killer = self.test()
        if killer:
            sys.exit("mutants: the unbroken %s build fails %s:\n%s"
                     % (preset, killer, self.output))

    def build(self, fresh=False):
        """Builds incrementally, or from an empty build directory."""
        if fresh:
            shutil.rmtree(self.tree / "build", ignore_errors=True)
            if run(["cmake", "--preset", self.preset,
                    "-D", "STORESTEP_TABLEWALK_LINT=OFF"],
                   self.tree).returncode != 0:
                return False
        return run(["cmake", "--build", "--preset", self.preset],
                   self.tree).returncode == 0

    def test(self):
        """Names the tests that failed, or "" when all passed."""
        # What an earlier run left, its install or ctest's record of how
        # long each test took, which reorders the next run.
        shutil.rmtree(self.tree / "build" / self.preset / "Testing",
                      ignore_errors=True)
        result = run(["ctest", "--preset", self.preset, "-j", JOBS,
                      "--stop-on-failure", "--timeout", "120"], self.tree)
        self.output = result.stdout
        return failed_tests(result.stdout) if result.returncode else ""


def main():
    table = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "tests/mutants.txt"
    order = os.environ.get("MUTANTS_ORDER", "table")
    if order not in ORDERS:
        sys.exit("mutants: MUTANTS_ORDER is one of %s, not %r"
                 % (", ".join(ORDERS), order))
    mutants, errors = read_table(table)
    if order == "reversed":
        mutants.reverse()
    scratches = {}
    survivors = 0
    killed = 0
    with tempfile.TemporaryDirectory() as scratch_top:
        top = Path(scratch_top) / "mutant scratch"
        for number, preset, file, find, replace, what in mutants:
            if preset not in scratches:
                scratches[preset] = Scratch(top, preset)
            scratch = scratches[preset]
            path = scratch.tree / file
            # A toolchain file is read only when a build directory is new.
            fresh = file.startswith("cmake/")
            original = path.read_text()
            path.write_text(original.replace(find, replace))
            try:
                if not scratch.build(fresh):
                    errors.append("%s:%d: the mutant does not build: %s"
                                  % (table, number, what))
                    continue
                killer = scratch.test()
            finally:
                path.write_text(original)
                if fresh:
                    scratch.build(fresh)
            if killer:
                killed += 1
                print("killed   %s: %s (%s)" % (file, what, killer))
            else:
                survivors += 1
                print("SURVIVED %s: %s" % (file, what))
            sys.stdout.flush()
    for error in errors:
        print("ERROR    " + error)
    print("%d of %d mutants killed" % (killed, killed + survivors))
    return 1 if survivors or errors else 0


if __name__ == "__main__":
    sys.exit(main())
