"""The program under valgrind's gdbserver and gdb recording its run: both
started, waited for with the run's progress shown on a terminal, and
ended, by the deadline, and with the command even when it is killed; the
model they made read, with memcheck's leak verdicts."""
import ctypes
import os
import pty
import shlex
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

import memcheck
import model

from . import NAME, guard

HERE = Path(__file__).resolve().parent
# The folder of the tracer's modules, which gdb imports from.
TOP = HERE.parent
# Seconds that valgrind is given for its leak check once the program ends.
LEAK_CHECK = 10
# A run that takes longer shows its rows so far on a terminal.
PROGRESS_AFTER = 2
# Seconds past the deadline: for gdb to stop a program that stopped
# itself, once it is sent SIGCONT; and for gdb to write the model.
STOPPED = 1
GRACE = 6
PR_SET_PDEATHSIG = 1


class Failure(Exception):
    pass


def drain(fd):
    """Reads a terminal's other end so that the program never blocks on a
    full one; what it wrote is taken from its write calls instead."""
    def loop():
        while True:
            try:
                if not os.read(fd, 65536):
                    break
            except OSError:
                break
    threading.Thread(target=loop, daemon=True).start()


def with_us():
    """A preexec_fn: the child is killed when the command's process is
    gone, however it ended.  The signal comes when the thread that forked
    the child ends, so children are started from the main thread."""
    prctl = ctypes.CDLL(None, use_errno=True).prctl
    parent = os.getpid()

    def preexec():
        prctl(PR_SET_PDEATHSIG, signal.SIGKILL)
        if os.getppid() != parent:  # gone already
            os._exit(1)
    return preexec


def start_valgrind(tools, program, args, stdin, work):
    """The program under valgrind's gdbserver, waiting for gdb, in a session
    of its own so that whatever it starts can be ended.  Its output goes
    to terminals, as when a person runs it, so that stdio writes each line
    as it is printed."""
    masters, slaves = [], []
    for _ in range(2):
        master, slave = pty.openpty()
        masters.append(master)
        slaves.append(slave)
    # Under a keeper, a parent that the program cannot signal away.
    valgrind = subprocess.Popen(
        [sys.executable, "-B", str(HERE / "keeper.py"),
         os.path.join(work, "valgrind.pid"),
         "--logs", os.path.join(work, "valgrind.log"),
         os.path.join(work, "memcheck.xml"),
         # Every block served, so that valgrind stops just after each
         # store into watched memory, before a load can take its place:
         # a library's store of what was there is seen.
         tools["valgrind"], "--tool=memcheck", "--vgdb=full",
         "--vgdb-error=0",
         # Registers as they are at each memory access: a watch's stop
         # before a load is told by the address the load names (less
         # than --vgdb=full keeps by itself, at each instruction).
         "--vex-iropt-register-updates=allregs-at-mem-access",
         # A store into watched memory keeps no V bits: the stored
         # register's, read as shadow registers, say which bytes were
         # undefined.  An aligned word partly watched is an access too,
         # not one whose watched bytes memcheck takes for undefined.
         "--vgdb-shadow-registers=yes", "--partial-loads-ok=no",
         "--vgdb-prefix=" + os.path.join(work, "vgdb"),
         "--leak-check=full", "--show-leak-kinds=all", "--error-limit=no",
         "--xml=yes",
         # A forked child would write into the same files.
         "--child-silent-after-fork=yes",
         os.path.abspath(program)] + args,
        stdin=stdin, stdout=slaves[0], stderr=slaves[1],
        start_new_session=True, preexec_fn=with_us())
    for slave in slaves:
        os.close(slave)
    # Started after valgrind, which is forked with no other thread about.
    for master in masters:
        drain(master)
    return valgrind


def program_pid(keeper, work):
    """The pid of valgrind, the program, as its keeper wrote it."""
    path = os.path.join(work, "valgrind.pid")
    began = time.monotonic()
    while time.monotonic() - began < 20:
        try:
            with open(path) as f:
                return int(f.read())
        except (OSError, ValueError):
            pass
        if keeper.poll() is not None:
            break
        time.sleep(0.01)
    raise Failure("valgrind did not start")


def wait(gdb, deadline, rows, program):
    """Waits for gdb until the deadline and its grace; on a terminal, once
    the run has gone on a while, shows the rows that the recorder has
    written to the file rows so far, in place.  A program still stopped
    past the deadline, as it stopped itself, is sent SIGCONT: valgrind
    cannot stop for gdb while it is stopped.  Whether gdb finished."""
    began = time.monotonic()
    shown = continued = False
    try:
        while True:
            try:
                gdb.wait(timeout=0.25)
                return True
            except subprocess.TimeoutExpired:
                pass
            now = time.monotonic()
            if now > deadline + STOPPED and not continued:
                continued = True
                try:
                    os.killpg(program, signal.SIGCONT)
                except OSError:
                    pass
            if now > deadline + GRACE:
                return False
            if now - began < PROGRESS_AFTER or not sys.stderr.isatty():
                continue
            try:
                with open(rows) as f:
                    count = int(f.read())
            except (OSError, ValueError):
                continue
            sys.stderr.write("\r%s: %d rows so far" % (NAME, count))
            sys.stderr.flush()
            shown = True
    finally:
        if shown:
            sys.stderr.write("\r\033[K")
            sys.stderr.flush()


def record(tools, program, args, options, work, stdin, deadline,
           debug=False, watcher=None):
    """The model of the program's run, recorded by gdb by the deadline,
    on time.monotonic(); watcher, the run's guard.Watcher if one was
    started for what came before, a build."""
    watcher = watcher or guard.Watcher(work)
    prefix = os.path.join(work, "vgdb")
    out = os.path.join(work, "model.json")
    valgrind = start_valgrind(tools, program, args, stdin, work)
    # Every valgrind of the run, forks included, is given this prefix.
    marker = "--vgdb-prefix=" + prefix
    leader = (valgrind.pid, guard.started(valgrind.pid))
    watcher.tell(leader=leader, marker=marker)
    try:
        pid = program_pid(valgrind, work)
    except Failure:
        guard.end_run(leader, marker)
        valgrind.wait()
        raise
    config = model.Config(
        vgdb="%s --vgdb-prefix=%s --pid=%d --wait=20" % (
            shlex.quote(tools["vgdb"]), shlex.quote(prefix), pid),
        out=out, steps=options.steps, timeout=options.timeout,
        pictures=bool(options.svg or options.html), deadline=deadline,
        function=options.function,
        debug=debug, progress=os.path.join(work, "rows"),
        so_far=os.path.join(work, "so-far.json"),
        xml=os.path.join(work, "memcheck.xml"))
    ended = None
    try:
        finished, said = run_gdb(tools["gdb"], program, config, valgrind)
        ended = valgrind.poll()  # by itself, not by the tracer
    finally:
        guard.end_run(leader, marker)
        valgrind.wait()
    if not finished:
        return rows_so_far(config.so_far, options.timeout)
    if not os.path.exists(out):
        message = said.strip().splitlines()
        raise Failure("gdb failed: %s" % (message[-1] if message else
                                          "no reason given"))
    if debug:
        sys.stderr.write(said)
        if os.path.exists(out + ".debug"):
            with open(out + ".debug") as debug:
                sys.stderr.write(debug.read())
    try:
        run = model.load(out)
    except model.Unreadable as error:
        raise Failure(str(error))
    if "error" in run:
        raise Failure("%s %s" % (program, run["error"]))
    if run["end"]["how"] == "exec":
        model.note_status(run["end"], ended)
    memcheck.note_leaks(run, config.xml)
    return run


def rows_so_far(path, seconds):
    """The model of the rows that gdb had written by the time it was
    ended, still busy past the timeout's grace: the rows it recorded
    after it wrote them are not in it, which its end says."""
    try:
        run = model.load(path)
    except (OSError, ValueError, model.Unreadable):
        raise Failure("stopped by the timeout after %d second%s, before gdb "
                      "gave any trace; --timeout S raises the limit" % (
                          seconds, "" if seconds == 1 else "s"))
    run["end"] = dict(run["end"], how="timeout", seconds=seconds, busy=True)
    return run


def run_gdb(gdb_path, program, config, valgrind):
    """gdb's recording, until it ends or the deadline's grace is over;
    whether it ended, and what it said.  A program that ended is given
    the time of its leak check, within the grace."""
    start = "import sys; sys.dont_write_bytecode = True; " \
        "sys.path.insert(0, %r); from recorder import record; " \
        "record.main(%r)" % (str(TOP), model.dump_config(config))
    # A file rather than a pipe, which gdb could fill while nobody reads.
    with open(os.path.join(os.path.dirname(config.out), "gdb.log"),
              "w+") as log:
        gdb = subprocess.Popen(
            [gdb_path, "-nx", "-batch", "-q",
             "-iex", "set debuginfod enabled off",
             "-ex", "python " + start, os.path.abspath(program)],
            stdin=subprocess.DEVNULL,
            stdout=None if config.debug else subprocess.DEVNULL, stderr=log,
            preexec_fn=with_us())
        try:
            finished = wait(gdb, config.deadline, config.progress,
                            valgrind.pid)
        finally:
            if gdb.poll() is None:
                gdb.kill()
                gdb.wait()
        if finished:
            try:
                valgrind.wait(timeout=min(LEAK_CHECK, max(
                    1, config.deadline + GRACE - time.monotonic())))
            except subprocess.TimeoutExpired:
                pass
        log.seek(0)
        return finished, log.read()
