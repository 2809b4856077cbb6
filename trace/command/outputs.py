"""The files a run writes, checked before it starts: each one writable,
none of them the program, its source or its input, nor one another, so
that nothing the learner has is overwritten and no output replaces
another."""
import errno
import fcntl
import os
import stat
import tempfile


class Failure(Exception):
    """An output that cannot or must not be written."""


# The FIFOs checked, held open from the check to the write: opened there
# and closed, the reader there would see the end of its input.
HELD = {}


def opened(path):
    """path opened to write the trace or the page, a FIFO as it was held."""
    fd = HELD.pop(path, None)
    if fd is None:
        return open(path, "w", encoding="utf-8")
    os.set_blocking(fd, True)
    return os.fdopen(fd, "w", encoding="utf-8")


def check_file(path):
    """That a file can be written at path, leaving what is there as it
    is."""
    try:
        try:
            mode = os.stat(path).st_mode
        except FileNotFoundError:
            fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
            os.close(fd)
            os.unlink(path)
            return
        if stat.S_ISDIR(mode):
            raise Failure("%s: %s" % (path, os.strerror(errno.EISDIR)))
        if stat.S_ISREG(mode):
            os.close(os.open(path, os.O_WRONLY))
        elif stat.S_ISFIFO(mode):
            hold(path)
        elif not os.access(path, os.W_OK):
            raise Failure("%s: %s" % (path, os.strerror(errno.EACCES)))
    except OSError as error:
        raise Failure("%s: %s" % (path, error.strerror))


def hold(path):
    """A FIFO opened without waiting: with no reader, the trace would wait
    for one for ever."""
    flags = os.O_WRONLY | os.O_NONBLOCK
    try:
        HELD[path] = os.open(path, flags)
    except OSError as error:
        if error.errno == errno.ENXIO:
            raise Failure("%s: a FIFO that nothing reads" % path) from None
        raise


def check_directory(path):
    """That the pictures can be written in path, made as mkdir -p makes
    it."""
    there = path
    while not os.path.exists(there):
        there = os.path.dirname(there.rstrip("/")) or "."
    try:  # a file there fails as not a directory
        tempfile.TemporaryFile(dir=there).close()
    except OSError as error:
        raise Failure("%s: %s" % (path, error.strerror))


def check_stdout():
    try:
        flags = fcntl.fcntl(1, fcntl.F_GETFL)
    except OSError:
        raise Failure("standard output: closed")
    if flags & os.O_ACCMODE == os.O_RDONLY:
        raise Failure("standard output: not open for writing")


def same_file(a, b):
    """Whether paths a and b name one file or directory: one path once
    links are resolved, or one file under two names.  A device, /dev/null
    say, is no file of the user's to keep."""
    try:
        sa, sb = os.stat(a), os.stat(b)
    except OSError:
        return os.path.realpath(a) == os.path.realpath(b)
    kept = stat.S_ISREG(sa.st_mode) or stat.S_ISDIR(sa.st_mode)
    return kept and (sa.st_dev, sa.st_ino) == (sb.st_dev, sb.st_ino)


def outputs_of(options):
    """(option, path) for each file the trace or its pictures go to."""
    return [(option, path) for option, path in
            (("-o", options.output), ("--html", options.html),
             ("--svg", options.svg)) if path]


def a_picture(path, options):
    """Whether path is where --svg may draw a picture."""
    return bool(options.svg) and path.endswith(".svg") and \
        same_file(os.path.dirname(path) or ".", options.svg)


def check_distinct(program, from_source, options):
    """That no output is the program, its source file or its input, nor
    another output, nor a picture's place."""
    given = [("the source file" if from_source else "the program",
              program)]
    if options.input and options.input != "-":
        given.append(("the program's input", options.input))
    written = outputs_of(options)
    for k, (option, path) in enumerate(written):
        for what, other in given:
            if same_file(path, other):
                raise Failure("%s %s is %s: it would be overwritten"
                              % (option, path, what))
        for earlier, other in written[:k]:
            if same_file(path, other):
                raise Failure("%s and %s are both %s: one would overwrite "
                              "the other" % (earlier, option, path))
        if option != "--svg" and a_picture(path, options):
            raise Failure("%s %s is in the --svg directory, where a picture "
                          "could overwrite it" % (option, path))


def check_source(source, options):
    """After the run, before anything is written: that no output is the
    source file the program was found to be built from."""
    for option, path in outputs_of(options):
        if same_file(path, source):
            raise Failure("%s %s is the program's source file: it would be "
                          "overwritten" % (option, path))


def check(program, from_source, options):
    """Every file the trace goes to, before the run rather than after."""
    check_distinct(program, from_source, options)
    if options.output:
        check_file(options.output)
    else:
        check_stdout()
    if options.html:
        check_file(options.html)
    if options.svg:
        check_directory(options.svg)
