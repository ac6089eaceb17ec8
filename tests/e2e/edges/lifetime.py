#!/usr/bin/env python3
"""Nothing a test starts outlives it, even when the test is killed at its time-out: a test that
has its X server, window manager and a program in the stand-in world running is killed with
SIGKILL, and none of what it started may be left.

  lifetime.py --sandbox S --build B --program P --out DIR"""
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
import e2elib as e  # noqa: E402

# The killed test: prints the pids of what it started once the program's window is up, then
# waits to be killed.
VICTIM = """
import os, sys, time
sys.path.insert(0, {e2e!r})
import e2elib as e
session = e.Session("800x600x24", "openbox", {out!r})
env = session.env
app = e.Program({sandbox!r}, {build!r}, {program!r}, env, {out!r})
e.wait_until("the window", lambda: e.windows(env, os.path.basename({program!r})))
print(session.xvfb.pid, session.wm.pid, app.process.pid, session.xvfb.display, flush=True)
time.sleep(3600)
"""


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def main():
    args = e.arguments()
    check = e.Checks()
    code = VICTIM.format(e2e=os.path.join(HERE, ".."), out=args.out, sandbox=args.sandbox,
                         build=args.build, program=args.program)
    victim = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True)
    *pids, display = [int(p) for p in victim.stdout.readline().split()] or [None]
    check(len(pids) == 3, f"the test started an X server, a window manager and a program ({pids})")
    victim.send_signal(signal.SIGKILL)
    victim.wait()
    left = e.wait_until_or_none(lambda: not any(alive(p) for p in pids), 30)
    for name, pid in zip(("X server", "window manager", "program"), pids):
        check(left or not alive(pid), f"the {name} ends with the killed test")
    for pid in pids:
        if alive(pid):
            os.killpg(pid, signal.SIGKILL)
    # The killed test's X server could not give its display back: its lock goes here.
    if display is not None:
        e.release_display(display, pids[0])
    return check.result()


if __name__ == "__main__":
    sys.exit(main())
