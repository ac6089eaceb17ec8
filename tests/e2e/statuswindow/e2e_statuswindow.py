#!/usr/bin/env python3
"""zorvinfo as a person sees it: its own Xvfb on a free display, the real program in the stand-in
world, a screenshot of the screen, and checks of what is drawn where. The screenshots stay in
--out."""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def start_xvfb():
    """Xvfb on a display number it picks itself; returns (process, display)."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        start_new_session=True)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        raise SystemExit("Xvfb did not start")
    return xvfb, ":" + number


def stop(process):
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def run_x(env, *cmd):
    return subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=30)


def wait_for_window(env, deadline):
    while time.monotonic() < deadline:
        found = run_x(env, "xdotool", "search", "--onlyvisible", "--classname", "zorvinfo")
        ids = found.stdout.split()
        if ids:
            return ids[0]
        time.sleep(0.1)
    raise SystemExit("no zorvinfo window appeared")


def geometry(env, window):
    info = run_x(env, "xwininfo", "-id", window).stdout
    fields = {}
    for line in info.splitlines():
        key, _, value = line.strip().partition(":")
        fields[key] = value.strip()
    return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
            int(fields["Width"]), int(fields["Height"]), fields["Map State"])


class Shot:
    """A screenshot as RGB rows, read through ImageMagick's binary PPM."""

    def __init__(self, path):
        data = subprocess.run(["convert", path, "ppm:-"], capture_output=True, check=True).stdout
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
        assert header, data[:20]
        self.width, self.height = int(header[1]), int(header[2])
        self.pixels = data[header.end():]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def count(self, box, wanted, tolerance):
        x0, y0, x1, y1 = box
        return sum(1 for y in range(max(0, y0), min(self.height, y1))
                   for x in range(max(0, x0), min(self.width, x1))
                   if max(abs(a - b) for a, b in zip(self.pixel(x, y), wanted)) <= tolerance)


def colour(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def shoot(args, env, mode, name):
    """Runs zorvinfo with the client in `mode`; returns the shot, the window box and the log."""
    state = tempfile.mkdtemp(prefix="state-", dir=args.out)
    os.makedirs(os.path.join(state, "standin"))
    with open(os.path.join(state, "standin", "client-mode"), "w") as f:
        f.write(mode + "\n")
    program = subprocess.Popen(
        [args.sandbox, "--build", args.build, "--state", state, "--",
         "env", "QT_QPA_PLATFORM=xcb", args.program],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        deadline = time.monotonic() + 60
        window = wait_for_window(env, deadline)
        log = os.path.join(state, "standin", "client.log")
        # The status has been read once the client was called and the window settled.
        while time.monotonic() < deadline and "\n2 -s\n" not in open(log).read():
            time.sleep(0.1)
        last, steady = None, 0
        while time.monotonic() < deadline and steady < 5:
            now = geometry(env, window)
            steady = steady + 1 if now == last else 0
            last = now
            time.sleep(0.1)
        time.sleep(0.5)  # the spinner's last frame gone
        path = os.path.join(args.out, f"statuswindow-{name}.png")
        subprocess.run(["import", "-window", "root", path], env=env, check=True, timeout=30)
        print(f"screenshot: {path}")
        return Shot(path), last, open(log).read()
    finally:
        stop(program)
        shutil.rmtree(state, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--sandbox", "--build", "--program", "--palette", "--out"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    failures = []

    def check(ok, what):
        print(("ok      " if ok else "FAILED  ") + what)
        if not ok:
            failures.append(what)

    xvfb, display = start_xvfb()
    try:
        env = dict(os.environ, DISPLAY=display)
        env.pop("XAUTHORITY", None)
        env.pop("QT_QPA_PLATFORM", None)
        reference = subprocess.run(
            [args.sandbox, "--build", args.build, "--", "env", "QT_QPA_PLATFORM=xcb", args.palette],
            env=env, capture_output=True, text=True, check=True, timeout=60).stdout
        colours = dict(line.split() for line in reference.splitlines() if line.count(" ") == 1)
        accent, background, ink = (colour(colours[k]) for k in ("accent", "window", "text"))

        normal, (x, y, w, h, mapped), _ = shoot(args, env, "normal", "normal")
        check(mapped == "IsViewable", f"the window is mapped ({mapped})")
        check(w > 50 and h > 50, f"the window has a size ({w}x{h})")

        # The globe: centred at the top, in the accent colour.
        globe = (x + w // 2 - 30, y, x + w // 2 + 30, y + 60)
        painted = normal.count(globe, accent, 8)
        check(painted >= 30, f"the globe is drawn in the accent colour {colours['accent']} "
                             f"({painted} pixels)")
        outside = normal.count((x, y, x + w // 2 - 40, y + 60), accent, 8)
        check(outside == 0, f"nothing else is in the accent colour beside the globe ({outside})")

        # The text: below the globe, in the text colour, on the window's background.
        below = (x, y + 60, x + w, y + h)
        text_ink = normal.count(below, ink, 60)
        check(text_ink >= 200, f"the status text is drawn below the globe ({text_ink} pixels)")
        area = max(1, (below[2] - below[0]) * (below[3] - below[1]))
        check(normal.count(below, background, 4) > area // 2, "the text lies on the window's background")

        # The same window with no status output: the globe alone, and no text below it.
        empty, (ex, ey, ew, eh, _), _ = shoot(args, env, "empty", "empty")
        check(empty.count((ex + ew // 2 - 30, ey, ex + ew // 2 + 30, ey + 60), accent, 8) >= 30,
              "with no output the globe is still drawn")
        check(eh < h, f"with no output the window is shorter ({eh} < {h})")
        empty_ink = empty.count((ex, ey + 60, ex + ew, ey + eh), ink, 60)
        check(empty_ink == 0, f"with no output no text is drawn ({empty_ink} pixels)")
    finally:
        stop(xvfb)

    print(f"{len(failures)} failed" if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
