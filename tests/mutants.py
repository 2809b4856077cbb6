#!/usr/bin/env python3
"""usage: tests/mutants.py [--check] [TABLE]

Builds each broken copy listed in TABLE (tests/mutants.txt by default) in a
scratch copy of the tree, at a path with a space in it, runs its preset's
tests there, and prints which test killed it.  A row that names its tests
runs them first, and the preset's whole suite only when they do not kill
it; a HINT line then names the test that did, for the table to be fixed.
Mutants run side by side, one more at once than there are CPUs to run on,
or as many as MUTANTS_JOBS says, each worker with scratch copies of its own, taking them
in table order; MUTANTS_BASELINE=done skips the check that each preset's
unbroken build passes its whole suite, for a caller that has just run it;
MUTANTS_ORDER=reversed takes the table from its last line
up, so that no kill can depend on what the mutants before it left behind.
--check only reads the table against the tree, builds and runs nothing,
and prints what is wrong with it.  Exits 1 when a mutant survives or the
table is wrong: an edit whose text is
not found exactly once, a mutant that does not build, or TESTS that name no
test, is an error of the table, never a kill.
"""
import collections
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
CPUS = len(os.sched_getaffinity(0))
ORDERS = ("table", "reversed")
BASELINE = os.environ.get("MUTANTS_BASELINE", "")


class Unmatched(Exception):
    """FIND is not in the file exactly once."""


def indentation(line):
    return line[:len(line) - len(line.lstrip())]


def line_spans(text):
    """(start, line) of each line of text, without its line break."""
    spans = []
    start = 0
    for line in text.split("\n"):
        spans.append((start, line))
        start += len(line) + 1
    return spans


# Where a FIND matched with its indentation ignored: text[start:end], the
# first matched line's indentation, how far FIND's last line sits from the
# file's, and whether whole lines matched.
Match = collections.namedtuple("Match", "start end base shift whole")


def loose_matches(text, find):
    """Where FIND's lines match whole lines of text with leading whitespace
    ignored, or a one-line FIND matches inside a line."""
    body, eol = (find[:-1], 1) if find.endswith("\n") else (find, 0)
    want = body.split("\n")
    spans = line_spans(text)
    found = []
    for i in range(len(spans) - len(want) + 1):
        found += matches_at(spans[i:i + len(want)], want)
    # A FIND that ends in a line break takes the break with it.
    return [m._replace(end=m.end + eol) for m in found
            if not eol or text[m.end:m.end + 1] == "\n"]


def matches_at(spans, want):
    """The matches of FIND's lines, want, on the lines of spans."""
    (start, first), (last_start, last) = spans[0], spans[-1]
    base = indentation(first)
    shift = len(indentation(last)) - len(indentation(want[-1]))
    if [line.lstrip() for _, line in spans] == [w.lstrip() for w in want]:
        return [Match(start, last_start + len(last), base, shift, True)]
    if len(want) > 1:
        return []
    bare = want[0].lstrip()
    return [Match(start + at, start + at + len(bare), base, shift, False)
            for at in places(first, bare)]


def places(line, text):
    """Where text starts in line, overlaps too, as str.count does not."""
    return [at for at in range(len(line)) if line.startswith(text, at)]


def reindent(replace, base, shift, whole):
    """REPLACE with its first line at base, or in place inside a line, and
    its later lines moved by shift."""
    first, *rest = replace.split("\n")
    out = [(base if whole and first.strip() else "") + first.lstrip()]
    for line in rest:
        width = max(0, len(indentation(line)) + shift)
        out.append(" " * width + line.lstrip() if line.strip() else "")
    return "\n".join(out)


def mutate(text, find, replace):
    """text with FIND's one place replaced by REPLACE; FIND's indentation
    need not be the file's."""
    count = text.count(find)
    if count == 1:
        return text.replace(find, replace)
    matches = loose_matches(text, find)
    if len(matches) != 1:
        raise Unmatched("%r occurs %d times" % (find, count or len(matches)))
    m = matches[0]
    return (text[:m.start] + reindent(replace, m.base, m.shift, m.whole)
            + text[m.end:])


class Mutant:
    def __init__(self, number, fields):
        self.number = number
        self.preset, self.file, find, replace, self.what = fields[:5]
        self.find, self.replace = (s.replace("\\n", "\n")
                                   for s in (find, replace))
        self.tests = fields[5] if len(fields) == 6 else None


def read_table(path, tree):
    mutants = []
    errors = []
    for number, line in enumerate(path.read_text().splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split(" | ")
        if len(fields) not in (5, 6):
            errors.append("%s:%d: want 5 or 6 fields, have %d"
                          % (path, number, len(fields)))
            continue
        # FIND's and REPLACE's indentation counts; the rest is padding.
        fields = [f.rstrip() if i in (2, 3) else f.strip()
                  for i, f in enumerate(fields)]
        mutant = Mutant(number, fields)
        if mutant.tests == "":
            errors.append("%s:%d: TESTS is empty" % (path, number))
            continue
        try:
            text = mutate((tree / mutant.file).read_text(), mutant.find,
                          mutant.replace)
        except Unmatched as e:
            errors.append("%s:%d: %s in %s, not once"
                          % (path, number, e, mutant.file))
            continue
        problem = python_error(mutant.file, text)
        if problem:
            errors.append("%s:%d: the mutant does not build: %s (%s)"
                          % (path, number, mutant.what, problem))
            continue
        mutants.append(mutant)
    return mutants, errors


def python_error(file, text):
    """Why text, FILE mutated, does not compile, when FILE is Python: no
    build step would tell, and every test that imports it would fail."""
    first = text.split("\n", 1)[0]
    script = first.startswith("#!") and "python" in first
    if not (file.endswith(".py") or script):
        return None
    try:
        compile(text, file, "exec")
    except (SyntaxError, ValueError) as e:
        return str(e)
    return None


# A test's first failure is enough to kill a mutant: the tests that can
# stop there do.
TEST_ENV = dict(os.environ, TESTS_FAIL_FAST="1")


def run(cmd, cwd):
    return subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, env=TEST_ENV)


def failed_tests(output):
    lines = output.splitlines()
    if "The following tests FAILED:" not in lines:
        return ""
    names = lines[lines.index("The following tests FAILED:") + 1:]
    names = [l.split(" - ")[1].split(" (")[0] for l in names if " - " in l]
    return ", ".join(names)


class Fatal(Exception):
    """The unbroken tree cannot be judged: no mutant can be."""


class Stopped(Exception):
    """Another worker met a Fatal."""


class Scratch:
    """A copy of the tree with one preset built, its lint tests left out
    and GoogleTest's header precompiled."""

    def __init__(self, source, tree, preset, jobs):
        self.preset = preset
        self.tree = tree
        self.jobs = jobs
        shutil.copytree(source, self.tree)
        if not self.build(fresh=True):
            raise Fatal("the %s preset does not build" % preset)

    def build(self, fresh=False):
        """Builds incrementally, or from an empty build directory."""
        if fresh:
            shutil.rmtree(self.tree / "build", ignore_errors=True)
            if run(["cmake", "--preset", self.preset,
                    "-D", "STORESTEP_TABLEWALK_LINT=OFF",
                    "-D", "STORESTEP_TABLEWALK_PCH=ON"],
                   self.tree).returncode != 0:
                return False
        return run(["cmake", "--build", "--preset", self.preset],
                   self.tree).returncode == 0

    def test(self, tests=None, jobs=None):
        """Names the tests that failed, or "" when all passed; only the
        tests that the ctest regular expression TESTS names, if given."""
        # What an earlier run left, its install or ctest's record of how
        # long each test took, which reorders the next run.
        shutil.rmtree(self.tree / "build" / self.preset / "Testing",
                      ignore_errors=True)
        cmd = ["ctest", "--preset", self.preset, "-j",
               str(jobs or self.jobs), "--stop-on-failure", "--timeout", "120"]
        result = run(cmd + (["-R", tests] if tests else []), self.tree)
        self.output = result.stdout
        if result.returncode == 0:
            return ""
        # Only a test's failure is a hint's kill: a pattern that names no
        # test fails ctest too.
        return failed_tests(result.stdout) or ("" if tests else "ctest failed")


class Checks:
    """That each preset's unbroken build passes its whole suite, checked
    once, by the first worker to build it, while the others wait."""

    def __init__(self):
        self.lock = threading.Lock()
        self.done = {}
        self.passed = set()

    def check(self, scratch):
        if BASELINE == "done":
            return  # the caller ran every preset's whole suite on this tree
        with self.lock:
            mine = scratch.preset not in self.done
            if mine:
                self.done[scratch.preset] = threading.Event()
            done = self.done[scratch.preset]
        if not mine:
            done.wait()
            if scratch.preset not in self.passed:
                raise Stopped()
            return
        try:
            # Every CPU: the other workers that need this preset wait for it.
            killer = scratch.test(jobs=CPUS)
            if killer:
                raise Fatal("the unbroken %s build fails %s:\n%s"
                            % (scratch.preset, killer, scratch.output))
            self.passed.add(scratch.preset)
        finally:
            done.set()


class Run:
    """What the workers share: the mutants left, the tally and the output."""

    def __init__(self, table, mutants, source, top, workers):
        self.table = table
        self.todo = queue.SimpleQueue()
        for mutant in mutants:
            self.todo.put(mutant)
        self.source = source
        self.top = top
        self.jobs = max(1, CPUS // workers)
        self.checks = Checks()
        self.lock = threading.Lock()
        self.stop = threading.Event()
        self.failure = None
        self.errors = []
        self.killed = 0
        self.survivors = 0
        self.total = len(mutants)
        # Seconds and mutants by file, so that a slow group shows.
        self.cost = collections.defaultdict(lambda: [0.0, 0])

    def work(self, worker):
        scratches = {}
        try:
            while not self.stop.is_set():
                try:
                    mutant = self.todo.get_nowait()
                except queue.Empty:
                    return
                if mutant.preset not in scratches:
                    tree = self.top / ("worker %d" % worker) / mutant.preset
                    scratch = Scratch(self.source, tree, mutant.preset,
                                      self.jobs)
                    self.checks.check(scratch)
                    scratches[mutant.preset] = scratch
                self.judge(scratches[mutant.preset], mutant)
        except Stopped:
            pass
        except BaseException as e:
            with self.lock:
                self.failure = self.failure or e
            self.stop.set()

    def judge(self, scratch, mutant):
        began = time.monotonic()
        path = scratch.tree / mutant.file
        # A toolchain file is read only when a build directory is new.
        fresh = mutant.file.startswith("cmake/")
        original = path.read_text()
        try:
            path.write_text(mutate(original, mutant.find, mutant.replace))
            if not scratch.build(fresh):
                self.report(error="%s:%d: the mutant does not build: %s"
                            % (self.table, mutant.number, mutant.what))
                return
            killer = scratch.test(mutant.tests) if mutant.tests else ""
            # ctest's own line, not a failed test's output that holds it.
            if (mutant.tests and not killer and "No tests were found!!!"
                    in scratch.output.splitlines()):
                self.report(error="%s:%d: TESTS names no test: %s"
                            % (self.table, mutant.number, mutant.tests))
                return
            missed = mutant.tests and not killer
            if not killer:
                killer = scratch.test()
        finally:
            path.write_text(original)
            if fresh:
                scratch.build(fresh)
        seconds = time.monotonic() - began
        with self.lock:
            self.cost[mutant.file][0] += seconds
            self.cost[mutant.file][1] += 1
        if not killer:
            self.report("SURVIVED %s: %s" % (mutant.file, mutant.what))
            return
        line = "killed   %s: %s (%s, %.1f s)" % (mutant.file, mutant.what,
                                                killer, seconds)
        if missed:
            line += ("\nHINT     %s:%d: not killed by its tests, killed by %s"
                     % (self.table, mutant.number, killer))
        self.report(line, killed=True)

    def report(self, line=None, error=None, killed=False):
        with self.lock:
            if error:
                self.errors.append(error)
                return
            if killed:
                self.killed += 1
            else:
                self.survivors += 1
            print("%d of %d %s" % (self.killed + self.survivors, self.total,
                                   line), flush=True)

    def run(self, workers):
        threads = [threading.Thread(target=self.work, args=(n,), daemon=True)
                   for n in range(1, workers + 1)]
        for thread in threads:
            thread.start()
        try:
            for thread in threads:
                thread.join()
        except KeyboardInterrupt:
            self.stop.set()
            raise
        if isinstance(self.failure, Fatal):
            sys.exit("mutants: %s" % self.failure)
        if self.failure:
            raise self.failure


def workers_wanted():
    # One more than the CPUs: a worker's tests wait on clocks, gdb and a
    # browser about as often as they compute (on two CPUs, three workers
    # took a sample of the table in 63 s where two took 71).
    jobs = os.environ.get("MUTANTS_JOBS", str(CPUS + 1))
    if not jobs.isdigit() or int(jobs) < 1:
        sys.exit("mutants: MUTANTS_JOBS is a number of workers, not %r"
                 % jobs)
    return int(jobs)


def main():
    args = sys.argv[1:]
    check = args[:1] == ["--check"]
    args = args[1:] if check else args
    table = Path(args[0]) if args else ROOT / "tests/mutants.txt"
    if check:
        mutants, errors = read_table(table, ROOT)
        for error in errors:
            print("ERROR    " + error)
        print("%d mutants, %d errors in the table" % (len(mutants),
                                                      len(errors)))
        return 1 if errors else 0
    order = os.environ.get("MUTANTS_ORDER", "table")
    if order not in ORDERS:
        sys.exit("mutants: MUTANTS_ORDER is one of %s, not %r"
                 % (", ".join(ORDERS), order))
    workers = workers_wanted()
    with tempfile.TemporaryDirectory() as scratch_top:
        top = Path(scratch_top) / "mutant scratch"
        # One copy for all: the tree may change while the mutants run.
        source = top / "source"
        shutil.copytree(ROOT, source,
                        ignore=shutil.ignore_patterns("build", ".git"))
        mutants, errors = read_table(table, source)
        if order == "reversed":
            mutants.reverse()
        workers = max(1, min(workers, len(mutants)))
        state = Run(table, mutants, source, top, workers)
        state.run(workers)
    for error in errors + state.errors:
        print("ERROR    " + error)
    print("seconds by file, as the workers spent them:")
    for file, (seconds, count) in sorted(state.cost.items(),
                                         key=lambda kv: -kv[1][0]):
        print("%8.1f s %4d  %s" % (seconds, count, file))
    print("%d of %d mutants killed"
          % (state.killed, state.killed + state.survivors))
    return 1 if state.survivors or errors or state.errors else 0


if __name__ == "__main__":
    sys.exit(main())
