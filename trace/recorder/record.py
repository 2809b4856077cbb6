"""The recorder's entry, run inside gdb by trace/trace against a program
that runs under valgrind's gdbserver: takes the configuration, and writes
the model of the run, or the reason it could not be traced, as JSON.

valgrind is there for two things gdb alone cannot give: which bytes were
ever written (memcheck's V bits, so that an indeterminate local shows as
such), and watchpoints without the four debug registers' limit."""
import json
import traceback

import model
from . import session
from .program import Refused


def main(config_text):
    config = model.load_config(config_text)
    try:
        result = session.trace(config)
    except Refused as refused:
        result = {"error": str(refused)}
    except Exception as error:  # noqa: BLE001 - reported, never a traceback
        if config.debug:
            with open(config.out + ".debug", "w") as debug:
                traceback.print_exc(file=debug)
        result = {"error": "could not be traced: %s: %s"
                  % (type(error).__name__, error)}
    with open(config.out, "w") as out:
        # In one piece: json.dump encodes in Python, a large model slowly.
        out.write(json.dumps(result))
