"""The C library's calls that the trace tells of, caught on entry and
where they return: what the program wrote to stdout and stderr, the
threads and the children it started, how those children ended, an exec,
and the signals it sent its parent."""
import gdb

import model
from .hidden import HIDDEN, read_bytes
from .past import marked

# Caught at the C library's functions, on entry and where they return:
# valgrind's gdbserver forgets breakpoints in a forked child, but would
# stop it at a caught system call, for a gdb that never comes.
FUNCTIONS = ("write", "writev", "fork", "vfork", "pthread_create",
             "pthread_join", "wait4", "waitid", "execve", "kill")
CLD_EXITED = 1
PIECE = 1 << 16  # bytes read at a time


def registers(*names):
    frame = gdb.newest_frame()
    return [int(frame.read_register(name)) for name in names]


def signed64(value):
    return value - (1 << 64) if value >= 1 << 63 else value


def signed32(value):
    value &= 0xffffffff
    return value - (1 << 32) if value >= 1 << 31 else value


def parent_of(pid):
    """The pid of a process's parent, or None."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("PPid:"):
                    return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return None


def memory(address, size):
    """size bytes at address, read a piece at a time."""
    data = b""
    while len(data) < size:
        piece = read_bytes(address + len(data), min(PIECE, size - len(data)))
        if piece is None:
            raise gdb.MemoryError("cannot read 0x%x" % (address + len(data)))
        data += piece
    return data


def word(address, size=8):
    return int.from_bytes(memory(address, size), "little")


class Syscalls:
    def __init__(self, run, main_thread):
        self.run = run
        self.entries = {}  # breakpoint number: function
        for name in FUNCTIONS:
            try:
                point = gdb.Breakpoint(name, internal=True)
            except gdb.error:
                continue
            self.entries[point.number] = name
        self.returns = {}  # breakpoint number: (point, function, arguments)
        self.children = {}  # pid: its entry in run.others
        self.threads = {}  # a thread's pthread_t: its entry in run.others
        self.parent = parent_of(main_thread.ptid[1])

    def stopped(self, numbers):
        """The breakpoints of numbers that are not this module's, those
        that are dealt with."""
        rest = []
        for number in numbers:
            if number in self.entries:
                self.enter(self.entries[number])
            elif number in self.returns:
                point, function, args = self.returns.pop(number)
                point.delete()
                try:
                    self.leave(function, args, registers("rax")[0])
                except gdb.MemoryError:
                    pass  # memory it named is gone; nothing to tell
            else:
                rest.append(number)
        return rest

    def enter(self, function):
        rsp, *args = registers("rsp", "rdi", "rsi", "rdx")
        if function == "execve":
            self.exec_started(args[0])
        elif function in ("fork", "vfork"):
            # A child would wait at its first memory error for a gdb that
            # never comes: it is made with the count set past any it makes.
            gdb.execute("monitor v.set vgdb-error 999999999", to_string=True)
        # The return address, and a breakpoint there for this thread.
        point = gdb.Breakpoint("*0x%x" % word(rsp), internal=True)
        point.thread = gdb.selected_thread().num
        self.returns[point.number] = (point, function, args)

    def leave(self, function, args, rax):
        a, b, c = args
        result = signed64(rax) if function in ("write", "writev") \
            else signed32(rax)
        if function in ("write", "writev") and result > 0 and a in (1, 2):
            self.wrote(a, memory(b, result) if function == "write"
                       else self.gathered(b, c, result))
        elif function == "pthread_create" and result == 0:
            self.threads[word(a)] = self.note(
                "thread", function=self.routine_name(c))
        elif function == "pthread_join" and result == 0:
            self.joined(self.threads.pop(a, None))
        elif function in ("fork", "vfork"):
            gdb.execute("monitor v.set vgdb-error 0", to_string=True)
            if result > 0:
                self.children[result] = self.note("child", end=None)
        elif function == "wait4" and result > 0:
            self.reaped(result, signed32(word(b, 4)) if b else None, None)
        elif function == "waitid" and result == 0 and c:
            code, pid, status = (word(c + 8, 4), word(c + 16, 4),
                                 word(c + 24, 4))
            self.reaped(pid, None, (code, status))
        elif function == "execve":
            self.run.exec = None  # it failed
        elif function == "kill" and result == 0 and a == self.parent:
            self.note("signal", signal=model.signal_name(b))

    def gathered(self, iov, count, size):
        data = b""
        for i in range(count):
            if len(data) >= size:
                break
            base, length = word(iov + 16 * i), word(iov + 16 * i + 8)
            data += memory(base, min(length, size - len(data)))
        return data

    def wrote(self, fd, data):
        stream = "stdout" if fd == 1 else "stderr"
        output = self.run.output
        step, past = self.run.current_step(), marked(self.run)
        if output and output[-1]["step"] == step and \
                output[-1]["stream"] == stream and \
                output[-1].get("past") == past.get("past"):
            output[-1]["data"] += data.decode("latin-1")
        else:
            output.append(dict({"step": step, "stream": stream,
                                "data": data.decode("latin-1")}, **past))

    def routine_name(self, address):
        function = self.run.program.function_at(address)
        return function.name if function is not None else None

    def reaped(self, pid, status, info):
        if status is not None and status & 0xff == 0x7f or status == 0xffff:
            return  # stopped or continued, not ended
        child = self.children.pop(pid, None)
        if child is None:
            return
        if info is not None:
            code, value = info
            child["end"] = {"status": value} if code == CLD_EXITED \
                else {"signal": model.signal_name(value)}
        elif status is None:
            child["end"] = {}
        elif status & 0x7f == 0:
            child["end"] = {"status": (status >> 8) & 0xff}
        else:
            child["end"] = {"signal": model.signal_name(status & 0x7f)}

    def joined(self, started):
        """A thread joined, which has ended: the one that step started,
        or one whose start was not seen."""
        if started is None:
            self.note("join", function=None, started=None)
        else:
            self.note("join", function=started["function"],
                      started=started["step"])

    def exec_started(self, path):
        HIDDEN.lift()  # gdb reads the path, which may be watched
        try:
            name = gdb.Value(path).cast(gdb.lookup_type("char").pointer()) \
                .string("latin-1", length=-1)
        except (gdb.error, gdb.MemoryError):
            name = None
        self.run.exec = dict(
            self.run.innermost() or {"function": None, "line": None},
            path=name, step=self.run.current_step())

    def note(self, kind, **what):
        row = self.run.current_row()
        entry = dict(step=row["step"] if row else None,
                     line=row["line"] if row else None, kind=kind, **what)
        self.run.others.append(entry)
        return entry
