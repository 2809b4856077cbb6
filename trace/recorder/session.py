"""The recorder's session with gdb: its settings, the connection to
valgrind's gdbserver, the breakpoints, the loop over the program's stops,
the clock that ends a run that takes too long, and the rows so far for
the command to show."""
import os
import signal
import threading
import time

import gdb

import memcheck
import model
from .breakpoints import Breakpoints
from .callers import note_callers, own_frame_line
from .focus import Focus
from .literals import signed
from .past import marked, run_on
from .program import Program, Refused
from .progress import Progress, model_text
from .run import Run
from .syscalls import Syscalls


def settings(debug):
    gdb.execute("set confirm off")
    gdb.execute("set pagination off")
    gdb.execute("set width unlimited")
    gdb.execute("set debuginfod enabled off")
    gdb.execute("set breakpoint always-inserted on")
    # valgrind stops at a breakpoint's own address, never past it: else
    # gdb, on a stop just after a one-byte instruction with a breakpoint
    # (a break's nop), takes the pc back onto it, a line that never ran.
    gdb.execute("set remote swbreak-feature-packet on")
    # main has a caller, which a FinishBreakpoint on main needs.
    gdb.execute("set backtrace past-main on")
    gdb.execute("set python print-stack %s" % ("full" if debug else "none"))


class Clock:
    """Past the deadline a run ends at the next stop.  A program that runs
    on without reaching a line of its own (blocked, or in a long call), or
    a set-up that takes too long, is stopped as ^C stops it, which
    valgrind's gdbserver reports as a stop of no kind; one that stops
    often is not, as an interrupt that crosses one of its stops can be
    lost."""

    def __init__(self, deadline):
        self.expired = threading.Event()
        self.lock = threading.Lock()
        self.since = None  # since when gdb has waited, on it or the program
        self.sent = self.stopped = False
        self.timer = threading.Timer(max(0.0, deadline - time.monotonic()),
                                     self.interrupt)
        self.timer.daemon = True
        self.timer.start()

    def waiting(self):
        self.since = time.monotonic()

    def done_waiting(self):
        with self.lock:
            self.since = None

    def interrupt(self):
        self.expired.set()
        while True:
            with self.lock:
                began = self.since
                if self.stopped:
                    return
                if began is not None and time.monotonic() - began > 0.5:
                    self.sent = True
                    os.kill(os.getpid(), signal.SIGINT)
                    return
            time.sleep(0.1)

    def stop(self):
        """No interrupt from here on; one sent as the run ended is taken
        here, not in the writing of the model."""
        try:
            with self.lock:
                self.stopped = True
                self.since = None
            self.timer.cancel()
            if self.sent:
                for _ in range(5):
                    time.sleep(0.02)
        except KeyboardInterrupt:
            pass


def trace(config):
    """Runs the program to its end, or the cap or the clock's, and gives
    the model of what it did."""
    clock = Clock(config.deadline)
    settings(config.debug)
    program = run = None
    try:
        # Without these there is no trace at all: they are not cut short
        # (the command's grace bounds them), and take well under a second.
        connect(config.vgdb)
        program = Program()
        # gdb takes longer to set each breakpoint than the last: a few
        # thousand lines can take longer than the whole run may.
        main_thread = gdb.selected_thread()
        clock.waiting()
        points = Breakpoints(program, main_thread)
        run = Run(program, config.steps, config.pictures,
                  memcheck.Log(config.xml) if config.xml else None)
        points.main_thread = main_thread
        points.syscalls = Syscalls(run, main_thread)
        if config.function:
            points.focus = Focus(run, points, config.function)
        clock.done_waiting()
        stop = {}
        gdb.events.stop.connect(lambda event: stop.update(event=event))
        gdb.events.exited.connect(lambda event: stop.update(exit=event))
        kept = {}
        loop(run, points, clock, stop, Progress(
            config.progress, config.so_far,
            lambda: so_far(program, run, config.timeout, kept,
                           config.function)))
    except KeyboardInterrupt:
        # Or as a quit, when it came as the program stopped.
        if program is None or not clock.expired.is_set():
            raise Refused("was interrupted") from None
    finally:
        clock.stop()
    end = {"how": "timeout", "seconds": config.timeout, "errors": 0}
    if run is not None:
        if run.end is None:
            run.end = end
        elif not run.calls:
            raise Refused("never reached main")
        ended(run)
        run.end["errors"] = len(run.errors)
        if run.capped is not None:
            run.end["capped"] = run.capped
        end = run.end
    try:
        gdb.execute("kill", to_string=True)
    except gdb.error:
        pass
    return model_of(program, run, end, traced=config.function)


def connect(vgdb):
    try:
        gdb.execute("target remote | " + vgdb, to_string=True)
    except gdb.error as error:
        raise Refused("could not start under valgrind: %s" % error)


def loop(run, points, clock, stop, progress):
    while run.end is None:
        stop.clear()
        try:
            run.moved()
            clock.since = time.monotonic()
            gdb.execute("continue", to_string=True)
        except gdb.error as error:
            if "exit" not in stop:
                raise Refused("gdb: %s" % error)
        finally:
            clock.since = None
        if "exit" in stop:
            event = stop["exit"]
            if run.exec is not None:
                run.end = dict(how="exec", **run.exec)
            elif hasattr(event, "exit_code"):
                run.end = {"how": "exit", "status": event.exit_code}
            else:
                run.end = run.signalled or {"how": "killed"}
            return
        if clock.expired.is_set():
            return  # a stop past the deadline is no part of the run
        handle(run, points, stop.get("event"))
        progress.note(run)
        if run.end is not None and run.end["how"] == "cap":
            run_on(run, points)


def handle(run, points, event):
    """One stop of the program."""
    # Another thread's stop is no row of main's, nor a call or a return.
    own = gdb.selected_thread() == points.main_thread
    if run.pending:
        for item in run.pending:
            if item[0] != "return":
                run.watches.access(item[1], own)
            elif own:
                run.returned(*item[1:])
        run.pending.clear()
        if points.focus is not None:
            points.focus.returned(run)
        # A watchpoint can trigger on the last instruction of a line, and
        # gdb then reports both in one stop, in any thread.
        if own and points.at_line(event):
            run.watches.instructions.undefine_frame_stores(run)
            run.line_stop()
        return
    # memcheck stops the program at each error it reports: a stop of no
    # kind, a SIGTRAP, or, at the address of a breakpoint, the breakpoint
    # again, which is then no new run of its line.
    if memory_errors(run) and own and \
            isinstance(event, gdb.BreakpointEvent):
        run.watches.reported_before = gdb.newest_frame().pc()
    signal_name = program_signal(event)
    if signal_name is not None:
        run.signalled = {"how": "signal", "signal": signal_name,
                         "where": run.innermost()}
        # The program runs on with the signal, which ends it unless it
        # handles or ignores it; gdb would keep these two from it.
        if signal_name in ("SIGTRAP", "SIGINT"):
            run.end = run.signalled
        return
    run.signalled = None  # it ran on: handled or ignored
    if isinstance(event, gdb.BreakpointEvent):
        hit = [b for b in event.breakpoints if b.is_valid()]
        if not hit:
            return
        numbers = points.syscalls.stopped([b.number for b in hit])
        if not numbers:
            return
        if any(b in points.exits for b in hit):
            exit_called(run, points.main_thread)
            return
        # The other threads' allocations and rows are not traced.
        if not own:
            return
        if points.focus is not None:
            points.focus.entered(run, event)
        # An allocation can return at the start of a line: the block first.
        heap = run.heap.stopped(numbers)
        if not heap or points.at_line(event):
            run.watches.instructions.undefine_frame_stores(run)
            run.line_stop()


def program_signal(event):
    """The signal that stopped the program, if one did: memcheck's stops
    at its errors come as a SIGTRAP too, but with no signal behind them."""
    if isinstance(event, gdb.BreakpointEvent) or \
            not isinstance(event, gdb.StopEvent):
        return None
    name = getattr(event, "stop_signal", None)
    if name not in (None, "SIGTRAP"):
        return name
    try:
        number = int(gdb.parse_and_eval("$_siginfo.si_signo"))
    except gdb.error:
        return None
    return "SIGTRAP" if number == signal.SIGTRAP else None


def memory_errors(run):
    """memcheck stopped the program at an error: each it reported since,
    at the row that was running, with the block it was about."""
    if run.log is None:
        return False
    step = run.current_step()
    frame = gdb.newest_frame()
    new = run.log.new_errors()
    for error in new:
        if error["kind"] in memcheck.LEAKS:
            continue
        line = memcheck.own_line(error["stack"], run.program.filename)
        near = memcheck.block_start(error)
        block = run.heap.block_at(near[0]) if near else None
        run.errors.append({
            "step": step, "line": line or own_frame_line(run, frame),
            "kind": error["kind"], "what": error["what"],
            "size": memcheck.access_size(error),
            "block": block.index if block else None,
            "relation": near[1] if near else None,
            "offset": near[2] if near else None,
            "freed": bool(near and near[4]),
            "address": memcheck.stray_address(error),
            "aux": [text for text, _ in error["aux"]], **marked(run)})
    return bool(new)


def exit_called(run, main_thread):
    """exit, _exit or _Exit: the status it was given and where."""
    run.unwatch_all()
    if run.exit_call is not None or run.calls and run.calls[0].returned:
        return  # exit's own _exit, or the exit after main
    place = run.innermost()
    status = signed(int(gdb.newest_frame().read_register(
        "rdi")).to_bytes(8, "little")[:4], True)
    if place is None and run.calls and \
            gdb.selected_thread() == main_thread:
        # Called by the C library with main's result: main returned,
        # though its return was not caught, as in a program that ran
        # threads.
        main_returned(run.calls[0], status)
        return
    run.exit_call = dict(place or {"function": None, "line": None},
                         status=status, step=run.current_step())


def main_returned(call, status):
    void = call.function.symbol.type.target().code == gdb.TYPE_CODE_VOID
    call.result = None if void else model.text(str(status))
    call.returned = True


def ended(run):
    """How the run ended, and the frames still open closed."""
    if run.end["how"] in ("exit", "killed") and run.exit_call is None:
        main_call = run.calls[0] if run.calls else None
        if main_call is not None and main_call.returned:
            run.end["main"] = main_call.result
    if run.exit_call is not None:
        run.end["exit_call"] = run.exit_call
    note_callers(run)
    for call in list(run.stack):
        run.close(call)


def so_far(program, run, seconds, kept, function=None):
    """The model of the rows so far as JSON, as the timeout would end the
    run now, the run left as it is: the rows still running keep the values
    read at their start, as when their frames are closed.  kept, the text
    of the rows that had ended, from the writes before; function, the one
    --function traces."""
    end = {"how": "timeout", "seconds": seconds, "errors": len(run.errors)}
    if run.capped is not None:
        end["capped"] = run.capped
    if run.exit_call is not None:
        end["exit_call"] = run.exit_call
    running = {id(call.current): (call.snapshot, call.globals_snapshot,
                                  call.heap_snapshot)
               for call in run.stack if call.current is not None}
    unfinished = set(running) | {id(run.last_row)}
    return model_text(model_of(program, run, end, running, function),
                      [call.rows for call in run.calls], kept, unfinished)


def model_of(program, run, end, running=None, traced=None):
    """The model; without a run, of one stopped before it began; running,
    the values of rows still running, by the id of each; traced, the
    function --function traces."""
    def row(r):
        values, globals_now, heap = (running or {}).get(
            id(r), (r["values"], r.get("globals", []), r.get("heap", [])))
        # A row's callers only where they were read.
        return dict({"step": r["step"], "line": r["line"], "values": values,
                     "globals": globals_now, "heap": heap,
                     "frame": r["frame"]},
                    **{k: r[k] for k in ("callers",) if k in r})

    def fn(function):
        return {"name": function.name,
                "columns": [dict({"name": c["name"],
                                  "type": str(c["sym"].type)},
                                 **({"storage": False}
                                    if "scope_end" in c else {}),
                                 **({"static": True}
                                    if c["sym"].addr_class ==
                                    gdb.SYMBOL_LOC_STATIC else {}))
                            for c in function.cols]}
    calls = []
    for call in run.calls if run else []:
        calls.append({
            "function": call.function.name, "step": call.step,
            "args": call.args, "entry": call.entry_values,
            "return": call.return_values, "result": call.result,
            "returned": call.returned,
            "rows": [row(r) for r in call.rows]})
    functions = {}
    for call in run.calls if run else []:
        functions[call.function.name] = fn(call.function)
    functions.setdefault(program.main.name, fn(program.main))
    found = {
        "blocks": run.heap.model(), "blocks_more": run.heap.more,
        "errors": run.errors, "accesses": run.watches.accesses,
        "accesses_by_others": run.watches.others,
        "unwatched": run.watches.unwatched, "output": run.output,
        "others": run.others} if run \
        else {"blocks": [], "blocks_more": 0, "errors": [], "accesses": [],
              "accesses_by_others": False, "unwatched": [], "output": [],
              "others": []}
    return dict(found, **{
        "version": model.VERSION,
        "source": {"filename": program.filename,
                   "compdir": program.compdir},
        "functions": functions,
        "globals": [{"name": s.name, "type": str(s.type)}
                    for s in program.globals],
        "calls": calls,
        "end": end,
    }, **({"function": traced} if traced else {}))
