#!/usr/bin/env python3
"""The README's demo as a newcomer meets it: `scripts/demo` on a display, from a build tree of
its own made anew, then ON pressed and the stand-in authentication dialog answered with the
keys, once with a password and Return, once with Escape. The client is switched on only when
the dialog was authenticated.

  e2e_demo.py --source DIR --out DIR"""
import glob
import os
import shutil
import subprocess
import sys

import e2ekit as e
from e2ekit.panels import faces

PROGRAM, AGENT = "ZORVApp-arm64", "zorv-standin-agent"
# Set-up and a build from nothing come before any window: a loaded 2-core machine takes
# minutes. The demo's end ends this wait too.
BUILD_PATIENCE = 1500

ANSWERS = [
    # (what, keys typed into the dialog, whether the client is switched on)
    ("authenticated", ("type:secret", "Return"), True),
    ("cancelled", ("Escape",), False),
]


def client_log(tmp, name="client.log"):
    logs = glob.glob(os.path.join(tmp, "zorv-demo-state.*", "standin", name))
    if not logs:
        return b""
    with open(logs[0], "rb") as f:
        return f.read()


def run_demo(args, env, check, build, answer):
    what, keys, switched_on = answer
    tmp = os.path.join(args.out, f"tmp-{what}")
    shutil.rmtree(tmp, ignore_errors=True)
    os.makedirs(tmp)
    log_path = os.path.join(args.out, f"demo-{what}.log")
    with open(log_path, "w") as log:
        demo = e.spawn([os.path.join(args.source, "scripts", "demo")], env=dict(
            env, ZORV_BUILD_DIR=build, TMPDIR=tmp), stdout=log, stderr=subprocess.STDOUT,
            start_new_session=True)
    e.watch("scripts/demo", demo, e.said_in(log_path))
    try:
        window = e.wait_until("the control panel's window",
                              lambda: e.windows(env, PROGRAM), BUILD_PATIENCE)[0]
        x, y, _, _, _ = e.settle(env, window)
        bands = sorted(faces(e.screenshot(env, os.path.join(args.out, f"{what}-start.png")), x, y))
        check(len(bands) == 8, f"{what}: the panel shows its eight buttons ({len(bands)})")
        if len(bands) != 8:
            return
        on = bands[6]
        e.click(env, x + 60, (on[0] + on[1]) // 2)
        dialog = e.wait_until("the authentication dialog", lambda: e.windows(env, AGENT))[0]
        e.settle(env, dialog)
        e.run_x(env, "xdotool", "windowfocus", "--sync", dialog)
        for key in keys:
            if key.startswith("type:"):
                e.run_x(env, "xdotool", "type", "--delay", "20", key[5:])
            else:
                e.key(env, key)
        e.wait_until("the dialog to close", lambda: not e.windows(env, AGENT))
        # As a real agent shows the operation's polkit action, not "run /bin/sh".
        asked = client_log(tmp, "agent.log").decode(errors="replace").strip()
        check(asked == "Authentication is required to switch the ZORV client on",
              f"{what}: the dialog names the change ({asked!r})")
        if switched_on:
            on_ran = e.wait_until_or_none(lambda: e.called(client_log(tmp), "on"))
        else:
            # A refused authentication runs nothing; were it taken for a yes, the client would
            # be switched on at once: a few seconds show it.
            e.wait_until_or_none(lambda: e.called(client_log(tmp), "on"), 3)
            on_ran = e.called(client_log(tmp), "on")
        check(bool(on_ran) == switched_on,
              f"{what}: the client is {'switched on' if switched_on else 'left as it was'}")
        e.run_x(env, "xdotool", "windowfocus", "--sync", window)
        e.key(env, "ctrl+q")
        e.wait_until_or_none(lambda: demo.poll() is not None, 30)
    finally:
        e.stop(demo)
    check(demo.returncode == 0, f"{what}: the demo ends with its program ({demo.returncode})")
    left = glob.glob(os.path.join(tmp, "zorv-demo-state.*"))
    check(not left, f"{what}: the demo leaves no state behind ({left})")


def main():
    args = e.arguments("--source", "--out")
    check = e.Checks()
    build = os.path.join(args.out, "build")
    shutil.rmtree(build, ignore_errors=True)
    with e.Session("1280x800x24", None, args.out) as env:
        for answer in ANSWERS:
            run_demo(args, env, check, build, answer)
    return check.result()


if __name__ == "__main__":
    sys.exit(main())
