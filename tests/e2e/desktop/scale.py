#!/usr/bin/python3
"""One program at scale 1, 1.5 and 2 (QT_SCALE_FACTOR) under openbox: at each scale the window
is that much larger and holds that much more of what it draws (nothing clipped), and the
control panel's logo is as sharp as at scale 1 (an image drawn at the scale, not a small one
blown up), and a screen reader finds the window and a control where X has them; at scale 2 a
refusal's long reason shows whole inside its alert."""
import os
import sys

import e2ekit as e
from e2ekit.desktop.programs import DRAWN, PROGRAMS, drawn
from e2ekit.desktop.reader import Reader, extents, role, steady_extents
from e2ekit.desktop.x11 import refused_install

SCALES = (1, 1.5, 2)
# The logo's letters, over the top of the button column, at scale 1 from the window's top left.
LOGO = (178, 68, 330, 112)
FACE = e.colour("#8E8E93")
# The Qt releases whose AT-SPI bridge hands a screen reader device-independent pixels under
# QT_SCALE_FACTOR, as measured here: its extents are X's divided by the scale (Debian 12's 6.4.2,
# Debian 13's 6.8.2). A release not listed is held to X's pixels.
UNSCALED_BRIDGE = {(6, 4), (6, 8)}
# Pixels a screen reader's extents may differ from X's by (rounding of fractional scales).
SLACK = 3


def blur(shot, box):
    """Soft edge pixels per solid pixel of the white logo (on the gray face and the teal column):
    a sharp drawing has one ring of soft pixels around its solid ones at any scale, a blown-up
    one a ring as many pixels wide as the scale."""
    x0, y0, x1, y1 = box
    solid = soft = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            p = shot.pixel(x, y)
            light = min(p)
            if light >= 235:
                solid += 1
            elif light >= 90 and max(p) - min(p) < 30 and not e.close(p, FACE, 14):
                soft += 1
    return soft / solid if solid else float("inf")


def near(a, b):
    return all(abs(p - q) <= SLACK for p, q in zip(a, b))


def frame_of(reader):
    return e.wait_until("the program's window", lambda: reader.tops("frame"))[0]


def control(reader, binary):
    """The control checked: the first button where the program has them, else the status text
    once its command is in (the window has its final size then)."""
    if PROGRAMS[binary]["buttons"]:
        kind, test = "button", lambda n: role(n) == "push button"
    else:
        kind, test = "label", lambda n: role(n) == "label" and "state:" in n.name
    return kind, e.wait_until(f"a {kind}", lambda: [
        n for n in reader.find(frame_of(reader), test) if extents(n)[2] > 0])[0]


def check_reader(check, known, reader, control, scale, x_box, sizes):
    """The screen reader's extents of the frame are X's, and a control lies inside the window's
    X geometry at `scale` times its size at scale 1 (`sizes` keeps that)."""
    kind, node = control
    # A new window's own idea of its place can lag behind the window manager's placement.
    frame, node = steady_extents(frame_of(reader), node)
    fault = f"Qt {known[1]}'s AT-SPI bridge reports unscaled pixels"
    judge = (lambda ok, what: check.known(ok, what, fault)) if known[0] and scale != 1 else check
    judge(near(frame, x_box), f"at scale {scale} the screen reader's frame {frame} is X's {x_box}")
    nx, ny, nw, nh = node
    x, y, w, h = x_box
    sizes.setdefault(1, (nw, nh))
    w1, h1 = sizes[1]
    inside = x <= nx and y <= ny and nx + nw <= x + w and ny + nh <= y + h
    scaled = abs(nw - w1 * scale) <= SLACK and abs(nh - h1 * scale) <= SLACK
    judge(inside and scaled, f"at scale {scale} the screen reader's {kind} {node} lies inside "
                             f"X's window {x_box}, {scale} times {w1}x{h1}")


def main():
    args = e.arguments("--sandbox", "--build", "--program", "--out", "--qt")
    session = e.ReadSession(args)
    import pyatspi
    binary = os.path.basename(args.program)
    name = PROGRAMS[binary]["name"]
    qt = tuple(int(v) for v in args.qt.split(".")[:2])
    known = (qt in UNSCALED_BRIDGE, args.qt)
    print(f"Qt {args.qt}")
    check = e.Checks()
    seen, sizes = {}, {}
    with e.Session("2560x1600x24", "openbox", args.out) as env:
        for scale in SCALES:
            with session.program(env, launcher=(f"QT_SCALE_FACTOR={scale}",)) as app:
                window = e.wait_until("the window", lambda: e.windows(env, binary))[0]
                reader = Reader(pyatspi, name, also=(binary,))
                found = control(reader, binary)
                x, y, w, h, _ = e.settle(env, window)
                box = (x, y, x + w, y + h)
                check_reader(check, known, reader, found, scale, (x, y, w, h), sizes)
                shot = e.shot_when(
                    lambda: e.screenshot(env, os.path.join(args.out, f"{binary}-scale-{scale}.png")),
                    lambda shot: all(ok for ok, _ in drawn(shot, box, binary)))
                counts = [shot.count(box, e.colour(c), t) for c, t, _ in DRAWN[binary]]
                seen[scale] = (w, h, counts, shot, x, y)
                if scale != 1:
                    for ok, what in drawn(shot, box, binary):
                        check(ok, f"at scale {scale}: {what}")
                output = app.close()
                # The next scale's window is the only one of its name.
                e.wait_until("the window to go", lambda: not e.windows(env, binary))
                warnings = e.warnings(output)
                check(not warnings, f"at scale {scale} no warning ({warnings[:3]})")
        # A long reason wraps inside its alert at the largest scale too.
        refused_install(session, env, args, check, launcher=(f"QT_SCALE_FACTOR={SCALES[-1]}",))

    w1, h1, counts1, shot1, x1, y1 = seen[1]
    for scale in SCALES[1:]:
        w, h, counts, shot, x, y = seen[scale]
        check(abs(w - w1 * scale) <= 3 and abs(h - h1 * scale) <= 3,
              f"at scale {scale} the window is {scale} times as large ({w1}x{h1} -> {w}x{h})")
        # Areas grow with the square of the scale; a clipped part draws less than that.
        for (colour, _, _), n1, n in zip(DRAWN[binary], counts1, counts):
            check(n >= 0.8 * n1 * scale * scale,
                  f"at scale {scale} {colour} covers {scale}² as much ({n1} -> {n} pixels)")
        if name == "ZORVApp":
            logo1 = blur(shot1, (x1 + LOGO[0], y1 + LOGO[1], x1 + LOGO[2], y1 + LOGO[3]))
            logo = blur(shot, tuple(int(v * scale) + (x if i % 2 == 0 else y)
                                    for i, v in enumerate(LOGO)))
            # Sharp: the ring of soft pixels stays one pixel wide while the solid area grows.
            check(logo <= logo1 * 0.8, f"at scale {scale} the logo is drawn sharp (soft/solid "
                                       f"{logo1:.2f} at 1, {logo:.2f} at {scale})")
    return check.result()


if __name__ == "__main__":
    sys.exit(main())
