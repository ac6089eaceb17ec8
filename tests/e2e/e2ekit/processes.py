"""What a test starts: processes that end with it, and the watch that ends a wait once one
has exited."""
import ctypes
import os
import signal
import subprocess
import time

from .displays import release_display


PR_SET_PDEATHSIG = 1


def end_with_test():
    """Run in a child before it starts (preexec_fn): it is sent SIGTERM when the test ends, even
    when ctest kills the test at its time-out, so nothing a test starts outlives it."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def spawn(argv, preexec_fn=end_with_test, **kw):
    """subprocess.Popen for what a test starts: it ends with the test."""
    return subprocess.Popen(argv, preexec_fn=preexec_fn, **kw)


def stat_of(pid):
    """A process's (name, state, process group) from /proc, or None once it is gone. The name
    may hold spaces and parentheses, so the fields after it are read from its last ")"."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return None
    state, _, pgrp = stat[stat.rindex(")") + 2:].split()[:3]
    return stat[stat.index("(") + 1:stat.rindex(")")], state, int(pgrp)


def alive(pid):
    """Whether a process still runs: neither gone nor a zombie."""
    found = stat_of(pid)
    return found is not None and found[1] != "Z"


def group_members(pgid):
    """The live (not zombie) processes of a process group, as (pid, name)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        stat = stat_of(pid)
        if stat and stat[2] == pgid and stat[1] != "Z":
            found.append((int(pid), stat[0]))
    return found


def stop(process, grace=10):
    """Ends a process and everything in its process group, and returns once all of it is gone:
    a member that outlived it (a crashed KWin starts itself again a second later) would reach
    whatever next takes its display number."""
    RUNNING.pop(process, None)
    if process is None:
        return
    def gone():
        return process.poll() is not None and not group_members(process.pid)
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            # Not a group's leader, or its group has gone.
            if process.poll() is None:
                process.send_signal(sig)
        ends = time.monotonic() + grace
        while not gone() and time.monotonic() < ends:
            time.sleep(0.02)
        if gone():
            break
    process.wait()
    # An X server's display is free once it has ended.
    if getattr(process, "display", None) is not None:
        release_display(process.display, process.pid)


# What a test runs that its waits stand on (its program, the compositor), each with what it
# printed: a wait ends as soon as one has exited, failing with its words, never after a patience.
RUNNING = {}


def watch(name, process, said):
    """Waits end once `process` exits; `said()` gives what it printed."""
    RUNNING[process] = (name, said)


def said_in(path):
    """What a process that writes to the file at `path` has printed."""
    def said():
        with open(path, errors="replace") as f:
            return f.read()
    return said


def exited_one():
    """Why waiting is over: a watched process has exited (its status and last words), or None."""
    for process, (name, said) in list(RUNNING.items()):
        if process.poll() is not None:
            words = said().strip()[-3000:] or "(nothing)"
            return f"{name} exited ({process.returncode}); it printed:\n{words}"
    return None

