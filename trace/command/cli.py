"""Runs PROGRAM, a C or C++ program of one source file built with -g -O0
(or that source file, which it builds so), and prints in Markdown what it
does line by line: the locals of every frame after each line, each call
and its result, each read and write of an array element, what the program
wrote, and how it ended."""
import argparse
import errno
import fcntl
import os
import re
import shutil
import signal
import stat
import sys
import tempfile
import time

import source_lines
from renderers import markdown, page, picture
from renderers.texts import plural

from . import NAME, build, guard, launch, outputs, sources

VERSION = "1.0"

# Shows gdb's own output and where the tracer failed.
DEBUG = bool(os.environ.get("TRACE_DEBUG"))


class Failure(Exception):
    pass


# The longest timeout the clock can honour: the command waits for gdb that
# long and its grace after, which must fit a C int of milliseconds with a
# minute to spare.
MOST_SECONDS = (2 ** 31 - 1) // 1000 - 60
# More rows than any run within that time could take.
MOST_STEPS = 10 ** 9


def whole_number(low, high, what):
    """A whole number from low to high, as argparse takes a type; written
    in ASCII digits alone, as int() would take more and Python refuses
    numbers of thousands of digits."""
    def take(text):
        digits = text.lstrip("0")
        if not text.isascii() or not text.isdigit() or \
                len(digits) > len(str(high)) or \
                not low <= int(digits or "0") <= high:
            shown = text if len(text) <= 20 else text[:20] + "..."
            raise argparse.ArgumentTypeError(
                "takes %s from %d to %d, not %r" % (what, low, high, shown))
        return int(digits)
    return take


def function_name(text):
    """A function's name as C or C++ spells it, Class::name included."""
    if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_~][A-Za-z0-9_]*)*",
                        text):
        shown = text if len(text) <= 20 else text[:20] + "..."
        raise argparse.ArgumentTypeError(
            "takes the name of a function, not %r" % shown)
    return text


class Parser(argparse.ArgumentParser):
    def _print_message(self, message, file=None):
        """The usage, help and version, and one line when they cannot be
        written, rather than nothing and exit 0."""
        file = file or sys.stdout
        try:
            if file is None:
                raise OSError(errno.EBADF, "closed")
            file.write(message)
            file.flush()
        except OSError as error:
            if file is not sys.stdout:
                return  # standard error: nowhere left to say it
            sys.stderr.write("%s: %s\n" % (NAME, stdout_failure(error)))
            sys.exit(1)


def parser():
    p = Parser(
        prog=NAME, description=__doc__, allow_abbrev=False,
        usage="%s [OPTIONS] PROGRAM [ARGS...]" % NAME)
    p.add_argument("--version", action="version",
                   version="%s %s" % (NAME, VERSION))
    p.add_argument("--steps", metavar="N", default=1000,
                   type=whole_number(1, MOST_STEPS, "a number of rows"),
                   help="end the rows after N (default 1000); the program "
                        "runs on untraced")
    p.add_argument("--timeout", metavar="S", default=30,
                   type=whole_number(1, MOST_SECONDS, "a number of seconds"),
                   help="stop after S seconds (default 30)")
    p.add_argument("--function", metavar="NAME", type=function_name,
                   help="trace only while NAME runs, and what it calls")
    p.add_argument("--source", metavar="DIR",
                   help="look for the program's source file in DIR")
    p.add_argument("--input", metavar="FILE",
                   help="the program's standard input (default /dev/null; "
                        "- for the tracer's own)")
    p.add_argument("-o", "--output", metavar="FILE",
                   help="write the trace to FILE, not standard output")
    p.add_argument("--svg", metavar="DIR",
                   help="also draw memory at each step, as DIR/STEP.svg")
    p.add_argument("--html", metavar="FILE",
                   help="also write a page to step through the run in a "
                        "browser")
    p.add_argument("--error-exitcode",
                   type=whole_number(1, 255, "an exit status"), metavar="N",
                   help="exit N when the program was killed by a signal, "
                        "stopped by --steps or --timeout, or made memory "
                        "errors")
    # Optional to argparse, which would name ARGS as required too.
    p.add_argument("program", metavar="PROGRAM", nargs="?",
                   help="the program to trace, or its C or C++ source file")
    p.add_argument("args", nargs=argparse.REMAINDER, metavar="ARGS",
                   help="its arguments")
    return p


def check_program(path):
    """Whether path is a source file to build first, or else a program."""
    if not os.path.exists(path):
        raise Failure("%s: no such file" % path)
    if os.path.isdir(path):
        raise Failure("%s is a directory, not a program" % path)
    if not os.path.isfile(path):  # a FIFO, whose open waits for a writer
        raise Failure("%s is not a program (not a file)" % path)
    try:
        with open(path, "rb") as f:
            magic = f.read(4)
    except OSError as error:
        raise Failure("%s: %s" % (path, error.strerror))
    if magic == b"\x7fELF":
        if not os.access(path, os.X_OK):
            raise Failure("%s is not executable" % path)
        return False
    if build.language(path):
        return True
    if build.is_header(path):
        raise Failure("%s is a header: give the source file with main"
                      % path)
    raise Failure("%s is not a program (not an ELF file) nor a C or C++ "
                  "source file (%s)" % (path, " ".join(build.LANGUAGES)))


def open_input(name):
    """The program's standard input, as a descriptor.  A FIFO is opened
    without waiting for a writer, then read as any file is."""
    if name == "-":
        try:
            return os.dup(0)
        except OSError:
            raise Failure("standard input: closed")
    try:
        fd = os.open(name or os.devnull, os.O_RDONLY | os.O_NONBLOCK)
    except OSError as error:
        raise Failure("%s: %s" % (name, error.strerror))
    if stat.S_ISDIR(os.fstat(fd).st_mode):
        os.close(fd)
        raise Failure("%s: %s" % (name, os.strerror(errno.EISDIR)))
    fcntl.fcntl(fd, fcntl.F_SETFL,
                fcntl.fcntl(fd, fcntl.F_GETFL) & ~os.O_NONBLOCK)
    return fd


def check_tmpdir():
    """That TMPDIR, where set, is a directory the run can write in: valgrind
    fails there with no word of why."""
    where = os.environ.get("TMPDIR")
    if not where:
        return
    if not os.path.isdir(where):
        raise Failure("TMPDIR %s cannot be used: no such directory" % where)
    if not os.access(where, os.W_OK | os.X_OK):
        raise Failure("TMPDIR %s cannot be used: not writable" % where)


def find_tools():
    found = {}
    for tool in ("gdb", "valgrind", "vgdb"):
        found[tool] = shutil.which(tool)
        if found[tool] is None:
            raise Failure("%s is not installed; the tracer needs gdb and "
                          "valgrind" % tool)
    return found


def draw(run, name, lines, options):
    drawn = picture.render_all(run, lines)
    try:
        if options.svg:
            os.makedirs(options.svg, exist_ok=True)
            for step, _, _, _, svg in drawn:
                with open(os.path.join(options.svg, step + ".svg"), "w",
                          encoding="utf-8") as f:
                    f.write(svg)
            say_older(options.svg, {d[0] + ".svg" for d in drawn})
        if options.html:
            with outputs.opened(options.html) as f:
                f.write(page.page(run, name, lines, drawn))
    except OSError as error:
        raise Failure("cannot write the pictures: %s%s" % (
            error.filename + ": " if error.filename else "",
            error.strerror or error))


def say_older(directory, written):
    """Pictures of an earlier run left among this run's, said: only the
    learner knows whether they are worth keeping."""
    older = [f for f in os.listdir(directory)
             if f.endswith(".svg") and f not in written]
    if older:
        sys.stderr.write("%s: note: %s also holds %d picture%s that this run "
                         "did not draw\n" % (NAME, directory, len(older),
                                              "" if len(older) == 1 else "s"))


def write(text, path):
    """The trace, to path or to standard output."""
    if path:
        try:
            with outputs.opened(path) as f:
                f.write(text)
        except OSError as error:
            raise Failure("%s: %s" % (path, error.strerror))
        return
    try:
        sys.stdout.write(text)
        sys.stdout.flush()
    except OSError as error:
        raise stdout_failure(error)


def stdout_failure(error):
    """A failed write to standard output, as a Failure.  What is left in
    the buffer goes nowhere at exit, rather than into a second error."""
    os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
    return Failure("standard output: %s" % error.strerror)


def cut_short(end):
    """What cut the rows or the run short, and the option that lifts it:
    past the cap the program runs on, but its rows are cut."""
    if end["how"] == "cap" or end.get("capped") is not None:
        return "stopped after %s; --steps N raises the cap" % plural(
            end.get("capped", end.get("rows")), "row")
    if end["how"] == "timeout":
        return "stopped after %s; --timeout S raises the limit" % plural(
            end["seconds"], "second")
    return None


def failed(end):
    """Whether the run is one that --error-exitcode reports."""
    return end["how"] in ("signal", "killed", "cap", "timeout") or \
        end.get("capped") is not None or end.get("errors", 0) > 0


def interrupted(signum, frame):
    raise KeyboardInterrupt


def record(program, args, options, started):
    """The model of the program's run, a source file built first; and for
    one, its lines as they were compiled, None for a program built
    beforehand."""
    from_source = check_program(program)
    if from_source and options.source:
        raise Failure("--source is for a program; %s is the source "
                      "itself" % program)
    try:
        outputs.check(program, from_source, options)
    except outputs.Failure as failure:
        raise Failure(str(failure)) from None
    check_tmpdir()
    stdin = open_input(options.input)
    try:
        tools = find_tools()
        with tempfile.TemporaryDirectory(prefix="trace.") as work:
            # Started first, so that a killed tracer leaves no build either.
            watcher = guard.Watcher(work)
            built, compiled = program, None
            try:
                if from_source:
                    # As compiled: the run may rewrite its own source.
                    compiled = source_lines.lines(program)
                    built = build.build(
                        program, os.path.join(work, "build"),
                        deadline=started + options.timeout,
                        started=lambda pid, out: watcher.tell(
                            leader=(pid, guard.started(pid)), marker=out))
                return launch.record(tools, built, args, options, work,
                                     stdin, started + options.timeout,
                                     DEBUG, watcher), compiled
            except (build.Failure, launch.Failure) as failure:
                # Named by the learner's file, not the build of it.
                raise Failure(str(failure).replace(built, program, 1)) \
                    from None
    finally:
        os.close(stdin)


def report(run, program, compiled, options):
    """The trace, and the pictures asked for, of the run; compiled, the
    lines of a source file given for the program, as it was built."""
    try:
        source, changed = (program, False) if compiled is not None else \
            sources.program_source(program, run, options)
        outputs.check_source(source, options)
    except (sources.Failure, outputs.Failure) as failure:
        raise Failure(str(failure)) from None
    lines = compiled if compiled is not None else source_lines.lines(source)
    name = os.path.basename(program)
    # Pictures that cannot be written cost the trace nothing but the
    # exit status.
    unwritten = None
    if options.svg or options.html:
        try:
            draw(run, name, lines, options)
        except Failure as failure:
            unwritten = failure
    write(markdown.render(run, name, lines,
                          os.path.basename(source) if changed else None),
          options.output)
    why = cut_short(run["end"])
    if why:
        sys.stderr.write("%s: %s\n" % (NAME, why))
    if unwritten:
        raise unwritten


def main(recorder=None):
    """The command; recorder, what records the run in record's stead (the
    tests' may replay one recorded before)."""
    # The timeout counts from here: a slow start is part of the run.
    started = time.monotonic()
    # Killed, it stops the program and gdb as for ^C, leaving neither on.
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, interrupted)
    p = parser()
    options = p.parse_args()
    if options.program is None:
        p.error("the following argument is required: PROGRAM")
    try:
        run, compiled = (recorder or record)(options.program, options.args,
                                             options, started)
        report(run, options.program, compiled, options)
    except Failure as failure:
        sys.stderr.write("%s: %s\n" % (NAME, failure))
        return 1
    except KeyboardInterrupt:
        sys.stderr.write("%s: interrupted\n" % NAME)
        return 1
    except Exception as error:  # noqa: BLE001 - one line, never a traceback
        if DEBUG:
            raise
        sys.stderr.write("%s: failed: %s: %s (TRACE_DEBUG=1 shows where)\n"
                         % (NAME, type(error).__name__, error))
        return 1
    if options.error_exitcode and failed(run["end"]):
        return options.error_exitcode
    return 0


if __name__ == "__main__":
    sys.exit(main())
