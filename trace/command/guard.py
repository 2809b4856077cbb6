"""What a run leaves behind, ended however the command ends: the program's
processes (its session and process group, and every valgrind it forked),
or while a source file builds the compiler's, and the scratch directory.  The command ends them itself; a watcher,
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
    """Every live process but this one: pid -> (pgid, sid, when it started,
    arguments)."""
    found = {}
    for name in os.listdir("/proc"):
        if name.isdigit() and int(name) != os.getpid():
            process = process_of(int(name))
            if process is not None:
                found[int(name)] = process
    return found


def process_of(pid):
    """(pgid, sid, when it started, arguments) of pid; None if it is gone
    or dead, waiting to be reaped, when there is nothing to kill."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            stat = f.read()
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            line = f.read()
    except OSError:
        return None
    # After the command's name in brackets, which may hold anything:
    # state, parent, process group, session, ... and the start.
    fields = stat[stat.rindex(b")") + 2:].split()
    if fields[0] in (b"Z", b"X"):
        return None
    return (int(fields[2]), int(fields[3]), int(fields[19]),
            line.split(b"\0"))


def of_run(leader, marker, found):
    """The processes of the session or process group that leader, (pid,
    when it started), made, and those with marker among their arguments:
    valgrind's forks keep its arguments, even in a session of their own.
    A pid is not reused while a group or session has it, so a process of
    the leader's pid that started at another time tells that the run's
    group and session are gone."""
    pid, since = leader
    marker = os.fsencode(marker)
    reused = pid in found and found[pid][2] != since
    return sorted(p for p, (pgid, sid, _, arguments) in found.items()
                  if not reused and pid in (pgid, sid) or marker in arguments)


def started(pid):
    """When the process pid started, as processes() tells it."""
    process = process_of(pid)
    return process[2] if process else None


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
        end_run(tuple(told["leader"]), told["marker"])
    if "work" in told:
        shutil.rmtree(told["work"], ignore_errors=True)


if __name__ == "__main__":
    watch(sys.stdin)
