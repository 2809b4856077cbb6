"""The traced program's parent: run as `python3 keeper.py PIDFILE COMMAND
ARGS...`, it starts COMMAND as its child, writes the child's pid to
PIDFILE, and ends as the child ends, with its status or its signal.  It
ignores every signal that can be ignored, so that a program that signals
its parent (kill(getppid(), SIGTERM)) cannot end the tracer, as it would
not end the shell that runs it.  Killed itself, it takes the child with
it."""
import ctypes
import os
import resource
import signal
import sys

PR_SET_PDEATHSIG = 1


def start(command):
    """The child, which dies with the keeper, with the signals as the
    keeper was given them."""
    parent = os.getpid()
    pid = os.fork()
    if pid == 0:
        try:
            set_signals(signal.SIG_DFL)
            ctypes.CDLL(None, use_errno=True).prctl(
                PR_SET_PDEATHSIG, int(signal.SIGKILL), 0, 0, 0)
            if os.getppid() != parent:  # the keeper died before the prctl
                os._exit(127)
            os.execv(command[0], command)
        except OSError:
            pass
        os._exit(127)
    return pid


def set_signals(action):
    for signum in signal.valid_signals():
        if signum in (signal.SIGKILL, signal.SIGSTOP, signal.SIGCHLD):
            continue
        try:
            signal.signal(signum, action)
        except (OSError, ValueError):
            pass


def end_as(status):
    """Exits as the child did: its exit status, or killed by its
    signal."""
    if os.WIFSIGNALED(status):
        signum = os.WTERMSIG(status)
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        signal.signal(signum, signal.SIG_DFL)
        signal.pthread_sigmask(signal.SIG_UNBLOCK, [signum])
        os.kill(os.getpid(), signum)
        return 128 + signum
    return os.waitstatus_to_exitcode(status)


def main(argv):
    pidfile, command = argv[1], argv[2:]
    # Before the child starts, which may signal at once.
    set_signals(signal.SIG_IGN)
    pid = start(command)
    with open(pidfile + ".new", "w") as f:
        f.write("%d\n" % pid)
    os.replace(pidfile + ".new", pidfile)
    while True:
        try:
            _, status = os.waitpid(pid, 0)
            return end_as(status)
        except InterruptedError:
            continue


if __name__ == "__main__":
    sys.exit(main(sys.argv))
