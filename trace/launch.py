"""The program under valgrind's gdbserver and gdb recording its run: both
started, waited for with the run's progress shown on a terminal, and
ended; the model they made read, with memcheck's leak verdicts."""
import os
import pty
import shlex
import subprocess
import sys
import threading
import time
from pathlib import Path

import memcheck
import model

HERE = Path(__file__).resolve().parent
# Seconds that valgrind is given for its leak check once the program ends.
LEAK_CHECK = 10
# A run that takes longer shows its rows so far on a terminal.
PROGRESS_AFTER = 2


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


def start_valgrind(tools, program, args, stdin, work):
    """The program under valgrind's gdbserver, waiting for gdb.  Its output
    goes to terminals, as when a person runs it, so that stdio writes each
    line as it is printed."""
    slaves = []
    for _ in range(2):
        master, slave = pty.openpty()
        drain(master)
        slaves.append(slave)
    # Under a keeper, a parent that the program cannot signal away.
    valgrind = subprocess.Popen(
        [sys.executable, "-B", str(HERE / "keeper.py"),
         os.path.join(work, "valgrind.pid"),
         tools["valgrind"], "--tool=memcheck", "--vgdb=yes",
         "--vgdb-error=0",
         # Registers as they are at each memory access: a watch's stop
         # before a load is told by the address the load names.
         "--vex-iropt-register-updates=allregs-at-mem-access",
         "--vgdb-prefix=" + os.path.join(work, "vgdb"),
         "--log-file=" + os.path.join(work, "valgrind.log"),
         "--leak-check=full", "--show-leak-kinds=all", "--error-limit=no",
         "--xml=yes", "--xml-file=" + os.path.join(work, "memcheck.xml"),
         # A forked child would write into the same files.
         "--child-silent-after-fork=yes",
         os.path.abspath(program)] + args,
        stdin=stdin, stdout=slaves[0], stderr=slaves[1],
        start_new_session=True)
    for slave in slaves:
        os.close(slave)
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


def wait(gdb, seconds, rows):
    """Waits for gdb, at most seconds; on a terminal, once the run has
    gone on a while, shows the rows that the recorder has written to the
    file rows so far, in place."""
    began = time.monotonic()
    shown = False
    try:
        while True:
            try:
                gdb.wait(timeout=0.25)
                return
            except subprocess.TimeoutExpired:
                pass
            running = time.monotonic() - began
            if running > seconds:
                raise Failure("gdb did not finish")
            if running < PROGRESS_AFTER or not sys.stderr.isatty():
                continue
            try:
                with open(rows) as f:
                    count = int(f.read())
            except (OSError, ValueError):
                continue
            sys.stderr.write("\rtrace: %d rows so far" % count)
            sys.stderr.flush()
            shown = True
    finally:
        if shown:
            sys.stderr.write("\r\033[K")
            sys.stderr.flush()


def record(tools, program, args, options, work, stdin, debug=False):
    """The model of the program's run, recorded by gdb."""
    prefix = os.path.join(work, "vgdb")
    out = os.path.join(work, "model.json")
    rows = os.path.join(work, "rows")
    valgrind = start_valgrind(tools, program, args, stdin, work)
    try:
        pid = program_pid(valgrind, work)
    except Failure:
        valgrind.kill()
        valgrind.wait()
        raise
    config = model.Config(
        vgdb="%s --vgdb-prefix=%s --pid=%d --wait=20" % (
            shlex.quote(tools["vgdb"]), shlex.quote(prefix), pid),
        out=out, steps=options.steps, timeout=options.timeout,
        pictures=bool(options.svg or options.html), debug=debug,
        progress=rows, xml=os.path.join(work, "memcheck.xml"))
    start = "import sys; sys.dont_write_bytecode = True; " \
        "sys.path.insert(0, %r); import record; record.main(%r)" % (
            str(HERE), model.dump_config(config))
    # A file rather than a pipe, which gdb could fill while nobody reads.
    with open(os.path.join(work, "gdb.log"), "w+") as log:
        try:
            gdb = subprocess.Popen(
                [tools["gdb"], "-nx", "-batch", "-q",
                 "-iex", "set debuginfod enabled off",
                 "-ex", "python " + start, os.path.abspath(program)],
                stdin=subprocess.DEVNULL,
                stdout=None if debug else subprocess.DEVNULL, stderr=log)
            try:
                wait(gdb, options.timeout + 60, rows)
            finally:
                if gdb.poll() is None:
                    gdb.kill()
                    gdb.wait()
        finally:
            # A program that ended is given the time of its leak check.
            try:
                valgrind.wait(timeout=LEAK_CHECK)
            except subprocess.TimeoutExpired:
                valgrind.kill()
                valgrind.wait()
                valgrind.returncode = None  # its end was the tracer's
        log.seek(0)
        said = log.read()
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
        model.note_status(run["end"], valgrind.returncode)
    memcheck.note_leaks(run, os.path.join(work, "memcheck.xml"))
    return run
