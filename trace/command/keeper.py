"""The traced program's parent: run as `python3 keeper.py PIDFILE [--logs
LOG XML] COMMAND ARGS...`, it starts COMMAND as its child, writes the
child's pid to PIDFILE, and ends as the child ends, with its status or its
signal.  It ignores every signal that can be ignored, so that a program
that signals its parent (kill(getppid(), SIGTERM)) cannot end the tracer,
as it would not end the shell that runs it.  Killed itself, it takes the
child with it.  With --logs, COMMAND is valgrind, given LOG and XML as its
log and XML files where the program cannot write them."""
import ctypes
import os
import resource
import signal
import sys

PR_SET_PDEATHSIG = 1


# The descriptors valgrind keeps for itself at the top of the limit it
# sets, and refuses the program's calls on.
VALGRIND_RESERVED = 12


def out_of_reach(paths):
    """Each path opened for writing at a descriptor valgrind keeps from the
    program: at 3 and 4, where it would open them itself, the program
    could write findings of its own into them.  Valgrind raises the soft
    limit by its reserve where the hard one allows, and keeps the top of
    it."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft == resource.RLIM_INFINITY:
        soft = 1 << 20
    top = soft + VALGRIND_RESERVED
    if hard != resource.RLIM_INFINITY:
        top = min(top, hard)
    resource.setrlimit(resource.RLIMIT_NOFILE, (top, hard))
    fds = []
    for path in paths:
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        fds.append(top - 1 - len(fds))
        os.dup2(fd, fds[-1])
        os.close(fd)
    resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))
    return fds


def start(command, logs=None):
    """The child, which dies with the keeper, with the signals as the
    keeper was given them."""
    parent = os.getpid()
    pid = os.fork()
    if pid == 0:
        try:
            if logs:
                log, xml = out_of_reach(logs)
                command = command[:1] + ["--log-fd=%d" % log,
                                         "--xml-fd=%d" % xml] + command[1:]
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
    logs = None
    if command[:1] == ["--logs"]:
        logs, command = command[1:3], command[3:]
    # Before the child starts, which may signal at once.
    set_signals(signal.SIG_IGN)
    pid = start(command, logs)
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
