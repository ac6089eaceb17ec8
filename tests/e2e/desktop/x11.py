#!/usr/bin/python3
"""One program in a real X11 session: a window manager on its own Xvfb, its own session bus with
at-spi2-core's accessibility bus, the program in the stand-in world with accessibility on, and a
small screen reader (pyatspi) beside xdotool. Each button is pressed twice: with the pointer at
its centre, then through the Action interface; alerts, the window's own controls and shortcuts,
the background and the text views are checked as a person and a screen reader meet them.

  x11.py --wm WM --sandbox S --build B --program P --out DIR"""
import os
import sys

import e2ekit as e
from e2ekit.desktop.programs import PROGRAMS, drawn
from e2ekit.desktop.reader import Reader, listen, role, text_of
from e2ekit.desktop.run import pointer_checks
from e2ekit.desktop.x11 import X11Run, refused_install, text_property


def huge_status(session, env, args, check):
    """A million lines of status: the window within the screen and its first line at the top, in
    the picture and to a screen reader, which is given a short name; the keyboard takes the
    caret to the end and selects, and the screen reader is told."""
    import pyatspi
    lines = 1000000
    with session.program(env, modes={"client-mode": "lines"}) as app:
        reader = Reader(pyatspi, PROGRAMS["zorvinfo"]["name"], also=("zorvinfo",))
        run = X11Run(args, env, app, reader, check)
        found = e.wait_until_or_none(lambda: reader.find(
            run.frame(), lambda n: role(n) == "label" and n.name.startswith("line 0")))
        check(bool(found), "a million-line status shows to a screen reader, from its first line")
        if not found:
            return
        node = found[0]
        check(len(node.name) < 200, f"its name is short ({len(node.name)} characters)")
        text = node.queryText()
        check(text.characterCount == sum(len(f"line {i}\n") for i in range(lines)),
              f"the whole status reads through the Text interface ({text.characterCount})")
        x, y, w, h, _ = run.place()
        check(x >= 0 and y >= 0 and x + w <= 1280 and y + h <= 800,
              f"the window lies within the screen ({x},{y} {w}x{h})")
        cx, cy, cw, ch = text.getCharacterExtents(0, pyatspi.DESKTOP_COORDS)
        inside = x <= cx and y <= cy and cx + cw <= x + w and cy + ch <= y + h
        check(inside, f"its first character lies in the window ({cx},{cy} {cw}x{ch})")
        shot = e.screenshot(env, os.path.join(args.out, "zorvinfo-huge.png"))
        ink = shot.count((cx, cy, cx + 6 * cw, cy + ch), e.colour("#000000"), 90)
        check(ink >= 10, f"the first line is drawn where the screen reader says ({ink} pixels)")
        end = text.characterCount
        moved = listen(pyatspi, "object:text-caret-moved", lambda: run.key("ctrl+End"),
                       lambda heard: heard and heard[-1][0] == end)
        check(bool(moved) and moved[-1][0] == end and text.caretOffset == end,
              f"Ctrl+End takes the caret to the end, and the screen reader is told ({moved[-3:]})")
        selected = listen(pyatspi, "object:text-selection-changed",
                          lambda: run.key("shift+Up"), lambda heard: bool(heard))
        start, stop = text.getSelection(0) if text.getNSelections() else (0, 0)
        check(bool(selected) and stop == end and end - start == len(f"line {lines - 1}\n") + 1,
              f"Shift+Up selects from the end, and the screen reader is told ({start}, {stop})")
        app.close()


def main():
    args = e.arguments(wm=True)
    session = e.ReadSession(args)
    import pyatspi
    name = os.path.basename(args.program)
    check = e.Checks()
    with e.Session("1280x800x24", args.wm, args.out) as env:
        with session.program(env) as app:
            reader = Reader(pyatspi, PROGRAMS[name]["name"], also=(name,))
            run = X11Run(args, env, app, reader, check)
            run.frame()
            x, y, w, h, _ = run.place()
            titled = text_property(env, run.main_window(), "_NET_WM_NAME")
            known = reader.app().name
            check(titled == known == reader.name, f"the program is {reader.name!r} in its window's "
                                                  f"title and to a screen reader ({titled!r}, {known!r})")
            box = (x, y, x + w, y + h)
            shot = e.shot_when(
                lambda: e.screenshot(env, os.path.join(args.out, f"{name}-start.png")),
                lambda shot: all(ok for ok, _ in drawn(shot, box, name)))
            for ok, what in drawn(shot, box, name):
                check(ok, what)
            pointer_checks(run)
            output = app.close()
            warnings = [line for line in e.warnings(output) if "QWARN" in line or "Warning" in line]
            check(not warnings, f"no warnings ({warnings[:3]})")
        if name == "zorvinfo":
            huge_status(session, env, args, check)
        refused_install(session, env, args, check)
    return check.result()


if __name__ == "__main__":
    sys.exit(main())
