"""What a run leaves behind, ended: the processes of a run told from the
others, even once the leader's pid is another's, real ones killed, dead
ones left to be reaped, and the watcher that ends the run and removes its
directory once the command's end of its pipe closes, and not before."""
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "trace"))
from command import guard  # noqa: E402

# Its own, as the tests of another copy may run beside these and kill
# whatever bears the marker.
MARKER = "--vgdb-prefix=/t/%d/vgdb" % os.getpid()


DAEMON = (13, 13, 530, [b"valgrind", MARKER.encode(), b"prog"])


class OfRun(unittest.TestCase):
    def test_session_group_and_marker(self):
        found = {
            10: (10, 10, 500, [b"valgrind", MARKER.encode(), b"prog"]),
            11: (10, 10, 510, [b"sleep", b"30"]),  # in its group
            12: (12, 10, 520, [b"sh"]),  # a group of its own in its session
            13: DAEMON,  # a session of its own
            14: (14, 14, 540, [b"valgrind", (MARKER + "2").encode()]),
            15: (15, 15, 550, [b"gdb", b"-ex", b"vgdb " + MARKER.encode()]),
            16: (1, 1, 1, [b"init"])}
        self.assertEqual(guard.of_run((10, 500), MARKER, found),
                         [10, 11, 12, 13])

    def test_the_leader_gone(self):
        found = {11: (10, 10, 510, [b"sleep", b"30"]), 13: DAEMON}
        self.assertEqual(guard.of_run((10, 500), MARKER, found), [11, 13])

    def test_the_leader_pid_another_process_s(self):
        found = {10: (10, 10, 900, [b"login"]), 11: (10, 10, 910, [b"sh"]),
                 13: DAEMON}
        self.assertEqual(guard.of_run((10, 500), MARKER, found), [13])


def alive(pid):
    return pid in guard.processes()


def wait_for(condition, seconds=3.0):
    limit = time.monotonic() + seconds
    while time.monotonic() < limit:
        if condition():
            return True
        time.sleep(0.02)
    return condition()


class Processes(unittest.TestCase):
    def start(self, args, **kwargs):
        process = subprocess.Popen(args, stdout=subprocess.PIPE, **kwargs)
        self.addCleanup(self.reap, process)
        return process

    @staticmethod
    def reap(process):
        if process.poll() is None:
            process.kill()
        process.wait()
        process.stdout.close()

    def session(self):
        """A shell in a session of its own and its child; their pids."""
        leader = self.start(["sh", "-c", "sleep 60 & echo $!; wait"],
                            start_new_session=True)
        child = int(leader.stdout.readline())
        self.addCleanup(self.kill, child)
        return leader, child

    @staticmethod
    def kill(pid):
        try:
            os.kill(pid, 9)
        except ProcessLookupError:
            pass

    def test_end_run_kills_the_run_only(self):
        leader, child = self.session()
        marked = self.start([sys.executable, "-c",
                             "import time; time.sleep(60)", MARKER],
                            start_new_session=True)
        bystander = self.start(["sleep", "60"], start_new_session=True)
        self.assertTrue(wait_for(lambda: alive(child) and alive(marked.pid)))
        self.assertTrue(guard.end_run((leader.pid, guard.started(leader.pid)),
                                      MARKER))
        self.assertEqual(leader.wait(timeout=2), -9)
        self.assertEqual(marked.wait(timeout=2), -9)
        self.assertTrue(wait_for(lambda: not alive(child)))
        self.assertIsNone(bystander.poll())

    def test_the_dead_are_not_listed(self):
        done = self.start(["true"])
        os.waitid(os.P_PID, done.pid, os.WEXITED | os.WNOWAIT)
        # Not assertNotIn: its message would list every process.
        self.assertFalse(done.pid in guard.processes())
        self.assertTrue(guard.end_run((done.pid, None), MARKER))

    def test_the_watcher_ends_the_run_when_its_pipe_closes(self):
        work = tempfile.mkdtemp()
        self.addCleanup(lambda: os.path.isdir(work) and os.rmdir(work))
        with open(os.path.join(work, "model.json"), "w") as f:
            f.write("{}")
        leader, child = self.session()
        watcher = guard.Watcher(work)
        watcher.tell(leader=(leader.pid, guard.started(leader.pid)),
                     marker=MARKER)
        time.sleep(0.3)
        self.assertTrue(os.path.isdir(work))
        self.assertIsNone(leader.poll())
        os.close(watcher.pipe)
        self.assertTrue(wait_for(lambda: not os.path.exists(work)))
        self.assertEqual(leader.wait(timeout=2), -9)
        self.assertTrue(wait_for(lambda: not alive(child)))


if __name__ == "__main__":
    unittest.main()
