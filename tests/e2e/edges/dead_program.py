#!/usr/bin/env python3
"""A test whose program dies at once fails then, with what the program printed, in each kind of
session the tests wait in: a bare Xvfb, an X11 desktop with a screen reader, and Wayland. The
program here says what a real one said when it found no display, and aborts.

  dead_program.py --sandbox S --build B --out DIR"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
import e2ekit as e

LAST_WORDS = "qt.qpa.xcb: could not connect to display, said a stand-in"
# Named as a real program, for the scripts that look up what it should show.
PROGRAM = "zorvinfo"

SESSIONS = [
    # (what, script under tests/e2e, its own arguments)
    ("a bare Xvfb", "statuswindow/e2e_statuswindow.py", ("--tour",)),
    ("an X11 desktop with a screen reader", "desktop/x11.py", ("--wm", "openbox")),
    ("Wayland", "desktop/wayland.py", ()),
]


def main():
    args = e.arguments("--sandbox", "--build", "--out")
    check = e.Checks()
    folder = os.path.join(args.out, "program")
    os.makedirs(folder, exist_ok=True)
    program = os.path.join(folder, PROGRAM)
    with open(program, "w") as f:
        f.write(f"#!/bin/sh\necho '{LAST_WORDS}' >&2\nkill -ABRT $$\n")
    os.chmod(program, 0o755)
    for what, script, extra in SESSIONS:
        out = os.path.join(args.out, script.replace("/", "-"))
        # Well within the patience: a test that waits it out is killed and fails here.
        try:
            run = subprocess.run(
                [sys.executable, os.path.join(HERE, "..", script), "--sandbox", args.sandbox,
                 "--build", args.build, "--program", program, "--out", out, *extra],
                capture_output=True, text=True, timeout=e.PATIENCE // 2,
                preexec_fn=e.end_with_test)
            said = run.stdout + run.stderr
        except subprocess.TimeoutExpired as timed_out:
            run, said = None, f"still waiting after {timed_out.timeout} s"
        print(f"--- {what}:\n{said.strip()[-1500:]}")
        check(run is not None and run.returncode not in (0, 77),
              f"{what}: the test fails once its program has died")
        check("exited" in said and LAST_WORDS in said,
              f"{what}: the failure gives the program's end and what it printed")
        check("timed out" not in said, f"{what}: no wait runs out first")
    return check.result()


if __name__ == "__main__":
    sys.exit(main())
