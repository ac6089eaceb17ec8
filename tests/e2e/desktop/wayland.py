#!/usr/bin/python3
"""One program under Wayland: weston's headless backend with the pixman renderer, KWin drawing
into a window on an Xvfb of its own (--compositor kwin) or mutter's headless backend
(--compositor mutter), in a private XDG_RUNTIME_DIR, the program with QT_QPA_PLATFORM=wayland
in the stand-in world, checked by pictures of what the compositor drew, then by the desktop
sessions' one sequence of checks: with mutter's remote desktop or KWin's output window for a
pointer and keys, and under weston with the screen reader alone.

  wayland.py [--compositor C] --sandbox S --build B --program P --out DIR"""
import os
import sys
import time

import e2ekit as e
from e2ekit.desktop import weston
from e2ekit.desktop.kwin import KWin, KWinRun
from e2ekit.desktop.mutter import Mutter, MutterRun
from e2ekit.desktop.pictures import commonest_change, drawn_box
from e2ekit.desktop.programs import PROGRAMS, drawn
from e2ekit.desktop.reader import Reader, extents, press, role, states
from e2ekit.desktop.run import Run, pointer_checks


def main():
    args = e.arguments(choices={"--compositor": ("weston", "kwin", "mutter")})
    session = e.ReadSession(args)
    runtime = session.runtime
    import pyatspi
    binary = os.path.basename(args.program)
    name = PROGRAMS[binary]["name"]
    check = e.Checks()
    mutter = kwin = None
    if args.compositor == "mutter":
        mutter = Mutter(runtime, args.out)
        socket, shoot, stop = mutter.socket, mutter.screenshot, mutter.stop
    elif args.compositor == "kwin":
        kwin = KWin(runtime, args.out)
        socket, shoot, stop = kwin.socket, kwin.screenshot, kwin.stop
    else:
        compositor, socket = weston.start_weston(runtime, args.out)
        shoot = lambda path: weston.screenshot(runtime, socket, path)  # noqa: E731
        stop = lambda: e.stop(compositor)  # noqa: E731
    # What the compositor draws with no window: what a window changes stands out from it.
    desktop = shoot(os.path.join(args.out, "desktop.png"))
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    try:
        with session.program(env, launcher=("QT_QPA_PLATFORM=wayland",),
                             sandbox_args=("--wayland", socket)) as app:
            reader = Reader(pyatspi, name)
            e.wait_until("the program's window", lambda: reader.tops("frame"))

            def drawn_shot(what):
                return e.shot_when(lambda: shoot(os.path.join(args.out, f"{binary}-{what}.png")),
                                   lambda shot: all(ok for ok, _ in drawn(
                                       shot, drawn_box(shot, desktop), binary)))
            start = drawn_shot("start")
            box = drawn_box(start, desktop)
            check(box[2] - box[0] > 100 and box[3] - box[1] > 100, f"the window is drawn ({box})")
            for ok, what in drawn(start, box, binary):
                check(ok, what)
            if mutter:
                run = MutterRun(args, app, reader, check, mutter, desktop)
            elif kwin:
                run = KWinRun(args, app, reader, check, kwin)
            else:
                run = Run(args, None, app, reader, check)

            def about_alert():
                """About's alert as the compositor draws it, over the window where the drag
                left it."""
                moved = run.pointer and run.spec["background"] and run.spec["controls"]
                before = drawn_shot("moved") if moved else start
                buttons = {b.name: b for b in reader.find(
                    reader.tops("frame")[0], lambda n: role(n) == "push button")}
                if "About" not in buttons:
                    return
                press(buttons["About"])
                alert = e.wait_until_or_none(
                    lambda: [d for d in reader.tops("dialog") if "showing" in states(d)])
                check(bool(alert), "About opens its alert")
                if not alert:
                    return
                time.sleep(1)
                path = os.path.join(args.out, f"{binary}-alert.png")
                if kwin:
                    check_decorated_alert(check, kwin, path, extents(alert[0]))
                else:
                    check_alert(check, shoot(path), before, desktop, extents(alert[0]),
                                extents(reader.tops("frame")[0]))
                run.answer(alert[0], "Return")
            pointer_checks(run, about_alert)
            output = app.close()
            warnings = e.warnings(output)
            check(not warnings, f"the program printed no warning ({warnings[:3]})")
    finally:
        stop()
    return check.result()


def check_alert(check, shot, start, desktop, size, frame):
    """The alert is shown whole; its top band is its own: no title bar with buttons (Qt's
    default decoration draws minimise and maximise on a fixed-size alert), and so its title
    once, in its heading."""
    window = drawn_box(start, desktop)
    # What the alert brought: the new pixels of its background, the commonest new colour; not
    # the title bar Qt draws over its window (`frame`, the window's inside), drawn anew when
    # the window loses the focus to the alert.
    side = (window[2] - window[0] - frame[2]) // 2
    bar = (window[0], window[1], window[2], window[3] - side - frame[3])
    box = drawn_box(shot, start, commonest_change(shot, start), least=15, ignore=bar)
    cx, cy = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
    # Where a new window goes is the compositor's choice under Wayland: weston's desktop shell
    # picks a place of its own, parent or not, and mutter centres a child over its parent only
    # when GTK's own protocol calls it a dialog. Reported, not checked.
    over = window[0] <= cx < window[2] and window[1] <= cy < window[3]
    print(f"note    the alert {'opens' if over else 'does not open'} over its window "
          f"({box} on {window}): the compositor's placement")
    check(box[2] > box[0] and box[0] >= 0 and box[2] <= shot.width and box[3] <= shot.height,
          f"the alert is shown whole on the screen ({box})")
    _, _, w, h = size
    extra = (box[2] - box[0]) - w, (box[3] - box[1]) - h
    check(extra[1] <= 4, f"the alert is drawn at its own size, with no title bar over it "
                         f"({box[2] - box[0]}x{box[3] - box[1]} for {w}x{h})")
    # The top right corner, where a title bar's buttons would be: the alert's plain background.
    corner = (box[2] - 90, box[1], box[2] - 2, box[1] + 24)
    marks = shot.count(corner, lambda p: max(p) < 140)
    check(marks == 0, f"no minimise, maximise or close button over the alert ({marks} dark pixels)")


def check_decorated_alert(check, kwin, path, size):
    """Where the compositor decorates windows (KWin), the alert has its title bar and border and
    draws none of its own: the active window (the alert, as a new modal one is, once KWin has
    made it so) is its own size inside KWin's frame, and over that inside the picture shows a
    bar of the compositor's."""
    _, _, w, h = size

    def alert_active():
        boxes = kwin.active_window()
        x0, y0, x1, y1 = boxes["inside"] if boxes else (0, 0, 0, 0)
        return boxes if abs(x1 - x0 - w) <= 4 and abs(y1 - y0 - h) <= 4 else None
    boxes = (e.wait_until_or_none(alert_active) or kwin.active_window()
             or {"frame": (0, 0, 0, 0), "inside": (0, 0, 0, 0)})
    shot = kwin.screenshot(path)
    x0, y0, x1, y1 = boxes["inside"]
    check(abs(x1 - x0 - w) <= 4 and abs(y1 - y0 - h) <= 4,
          f"the alert is the active window and draws no title bar of its own "
          f"({x1 - x0}x{y1 - y0} for {w}x{h})")
    # Over the inside, within the frame: rows drawn mostly light, its title and buttons in them.
    bar, y = 0, y0 - 1
    while y >= max(0, boxes["frame"][1]) and shot.count(
            (x0, y, x1, y + 1), lambda p: sum(p) > 300) > (x1 - x0) // 2:
        bar, y = bar + 1, y - 1
    check(bar >= 16, f"the compositor gives the alert a title bar ({bar} rows over its inside "
                     f"{boxes['inside']}, its frame {boxes['frame']})")


if __name__ == "__main__":
    sys.exit(main())
