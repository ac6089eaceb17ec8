#!/usr/bin/env python3
"""The control panel at the edges of an operation, as a person meets them: quitting or closing
the window while a privileged operation still waits for its authentication, and a launcher that
left SIGCHLD ignored. The real program in its own Xvfb and stand-in world, driven with xdotool."""
import os
import sys
import time

import e2ekit as e
from e2ekit.panels import faces

IGNORE_SIGCHLD = ("/usr/bin/python3", "-c",
                  "import os, signal, sys; signal.signal(signal.SIGCHLD, signal.SIG_IGN); "
                  "os.execv(sys.argv[1], sys.argv[1:])")
ADDRESS = "10.0.0.7"
SENT = f"Command executed successfully with output: zorv: address set to {ADDRESS}"

# name, elevator mode, launcher, what is pressed, how the window goes, what must come out
CASES = [
    ("quit while the address is being set", "wait", (), "address", "ctrl+q", SENT),
    ("close the last window while ON runs", "wait", (), "on", "ctrl+w", None),
    ("launched with SIGCHLD ignored", "run", IGNORE_SIGCHLD, "address", "ctrl+q", SENT),
]


def focus(env, window):
    e.run_x(env, "xdotool", "windowfocus", "--sync", window)


def run_case(args, env, check, case):
    title, mode, launcher, press, leave, expected = case
    name = os.path.basename(args.program)
    with e.Program(args.sandbox, args.build, args.program, env, args.out,
                   {"elevator-mode": mode}, launcher) as app:
        window = e.wait_until("the panel's window", lambda: e.windows(env, name))[0]
        x, y, _, _, _ = e.settle(env, window)
        bands = sorted(faces(e.screenshot(env, os.path.join(args.out, "edges-start.png")), x, y))
        if len(bands) != 8:
            check(False, f"{title}: eight button faces ({len(bands)})")
            return
        band = bands[3] if press == "address" else bands[6]
        e.click(env, x + 60, (band[0] + band[1]) // 2)
        if press == "address":
            alert = e.wait_until("the address alert",
                                 lambda: [w for w in e.windows(env, name) if w != window])[0]
            e.settle(env, alert)
            focus(env, alert)
            e.run_x(env, "xdotool", "type", "--delay", "20", ADDRESS)
            e.key(env, "Return")
            e.wait_until("the alert to close", lambda: alert not in e.windows(env, name))
        e.wait_until("the authentication to be asked for", lambda: app.log("elevator.log"))
        focus(env, window)
        e.key(env, leave)
        if mode == "wait":
            e.wait_until("the window to go", lambda: window not in e.windows(env, name))
            time.sleep(1)
            check(not app.exited(), f"{title}: the program waits for the operation to end")
            with open(os.path.join(app.state, "standin", "elevator-go"), "w"):
                pass
        gone = e.wait_until("the program to end", lambda: app.exited())
        check(gone and app.process.returncode == 0,
              f"{title}: the program ends by itself once done (status {app.process.returncode})")
        output = app.output()
        if expected:
            check(expected in output, f"{title}: the outcome line is written ({output.strip()!r})")
        if press == "on":
            check(e.called(app.log("client.log"), "on"), f"{title}: the client was switched on")


def main():
    args = e.arguments()
    check = e.Checks()
    xvfb, env = e.start_xvfb()
    try:
        for case in CASES:
            try:
                run_case(args, env, check, case)
            except SystemExit as stop:
                check(False, f"{case[0]}: {stop}")
    finally:
        e.stop(xvfb)
    return check.result()


if __name__ == "__main__":
    sys.exit(main())
