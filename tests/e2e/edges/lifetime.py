#!/usr/bin/env python3
"""Nothing a test starts outlives it, even when the test is killed at its time-out: a test that
has its X server, window manager and a program in the stand-in world running is killed with
SIGKILL, and none of what it started may be left, even a window manager stuck as it ends.

  lifetime.py --sandbox S --build B --program P --out DIR"""
import os
import shutil
import signal
import subprocess
import sys

import e2ekit as e

# The killed test: prints the pids of what it started once the program's window is up, then
# waits to be killed.
VICTIM = """
import os, sys, time
import e2ekit as e
session = e.Session("800x600x24", {wm!r}, {out!r})
env = session.env
app = e.Program({sandbox!r}, {build!r}, {program!r}, env, {out!r})
e.wait_until("the window", lambda: e.windows(env, os.path.basename({program!r})))
print(session.xvfb.pid, app.process.pid, session.xvfb.display,
      *(pid for pid, _ in e.group_members(session.wm.pid)), flush=True)
time.sleep(3600)
"""


def killed(args, wm, check):
    code = VICTIM.format(out=args.out, sandbox=args.sandbox,
                         build=args.build, program=args.program, wm=wm)
    victim = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True)
    xvfb, app, display, *wm_group = [int(p) for p in victim.stdout.readline().split()] or [None] * 3
    check(xvfb and app and wm_group, f"{wm}: the test started an X server, a window manager "
                                     f"and a program ({xvfb}, {wm_group}, {app})")
    # The window manager itself stuck as its test is killed (a loaded machine left xfwm4 alive
    # 30 s after its end): its end comes all the same.
    for pid in wm_group:
        if (e.stat_of(pid) or (None,))[0] == wm:
            os.kill(pid, signal.SIGSTOP)
    victim.send_signal(signal.SIGKILL)
    victim.wait()
    started = [("X server", xvfb), ("program", app)] + [("window manager's", p) for p in wm_group]
    pids = [pid for _, pid in started if pid]
    left = e.wait_until_or_none(lambda: not any(e.alive(p) for p in pids), 30)
    for name, pid in started:
        check(left or not e.alive(pid), f"{wm}: the {name} process {pid} ends with the killed test")
    for pid in pids:
        if e.alive(pid):
            os.kill(pid, signal.SIGKILL)
    # The killed test's X server could not give its display back: its lock goes here.
    if display is not None:
        e.release_display(display, xvfb)


def main():
    args = e.arguments()
    check = e.Checks()
    # openbox alone, and xfwm4 with the session bus it starts (GNOME's and KDE's start theirs
    # the same way).
    for wm in ("openbox", "xfwm4"):
        if shutil.which(wm):
            killed(args, wm, check)
        else:
            print(f"{wm}: not installed here")
    return check.result()


if __name__ == "__main__":
    sys.exit(main())
