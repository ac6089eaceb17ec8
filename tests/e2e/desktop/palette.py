#!/usr/bin/python3
"""One program under openbox in a light and in a dark system palette (KDE's Breeze Dark in a
kdeglobals file, read by Qt's kde platform theme): every text a screen reader finds in its window,
its About alert and its detail view reads on what lies behind it on screen (WCAG 4.5:1),
measured on the screenshot by the palette test's own measure."""
import os
import subprocess
import sys
import tempfile
import time

import e2ekit as e
from e2ekit.desktop.programs import PROGRAMS
from e2ekit.desktop.reader import Reader, extents, press, role, states, status_shown

MINIMUM = 4.5
# Drawn as icons, not text.
ICONS = {"Close", "Minimise", "Globe", "Working…"}


def texts(reader, root):
    """The nodes that show text: buttons, labels, text views."""
    return [n for n in reader.find(root, lambda n: role(n) in (
        "push button", "label", "text", "entry", "link") and "showing" in states(n))
        if n.name not in ICONS]


def measure(args, env, reader, root, window, what, check):
    """Each text of `root` on the screenshot, its box the middle of where it lies. Where the
    panel's own style sets both colours (its button faces, its links) they are measured and
    reported, as the palette test does: the palette has no say there."""
    spec = PROGRAMS[os.path.basename(args.program)]
    styled = {label for label, _ in spec["buttons"]} if spec.get("styled") else set()
    x, y, w, h, _ = e.settle(env, window)
    shot = e.screenshot(env, os.path.join(args.out, f"{what.replace(' ', '-')}.png"))
    fx, fy, _, _ = extents(root)
    boxes, names, fixed = [], [], []
    for node in texts(reader, root):
        nx, ny, nw, nh = extents(node)
        left, top = x + nx - fx, y + ny - fy
        # The middle: clear of rounded corners and frames, where the letters are.
        inset_x, inset_y = min(8, nw // 4), nh // 4
        box = (max(left + inset_x, x), max(top + inset_y, y),
               min(left + nw - inset_x, x + w), min(top + nh - inset_y, y + h))
        if box[2] - box[0] >= 4 and box[3] - box[1] >= 4:
            boxes += [box[0], box[1], box[2] - box[0], box[3] - box[1]]
            names.append(node.name.splitlines()[0][:30] if node.name else role(node))
            fixed.append(node.name in styled or (spec.get("styled") and
                                                 role(node) == "link"))
    if not names:
        check(False, f"{what}: texts to measure")
        return
    out = subprocess.run([args.contrast, shot.path, *map(str, boxes)], capture_output=True,
                         text=True, check=True).stdout.split("\n")
    for name, line, by_style in zip(names, out, fixed):
        ratio, ink, background = line.split()
        seen = f"{what}: {name!r} reads {ratio}:1 ({ink} on {background})"
        if by_style:
            print(f"note    {seen}, colours set by the panel's style")
        else:
            check(float(ratio) >= MINIMUM, seen)


def main():
    args = e.arguments("--sandbox", "--build", "--program", "--contrast", "--out")
    session = e.ReadSession(args)
    import pyatspi
    binary = os.path.basename(args.program)
    name = PROGRAMS[binary]["name"]
    check = e.Checks()
    for palette in ("light", "dark"):
        config = tempfile.mkdtemp(prefix=f"config-{palette}-", dir=args.out)
        if palette == "dark":
            with open(os.path.join(config, "kdeglobals"), "wb") as f:
                f.write(subprocess.run([args.contrast, "kdeglobals"], capture_output=True,
                                       check=True).stdout)
        with e.Session("1280x800x24", "openbox", args.out) as env:
            env.update(QT_QPA_PLATFORMTHEME="kde", KDE_SESSION_VERSION="5",
                       XDG_CONFIG_HOME=config)
            with session.program(env) as app:
                reader = Reader(pyatspi, name)
                frame = e.wait_until("the window", lambda: reader.tops("frame"))[0]
                window = e.wait_until("its X window", lambda: e.windows(env, binary))[0]
                status_shown(reader, frame, binary)
                measure(args, env, reader, frame, window, f"{binary} {palette}", check)
                about = [b for b in reader.find(frame, lambda n: role(n) == "push button")
                         if b.name == "About"]
                if about:
                    press(about[0])
                    alert = e.wait_until_or_none(lambda: reader.tops("dialog"))
                    check(bool(alert), f"{palette}: About opens its alert")
                    if not alert:
                        continue
                    ids = e.wait_until("its X window",
                                       lambda: [w for w in e.windows(env, binary) if w != window])
                    measure(args, env, reader, alert[0], ids[-1], f"{binary} {palette} alert", check)
                    e.key(env, "Return")
                    detail = e.wait_until_or_none(lambda: reader.find(
                        reader.tops("frame")[0],
                        lambda n: n.name == "Last output" and "showing" in states(n)), 30)
                    check(bool(detail), f"{palette}: the detail view shows after OK")
                    if detail:
                        time.sleep(1)
                        measure(args, env, reader, reader.tops("frame")[0], window,
                                f"{binary} {palette} detail", check)
                app.close()
    return check.result()


if __name__ == "__main__":
    sys.exit(main())
