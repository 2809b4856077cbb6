"""What a run leaves behind, ended however the command ends: the program's
processes (its session and process group, and every valgrind it forked)
and the scratch directory.  The command ends them itself; a watcher,
started first and told what to end down a pipe, ends them too once the
pipe's other end closes, which it does when the command is gone, even
killed."""
import json
import os
import shutil
import signal
import subprocess
import sys
import time


def processes():
    """Every live process but this one: pid -> (pgid, sid, arguments)."""
    found = {}
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == os.getpid():
            continue
        try:
            with open("/proc/%s/stat" % name, "rb") as f:
                stat = f.read()
            with open("/proc/%s/cmdline" % name, "rb") as f:
                line = f.read()
        except OSError:
            continue  # gone meanwhile
        # After the command's name in brackets, which may hold anything:
        # state, parent, process group, session.
        fields = stat[stat.rindex(b")") + 2:].split()
        if fields[0] in (b"Z", b"X"):
            continue  # dead, waiting to be reaped: nothing to kill
        found[int(name)] = (int(fields[2]), int(fields[3]),
                            line.split(b"\0"))
    return found


def of_run(leader, marker, found):
    """The processes of the session or process group that leader made,
    and those with marker among their arguments: valgrind's forks keep its
    arguments, even in a session of their own."""
    marker = os.fsencode(marker)
    return sorted(pid for pid, (pgid, sid, arguments) in found.items()
                  if leader in (pgid, sid) or marker in arguments)


def end_run(leader, marker):
    """Kills every process of the run until none is left, as one may fork
    while the others are killed; whether none is, within a second."""
    for _ in range(100):
        left = of_run(leader, marker, processes())
        if not left:
            return True
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        time.sleep(0.01)
    return False


class Watcher:
    """The watcher, in a session of its own so that a signal to the
    command's process group does not reach it.  The pipe's write end is
    the command's alone, and is closed only by its end."""

    def __init__(self, work):
        read, self.pipe = os.pipe()
        try:
            subprocess.Popen(
                [sys.executable, "-I", "-S", os.path.abspath(__file__)],
                stdin=read, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, start_new_session=True)
        finally:
            os.close(read)
        self.tell(work=work)

    def tell(self, **what):
        try:
            os.write(self.pipe, (json.dumps(what) + "\n").encode())
        except OSError:
            pass  # the watcher is gone: the command still ends the run


def watch(lines):
    """What the watcher does once its input ends: ends what it was told."""
    told = {}
    for line in lines:
        try:
            told.update(json.loads(line))
        except ValueError:
            pass
    if "leader" in told:
        end_run(told["leader"], told["marker"])
    if "work" in told:
        shutil.rmtree(told["work"], ignore_errors=True)


if __name__ == "__main__":
    watch(sys.stdin)
