"""The source file a program was built from: where its debug information
says, in the directory given with --source, or in the tree of the CMake
build that the program belongs to; and whether it has changed since."""
import os
import sys
from pathlib import Path

from . import NAME


class Failure(Exception):
    """The source cannot be found."""


def cmake_source_dir(program):
    """The source tree of the CMake build that the program belongs to."""
    for directory in Path(program).resolve().parents:
        cache = directory / "CMakeCache.txt"
        if cache.is_file():
            for line in cache.read_text(errors="replace").splitlines():
                if line.startswith("CMAKE_HOME_DIRECTORY:INTERNAL="):
                    return line.split("=", 1)[1]
            return None
    return None


def find_source(program, source, options):
    """The file the program was built from, never a file that happens to
    have the same name where the tracer runs."""
    filename, compdir = source["filename"], source.get("compdir")
    candidates = []
    if options.source:
        candidates += [os.path.join(options.source, filename),
                       os.path.join(options.source,
                                    os.path.basename(filename))]
    if os.path.isabs(filename):
        candidates.append(filename)
    elif compdir and os.path.isabs(compdir):
        candidates.append(os.path.join(compdir, filename))
    else:
        top = cmake_source_dir(program)
        if top:
            candidates.append(os.path.join(top, filename))
    for candidate in candidates:
        if os.path.isfile(candidate):
            return candidate
    raise Failure("cannot find %s, the source of %s: give its directory "
                  "with --source DIR" % (filename, program))


def program_source(program, run, options):
    """The source file of a program built beforehand, and whether it has
    changed since: then its lines may not be the ones that ran."""
    source = find_source(program, run["source"], options)
    if os.path.getmtime(source) > os.path.getmtime(program):
        sys.stderr.write("%s: note: %s is newer than %s; its lines are "
                         "not shown\n" % (NAME, source, program))
        return source, True
    return source, False
