#!/usr/bin/python3
"""usage: tests/recorded.py MODELS TRACE ARGS...

Runs the tracer's command TRACE ARGS as it would run, but keeps the model of each run it
records in the directory MODELS and replays it when the tracer's code
outside its renderers, the program and the arguments that the recording
sees are all as they were: checks of the renderers run on a recorded run
in a second, not on gdb's and valgrind's cost again, and a broken copy
of the recorder or the command is recorded afresh."""
import hashlib
import json
import os
import sys
import tempfile
from pathlib import Path

# Options whose values are only where the renderers write.
OUTPUTS = ("--html", "--svg", "-o", "--output")


def key(tracer, args):
    """What the recording depends on: every file of the tracer but its
    renderers', the arguments less the outputs, and each argument's file
    as it is (the program)."""
    digest = hashlib.sha256()
    for path in sorted(tracer.rglob("*")):
        if path.is_file() and "renderers" not in path.parts and \
                "__pycache__" not in path.parts:
            digest.update(str(path.relative_to(tracer)).encode() + b"\0")
            digest.update(path.read_bytes() + b"\0")
    kept = [a for i, a in enumerate(args)
            if a not in OUTPUTS and (i == 0 or args[i - 1] not in OUTPUTS)]
    for arg in kept:
        digest.update(arg.encode() + b"\0")
        if os.path.isfile(arg):
            digest.update(Path(arg).read_bytes() + b"\0")
    return digest.hexdigest()


def main():
    models, command, args = Path(sys.argv[1]), sys.argv[2], sys.argv[3:]
    tracer = Path(command).resolve().parent
    sys.argv = [command] + args
    sys.path.insert(0, str(tracer))
    sys.dont_write_bytecode = True
    from command import cli
    kept = models / (key(tracer, args) + ".json")

    def replayed(*given):
        if kept.is_file():
            saved = json.loads(kept.read_text())
            return saved["run"], saved["compiled"]
        run, compiled = cli.record(*given)
        models.mkdir(parents=True, exist_ok=True)
        with tempfile.NamedTemporaryFile("w", dir=models, delete=False) as f:
            json.dump({"run": run, "compiled": compiled}, f)
        os.replace(f.name, kept)  # whole, for a part alongside
        return run, compiled
    return cli.main(recorder=replayed)


if __name__ == "__main__":
    sys.exit(main())
