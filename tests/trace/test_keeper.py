"""The traced program's parent: it writes its child's pid, ends as the
child ends, survives the signals the child sends it, and takes the child
with it when it is killed; and it opens valgrind's files where the
program cannot write them."""
import contextlib
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

KEEPER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                      "trace", "command", "keeper.py")


def keep(pidfile, script):
    return subprocess.Popen([sys.executable, "-B", KEEPER, pidfile,
                             "/bin/sh", "-c", script])


def dead(pid):
    """Whether pid has ended: gone, or a zombie not yet reaped."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except OSError:
        return True


class Keeper(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.pidfile = os.path.join(self.dir.name, "pid")

    def tearDown(self):
        self.dir.cleanup()

    def test_ends_as_its_child(self):
        cases = [
            ("an exit status", "exit 3", 3),
            ("signals to its parent, then an exit status",
             "for s in TERM HUP INT QUIT USR1 PIPE ALRM; do "
             "kill -$s $PPID; done; exit 4", 4),
            ("killed by a signal", "kill -TERM $$", -signal.SIGTERM),
        ]
        for name, script, want in cases:
            with self.subTest(name):
                keeper = keep(self.pidfile, script)
                self.assertEqual(keeper.wait(timeout=20), want)

    def test_pid_and_killed_with_its_child(self):
        keeper = keep(self.pidfile, "echo $$ >%s.new; mv %s.new %s.sh; "
                      "exec sleep 60 >/dev/null 2>&1" % ((self.pidfile,) * 3))
        try:
            began = time.monotonic()
            # Either may be written first.
            while not (os.path.exists(self.pidfile) and
                       os.path.exists(self.pidfile + ".sh")) and \
                    time.monotonic() - began < 20:
                time.sleep(0.01)
            self.assertTrue(
                os.path.exists(self.pidfile + ".sh"),
                "the child wrote nothing: the keeper %s, left %s" % (
                    keeper.poll(), os.listdir(self.dir.name)))
            with open(self.pidfile) as f:
                child = int(f.read())
            with open(self.pidfile + ".sh") as f:
                self.assertEqual(int(f.read()), child)
        finally:
            keeper.kill()
            keeper.wait()
        # Dead at once; reaped by whoever adopted it, which may take a while
        # on a loaded machine, so a zombie counts as gone.
        began = time.monotonic()
        while not dead(child) and time.monotonic() - began < 10:
            time.sleep(0.01)
        try:
            self.assertTrue(dead(child), "the child runs on")
        finally:  # what a broken keeper left
            with contextlib.suppress(ProcessLookupError):
                os.kill(child, signal.SIGKILL)


class OutOfReach(unittest.TestCase):
    """valgrind's log and XML at the top of the descriptor limit valgrind
    sets, the soft limit raised by its reserve of 12 where the hard one
    allows, the keeper's own limit as it was after."""

    def test_descriptors(self):
        code = ("import os, resource, sys; sys.path.insert(0, %r)\n"
                "import keeper\n"
                "resource.setrlimit(resource.RLIMIT_NOFILE, (%d, %d))\n"
                "fds = keeper.out_of_reach(sys.argv[1:])\n"
                "print(fds, resource.getrlimit(resource.RLIMIT_NOFILE))\n"
                "for fd in fds: print(os.readlink('/proc/self/fd/%%d' %% fd))")
        cases = [((64, 4096), "[75, 74] (64, 4096)"),
                 ((64, 70), "[69, 68] (64, 70)"),
                 ((64, 64), "[63, 62] (64, 64)")]
        with tempfile.TemporaryDirectory() as d:
            log, xml = os.path.join(d, "v.log"), os.path.join(d, "m.xml")
            for (soft, hard), want in cases:
                with self.subTest(limits=(soft, hard)):
                    done = subprocess.run(
                        [sys.executable, "-B", "-c",
                         code % (os.path.dirname(KEEPER), soft, hard),
                         log, xml], capture_output=True, text=True,
                        timeout=20)
                    self.assertEqual(done.stdout.splitlines(),
                                     [want, log, xml], done.stderr)
