#!/usr/bin/env python3
"""A window manager ends with its test's session, also one that crashes as the session ends: a
crashed KWin starts itself again a second later (`kwin_x11 --crashes 1 &`), and a copy that
outlives its session manages the next test's X server on the same display number, where it
takes the place of that test's own window manager.

GNOME's and KDE's window managers are each made to crash just before its session ends. Then
nothing of its session may be left, and a new X server on the same number must stay without a
window manager.

  sessions_end.py --build B --out DIR"""
import os
import signal
import subprocess
import sys
import time

import e2ekit as e

# GNOME's and KDE's window managers, by their own process's name (openbox and xfwm4 start
# nothing that outlives them).
PROCESS = {"mutter": "mutter", "kwin": "kwin_x11"}
# Longer than KWin waits before it starts again.
AFTERWARDS = 4


def managed(env):
    """The window manager that names itself on the root window, or None."""
    check = e.run_x(env, "xprop", "-root", "-notype", "_NET_SUPPORTING_WM_CHECK").stdout
    return check.split("#")[-1].strip() if "window id #" in check else None


def crash_as_it_ends(wm, home, check):
    session = e.Session("800x600x24", wm, home)
    number, pgid = session.xvfb.display, session.wm.pid
    own = [pid for pid, name in e.group_members(pgid) if name == PROCESS[wm]]
    check(len(own) == 1, f"{wm}: its process is in its session ({e.group_members(pgid)})")
    e.RUNNING.pop(session.wm, None)
    for pid in own:
        os.kill(pid, signal.SIGSEGV)
    session.__exit__(None, None, None)
    left = e.group_members(pgid)
    check(not left, f"{wm}: nothing of its session is left once the session has ended ({left})")

    # The next test's server on the same number, for longer than a crashed KWin waits.
    check(e.hold_display(number), f"{wm}: display :{number} is free once the session has ended")
    os.remove(e.X_LOCK.format(number))
    server = e.spawn(["Xvfb", f":{number}", "-screen", "0", "640x480x24", "-nolisten", "tcp",
                      "-noreset"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                     start_new_session=True)
    try:
        env = dict(os.environ, DISPLAY=f":{number}")
        env.pop("XAUTHORITY", None)
        e.wait_until(f"the new server on :{number}",
                     lambda: e.run_x(env, "xdpyinfo").returncode == 0, 30)
        time.sleep(AFTERWARDS)
        check(managed(env) is None,
              f"{wm}: the next server on :{number} has no window manager of an ended session "
              f"({managed(env)}; {e.x_servers()})")
    finally:
        e.stop(server)
        for pid, _ in e.group_members(pgid) + e.group_members(server.pid):
            os.kill(pid, signal.SIGKILL)


def main():
    args = e.arguments("--build", "--out")
    os.makedirs(args.out, exist_ok=True)
    runtime = e.own_session_bus(args.build)
    check = e.Checks()
    for wm in PROCESS:
        e.require(e.GNOME_KDE[wm])
        crash_as_it_ends(wm, runtime, check)
    return check.result()


if __name__ == "__main__":
    sys.exit(main())
