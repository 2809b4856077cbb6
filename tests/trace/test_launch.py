"""Waiting for gdb as the command does, on a clock of the test's own: the
rows so far shown on a terminal alone, in place, a few times a second, and
cleared; a program that stopped itself sent SIGCONT past the deadline; and
a gdb that never ends given up on within seconds of it."""
import os
import signal
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

sys.dont_write_bytecode = True  # leave no cache in trace/
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "trace"))
from command import launch  # noqa: E402


class Clock:
    """Time that passes only while gdb is waited on."""

    def __init__(self):
        self.now = 1000.0

    def monotonic(self):
        return self.now


class Gdb:
    """A gdb that ends after `seconds`, or never."""

    def __init__(self, clock, seconds=None):
        self.clock, self.seconds = clock, seconds
        self.began = clock.now

    def wait(self, timeout):
        ends = None if self.seconds is None else self.began + self.seconds
        if ends is not None and self.clock.now + timeout >= ends:
            self.clock.now = ends
            return 0
        self.clock.now += timeout
        raise subprocess.TimeoutExpired("gdb", timeout)


class Terminal:
    def __init__(self, tty):
        self.tty, self.text = tty, ""

    def isatty(self):
        return self.tty

    def write(self, text):
        self.text += text

    def flush(self):
        pass


class Wait(unittest.TestCase):
    def wait(self, seconds, tty=True, deadline_in=30, rows=42):
        """What launch.wait returned, wrote and signalled for a gdb that
        ends after `seconds` (None: never)."""
        clock = Clock()
        with tempfile.NamedTemporaryFile("w", delete=False) as f:
            f.write(str(rows))
        self.addCleanup(os.unlink, f.name)
        terminal = Terminal(tty)
        with mock.patch.object(launch.time, "monotonic", clock.monotonic), \
                mock.patch.object(launch.sys, "stderr", terminal), \
                mock.patch.object(launch.os, "killpg") as killpg:
            began = clock.now
            done = launch.wait(Gdb(clock, seconds), began + deadline_in,
                               f.name, 4321)
        return done, terminal.text, killpg.call_args_list, clock.now - began

    def test_progress(self):
        cases = [  # (gdb's seconds, on a terminal, rows shown at least, at most)
            (1, True, 0, 0),  # too short to show
            (5, False, 0, 0),  # no terminal
            (5, True, 2, 20),  # a few times a second at most
        ]
        for seconds, tty, least, most in cases:
            with self.subTest(seconds=seconds, tty=tty):
                done, text, _, _ = self.wait(seconds, tty)
                self.assertTrue(done)
                shown = text.count("\r%s: 42 rows so far" % launch.NAME)
                self.assertGreaterEqual(shown, least)
                self.assertLessEqual(shown, most)
                self.assertNotIn("\n", text)  # rewritten in place
                if shown:
                    self.assertTrue(text.endswith("\r\033[K"), repr(text))
                else:
                    self.assertEqual(text, "")

    def test_a_gdb_that_never_ends(self):
        done, text, killpg, took = self.wait(None, tty=False, deadline_in=3)
        self.assertFalse(done)
        self.assertLessEqual(took, 3 + 10)  # given up on within seconds
        # Sent SIGCONT once, in case the program stopped itself.
        self.assertEqual([c.args for c in killpg], [(4321, signal.SIGCONT)])

    def test_no_sigcont_before_the_deadline(self):
        _, _, killpg, _ = self.wait(5, tty=False, deadline_in=30)
        self.assertEqual(killpg, [])


if __name__ == "__main__":
    unittest.main()
