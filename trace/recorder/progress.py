"""The rows so far, for the command: their number, which it shows on a
terminal while it waits, and the model of them, which it shows when gdb
is still busy as the timeout's grace runs out (inside a command that
takes long: a large watch set, a big read).  Each file is written whole
under another name, then renamed: the command may read it at any time,
or kill gdb in the middle of a write."""
import json
import os
import time

# Seconds between two writes of the rows' number at least.
EVERY = 0.2
# The model costs more to write the more rows it has: written at every
# stop with something new while its writes have taken no more than this
# share of the run, and CREDIT seconds more, so that it costs a run a few
# per cent at most.  Past that the rows of the last stops before one that
# gdb takes long over may not be in it.
SHARE = 1 / 40
CREDIT = 0.25


def model_text(model, sources, cache, unfinished):
    """The model as JSON.  sources, the rows each call's model rows were
    made from; the text of a row that had ended (its source's id not in
    unfinished) is kept in cache for the next write, as it cannot change:
    what a write costs is then the rows made since the last."""
    calls = []
    for call, rows in zip(model["calls"], sources):
        texts = []
        for shown, source in zip(call["rows"], rows):
            kept = cache.get(id(source))
            if kept is None or kept[0] is not source:
                kept = (source, json.dumps(shown))
                if id(source) not in unfinished:
                    cache[id(source)] = kept
            texts.append(kept[1])
        calls.append(with_list(call, "rows", texts))
    return with_list(model, "calls", calls)


def with_list(whole, key, texts):
    """whole as JSON, its list under key given as the texts of its items."""
    rest = dict(whole)
    del rest[key]
    head = json.dumps(rest)[:-1]
    return '%s%s"%s": [%s]}' % (head, ", " if rest else "", key,
                                ", ".join(texts))


def write_whole(path, text):
    with open(path + ".new", "w") as f:
        f.write(text)
    os.replace(path + ".new", path)


class Progress:
    """model_now(), the model of the rows so far as the timeout would end
    the run now, as JSON; its path None when none is asked for."""

    def __init__(self, rows_path, model_path, model_now):
        self.rows_path, self.model_path = rows_path, model_path
        self.model_now = model_now
        self.last = 0.0
        self.began = time.monotonic()
        self.spent = 0.0  # seconds spent writing the model
        self.written = None  # what the model last written held

    def note(self, run):
        now = time.monotonic()
        if self.rows_path is not None and now - self.last >= EVERY:
            self.last = now
            write_whole(self.rows_path, "%d\n" % run.rows)
        held = (run.rows, len(run.watches.accesses), len(run.output),
                len(run.heap.blocks), len(run.errors))
        if self.model_path is None or held == self.written or \
                self.spent > (now - self.began) * SHARE + CREDIT:
            return
        write_whole(self.model_path, self.model_now())
        self.written = held
        self.spent += time.monotonic() - now
