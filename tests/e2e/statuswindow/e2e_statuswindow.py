#!/usr/bin/env python3
"""zorvinfo as a person sees it: its own Xvfb on a free display, the real program in the stand-in
world, a screenshot of the screen, and checks of what is drawn where. The screenshots stay in
--out. With --tour it only takes the README's screenshot."""
import os
import subprocess
import sys

import e2ekit as e

GLOBE_BAND = 60  # the globe and the margin above it, from the window's top edge


def shoot(args, env, mode, check):
    """zorvinfo with the client in `mode`, once its status has been read: (shot, geometry)."""
    with e.Program(args.sandbox, args.build, args.program, env, args.out,
                   {"client-mode": mode}) as app:
        window = e.wait_until("the zorvinfo window", lambda: e.windows(env, "zorvinfo"))[0]
        e.wait_until("the status command", lambda: e.called(app.log("client.log"), "-s"))
        geometry = e.settle(env, window)
        check(e.has_icon(env, window), "the window carries the program's icon")
        # The spinner's last frame gone once the window has taken the text's size.
        e.wait_until("the spinner to stop", lambda: e.settle(env, window) == geometry)
        return e.screenshot(env, os.path.join(args.out, f"statuswindow-{mode}.png")), geometry


def main():
    args = e.arguments(wm=True, flags=("--tour",), optional={
        "--palette": "prints the colours a program gets (not with --tour)"})
    check = e.Checks()
    if args.tour:
        with e.Session("1024x768x24", args.wm, args.out) as env:
            _, geometry = shoot(args, env, "normal", check)
            path = os.path.join(args.out, "statuswindow.png")
            os.replace(os.path.join(args.out, "statuswindow-normal.png"), path)
            e.crop(path, geometry)
        return 0
    if not args.palette:
        raise SystemExit("--palette is needed for the checks")
    with e.Session("1024x768x24", args.wm, args.out) as env:
        # The colours a program of ours gets on this display, made in the same run.
        reference = subprocess.run(
            [args.sandbox, "--build", args.build, "--", "env", "QT_QPA_PLATFORM=xcb", args.palette],
            env=env, capture_output=True, text=True, check=True, timeout=60).stdout
        colours = dict(line.split() for line in reference.splitlines() if line.count(" ") == 1)
        accent, background, ink = (e.colour(colours[k]) for k in ("accent", "window", "text"))

        normal, (x, y, w, h, mapped) = shoot(args, env, "normal", check)
        check(mapped == "IsViewable", f"the window is mapped ({mapped})")
        check(w > 50 and h > 50, f"the window has a size ({w}x{h})")

        # The globe: centred at the top, in the accent colour, and nothing else is.
        painted = normal.count((x + w // 2 - 30, y, x + w // 2 + 30, y + GLOBE_BAND), accent, 8)
        check(painted >= 30, f"the globe is drawn in the accent colour {colours['accent']} "
                             f"({painted} pixels)")
        beside = normal.count((x, y, x + w // 2 - 40, y + GLOBE_BAND), accent, 8)
        check(beside == 0, f"nothing beside the globe is in the accent colour ({beside})")

        # The text: below the globe, in the text colour, on the window's background.
        below = (x, y + GLOBE_BAND, x + w, y + h)
        text_ink = normal.count(below, ink, 60)
        check(text_ink >= 200, f"the status text is drawn below the globe ({text_ink} pixels)")
        area = (below[2] - below[0]) * (below[3] - below[1])
        check(normal.count(below, background, 4) > area // 2,
              "the text lies on the window's background")

        # No status output: the globe alone, no text below it, a shorter window.
        empty, (ex, ey, ew, eh, _) = shoot(args, env, "empty", check)
        alone = empty.count((ex + ew // 2 - 30, ey, ex + ew // 2 + 30, ey + GLOBE_BAND), accent, 8)
        check(alone >= 30, f"with no output the globe is still drawn ({alone} pixels)")
        check(eh < h, f"with no output the window is shorter ({eh} < {h})")
        empty_ink = empty.count((ex, ey + GLOBE_BAND, ex + ew, ey + eh), ink, 60)
        check(empty_ink == 0, f"with no output no text is drawn ({empty_ink} pixels)")
    return check.result()


if __name__ == "__main__":
    sys.exit(main())
