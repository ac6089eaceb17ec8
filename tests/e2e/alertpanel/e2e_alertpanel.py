#!/usr/bin/env python3
"""The alert panel as a person uses it, either edition: the real program in its own Xvfb and
stand-in world, About clicked and its alert confirmed with xdotool, checked by the colours on
screen and by what the stand-ins recorded. The screenshots (start, alert, detail view) stay in
--out; with --tour only they are taken, for the demo and the README."""
import os
import subprocess
import sys

import e2ekit as e
from e2ekit.desktop import programs

GRAY, GREEN, RED = (e.colour(c) for c in (programs.GRAY, programs.GREEN, programs.RED))
CYAN, ORANGE, WHITE = e.colour(programs.CYAN), e.colour(programs.ORANGE), (255, 255, 255)
CAPSULES = [(label, e.colour(c)) for label, c in programs.ALERT_PANEL_CAPSULES]


def blend(below, over, opacity):
    return tuple(round(o * opacity + b * (1 - opacity)) for b, o in zip(below, over))


def greenish(p):
    return p[1] - max(p[0], p[2]) > 40


def reddish(p):
    return p[0] - max(p[1], p[2]) > 60


def whitish(p):
    return min(p) >= 250


def light(p):
    """A white face under the style's faint shading, lighter than the window's background."""
    return min(p) >= 245


def window_colour(args, env):
    reference = subprocess.run(
        [args.sandbox, "--build", args.build, "--", "env", "QT_QPA_PLATFORM=xcb", args.palette],
        env=env, capture_output=True, text=True, check=True, timeout=60).stdout
    colours = dict(line.split() for line in reference.splitlines() if line.count(" ") == 1)
    return e.colour(colours["window"])


def start_full(args, env, check, shot, geometry):
    """The full edition's start: the tinted area, the capsules in order, the site label.
    Returns where to click About, or None."""
    x, y, w, h, _ = geometry
    check(w == 700 and 401 <= h <= 430,
          f"the window is the 700 x 400 area plus the link's 1-high slot ({w}x{h})")
    if args.palette:
        blue = blend(window_colour(args, env), e.colour("#007AFF"), 0.3)
        teal = blend(blue, e.colour("#30B0C7"), 0.3)
        beside, under = shot.pixel(x + w - 5, y + 395), shot.pixel(x + 5, y + 395)
        check(e.close(beside, blue, 3), f"blue at 0.3 beside the column ({beside}, expected {blue})")
        check(e.close(under, teal, 3), f"teal at 0.3 over it under the column ({under}, expected {teal})")

    # Down the column's middle, below the site label: the capsules' colours in order. The
    # label lies over the top of the first capsules, so each capsule is read at its left end.
    found = []
    for name, rgb in CAPSULES:
        box = shot.bounds((x, y + 20, x + w // 2, y + 400), rgb, 3)
        found.append((name, rgb, box))
    grays = [r for r in shot.runs(x + w // 4, y + 20, y + 400, GRAY, 3) if r[1] - r[0] >= 4]
    tops = {"About": grays[0][0] if grays else 0, "Settings": grays[-1][0] if grays else 0}
    for name, rgb, box in found[2:]:
        tops[name] = box[1]
    order = sorted(tops, key=tops.get)
    check(order == [n for n, _ in CAPSULES] and len(grays) >= 2,
          f"capsules top to bottom: {', '.join(order)}")
    for name, rgb, box in found:
        filled = shot.count(box, rgb, 3)
        check(filled > 400, f"{name} is filled with {rgb} ({filled} pixels)")
    white_text = shot.count((x + 100, found[-1][2][1], x + 250, found[-1][2][3]), WHITE, 40)
    check(white_text > 20, f"the capsule text is white ({white_text} pixels in Reload)")
    # Left of the window's own controls in the top right corner.
    label = shot.bounds((x, y, x + w - 100, y + 120), WHITE, 2)
    centre = (label[0] + label[2]) // 2 - x
    check(label[3] - label[1] >= 25 and 250 <= centre <= 350 and label[1] - y < 100,
          f"the white site label lies over the area's top, left of centre ({label})")
    check(shot.count((x + w // 2 + 10, y + 120, x + w - 10, y + 390), whitish) == 0,
          "no detail view at start")
    if not grays:
        return None
    about = grays[0]
    # Its lower part: the site label covers the top.
    return x + w // 4, about[1] - 3


def start_compact(check, shot, geometry):
    x, y, w, h, _ = geometry
    # In the solid frames, left of the standard faces: the first column with green in it.
    column = 1 + next((px for px in range(x, x + w // 2)
                       if any(greenish(shot.pixel(px, py)) for py in range(y, y + h, 2))), x)
    greens = [r for r in shot.runs(column, y, y + h, greenish) if r[1] - r[0] >= 8]
    reds = [r for r in shot.runs(column, y, y + h, reddish) if r[1] - r[0] >= 8]
    whites = [r for r in shot.runs(column, y, y + h, light) if r[1] - r[0] >= 8]
    check(len(whites) >= 2 and len(greens) == 1 and len(reds) == 1
          and whites[1][1] <= greens[0][0] < reds[0][0],
          f"About and Settings white, then ON green, then OFF red ({whites}, {greens}, {reds})")
    check(shot.count((x + w // 2 + 5, y, x + w, y + h), whitish) == 0, "no detail view at start")
    if not whites or not reds:
        return None
    return (column, (whites[0][0] + whites[0][1]) // 2), (reds[0][0] + reds[0][1]) // 2


def detail_area(shot, geometry, off_row):
    """Where the detail view shows: the full edition's right half below the site label, or
    right of the compact edition's buttons (past the end of the red OFF face)."""
    x, y, w, h, _ = geometry
    if off_row is None:
        return x + w // 2 + 5, y + 120, x + w - 5, y + h - 5
    right = max((px for px in range(x, x + w) if reddish(shot.pixel(px, off_row))), default=x)
    return right + 5, y, x + w - 5, y + h - 5


def field_shown(env, window, path, off_row):
    shot = e.screenshot(env, path)
    return shot.count(detail_area(shot, e.geometry(env, window), off_row), whitish) > 2000


def main():
    args = e.arguments(wm=True, flags=("--tour",), choices={"--edition": ("full", "compact")},
                       optional={"--palette": "prints the window colour the tints lie on"})
    name = os.path.basename(args.program)
    prefix = "alertpanel" if args.edition == "full" else "alertpanel-compact"
    check = e.Checks()
    with e.Session("1024x768x24", args.wm, args.out) as env:
        with e.Program(args.sandbox, args.build, args.program, env, args.out) as app:
            window = e.wait_until("the panel's window", lambda: e.windows(env, name))[0]
            geometry = e.settle(env, window)
            x, y, w, h, mapped = geometry
            start = e.screenshot(env, os.path.join(args.out, f"{prefix}-start.png"))
            first = geometry
            check(mapped == "IsViewable", f"the window is mapped ({mapped})")
            check(e.has_icon(env, window), "the window carries the program's icon")
            if args.edition == "full":
                about = start_full(args, env, check, start, geometry)
                off_row = None
            else:
                found = start_compact(check, start, geometry)
                about, off_row = found if found else (None, None)
            if about is None:
                return check.result()

            e.click(env, *about)
            alert = e.wait_until("the About alert",
                                 lambda: [wid for wid in e.windows(env, name) if wid != window])[0]
            ax, ay, aw, ah, amapped = e.settle(env, alert)
            shot = e.screenshot(env, os.path.join(args.out, f"{prefix}-alert.png"))
            check(amapped == "IsViewable", "the About alert is shown")
            check(e.called(app.log("client.log"), "-v") == 1, "About ran the version command once")
            ink = shot.count((ax, ay, ax + aw, ay + ah), (0, 0, 0), 90)
            check(ink > 100, f"the alert shows text ({ink} dark pixels)")

            e.run_x(env, "xdotool", "windowfocus", "--sync", alert)
            e.key(env, "Return")
            e.wait_until("the alert to close", lambda: alert not in e.windows(env, name))
            e.wait_until("the status command", lambda: e.called(app.log("client.log"), "-s"))
            path = os.path.join(args.out, f"{prefix}-detail.png")
            e.wait_until("the detail field", lambda: field_shown(env, window, path, off_row))
            # The compact window grows to the field; the shot once it has its size.
            geometry = e.settle(env, window)
            detail = e.screenshot(env, path)
            detail_column = detail_area(detail, geometry, off_row)
            box = detail.bounds(detail_column, WHITE, 2)
            check(box[2] - box[0] >= 200 and 20 <= box[3] - box[1] <= 60,
                  f"a one-line field fills the detail column ({box})")
            inside = detail.count((box[0] + 3, box[1] + 3, box[2] - 3, box[3] - 3), (0, 0, 0), 110)
            check(inside > 40, f"the field shows the version output ({inside} dark pixels)")
            check(app.log("elevator.log") == b"", "nothing ran as root")
            if args.tour:
                for shot in ("start", "alert"):
                    e.crop(os.path.join(args.out, f"{prefix}-{shot}.png"), first)
                e.crop(path, geometry)
    # The tour only takes the pictures; the checks are the test's.
    return 0 if args.tour else check.result()


if __name__ == "__main__":
    sys.exit(main())
