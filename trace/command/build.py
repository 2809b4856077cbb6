"""A C or C++ source file of one translation unit built for tracing: the
compiler and the language standard that its suffix calls for, the command
line, and the build, whose messages the compiler writes itself.  Nothing
here needs gdb."""
import os
import shlex
import shutil
import signal
import subprocess
import time

# The suffixes that gcc and clang take for each language; ".C" is C++, so
# case counts.
LANGUAGES = {".c": "C", ".cc": "C++", ".cpp": "C++", ".cxx": "C++",
             ".C": "C++", ".c++": "C++"}
HEADERS = (".h", ".hh", ".hpp", ".hxx", ".H", ".h++")

# For each language: the variable that names its compiler, the compiler
# without it, the standard, and what the link needs after the source.
# GNU's dialects, as both compilers default to, declare POSIX's functions
# (strdup, getline) that a course's programs use; the version is fixed so
# that the build does not change with the compiler's default.  C's maths
# functions are in a library of their own.
COMPILERS = {"C": ("CC", "cc", "gnu17", ["-lm"]),
             "C++": ("CXX", "c++", "gnu++17", [])}

# Every line kept, and the warnings a learner wants to see: -Wall has the
# uninitialised local among them.
FLAGS = ["-g", "-O0", "-Wall"]


class Failure(Exception):
    pass


def language(path):
    """"C" or "C++" as the suffix says, None for any other file."""
    return LANGUAGES.get(os.path.splitext(path)[1])


def is_header(path):
    return path.endswith(HEADERS)


def compiler(lang, environ):
    """The compiler as a list of words: $CC or $CXX split as the shell
    splits words, nothing expanded, so that "ccache gcc" or "gcc -m32"
    works; cc or c++ when the variable is unset or blank."""
    variable, default = COMPILERS[lang][:2]
    text = environ.get(variable, "")
    if not text.strip():
        return [default]
    try:
        return shlex.split(text)
    except ValueError as error:
        raise Failure("$%s cannot be split into words (%s): %s"
                      % (variable, str(error).lower(), text)) from None


def command(path, lang, words, program):
    """The command line that builds the source file path into program."""
    std, libraries = COMPILERS[lang][2:]
    # A name that begins with "-" would be read as an option.
    source = "./" + path if path.startswith("-") else path
    return words + FLAGS + ["-std=" + std, "-o", program, source] + libraries


def ended(name, status):
    """How a compiler that failed ended, as a returncode tells it."""
    if status >= 0:
        return "%s exited with status %d" % (name, status)
    try:
        how = signal.Signals(-status).name
    except ValueError:
        how = "signal %d" % -status
    return "%s was killed by %s" % (name, how)


def check_compiler(path, lang, words, environ):
    if shutil.which(words[0], path=environ.get("PATH", os.defpath)):
        return
    variable, default = COMPILERS[lang][:2]
    if environ.get(variable, "").strip():
        why = "%s, the %s compiler that $%s names, is not installed" % (
            words[0], lang, variable)
    else:
        why = "%s, the %s compiler, is not installed (or set $%s to " \
            "one)" % (default, lang, variable)
    raise Failure("cannot build %s: %s" % (path, why))


def build(path, work, environ=None, deadline=None, started=None):
    """Builds the source file path into a program in the directory work,
    made here, by the deadline on the monotonic clock if given; the
    compiler's messages go to standard error as it writes them, and
    started(pid, program), if given, is told of the compiler once it runs.
    The program's path."""
    environ = os.environ if environ is None else environ
    lang = language(path)
    words = compiler(lang, environ)
    check_compiler(path, lang, words, environ)
    os.mkdir(work, 0o700)
    program = os.path.join(work, os.path.splitext(os.path.basename(path))[0])
    # Its temporary files too in work, which goes however the tracer ends.
    env = dict(environ, TMPDIR=work)
    try:
        # Standard output is the trace's.  In a group of its own, which it
        # and the passes it starts leave together when the tracer stops.
        compiling = subprocess.Popen(
            command(path, lang, words, program), stdin=subprocess.DEVNULL,
            stdout=2, env=env, start_new_session=True)
    except OSError as error:
        raise Failure("cannot build %s: %s: %s"
                      % (path, words[0], error.strerror)) from None
    if started:
        started(compiling.pid, program)
    try:
        status = compiling.wait(None if deadline is None else
                                max(0, deadline - time.monotonic()))
    except BaseException as stopped:
        # Terminated rather than killed, it removes its own files first.
        os.killpg(compiling.pid, signal.SIGTERM)
        compiling.wait()
        if isinstance(stopped, subprocess.TimeoutExpired):
            raise Failure("the build of %s was stopped by the timeout; "
                          "--timeout S raises the limit" % path) from None
        raise
    if status != 0:
        raise Failure("%s does not build: %s"
                      % (path, ended(shlex.join(words), status)))
    return program
