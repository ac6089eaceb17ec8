#!/usr/bin/python3
"""One program under Wayland: weston's headless backend with the pixman renderer, KWin drawing
into a window on an Xvfb of its own (--compositor kwin) or mutter's headless backend
(--compositor mutter), in a private XDG_RUNTIME_DIR, the program with QT_QPA_PLATFORM=wayland
in the stand-in world, checked by pictures of what the compositor drew. Under weston and KWin
a screen reader (AT-SPI's Action interface) opens the alert; what is checked is what is
drawn."""
import collections
import glob
import os
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
import e2elib as e  # noqa: E402
from programs import PROGRAMS, drawn  # noqa: E402
from kwin import KWin  # noqa: E402
from mutter import Mutter  # noqa: E402
from session import Reader, Run, extents, gone, press, role, states  # noqa: E402

WESTON_INI = """[core]
shell=desktop-shell.so
idle-time=0
[shell]
background-color=0xff000000
panel-position=none
locking=false
animation=none
startup-animation=none
"""


def start_weston(runtime, out):
    """weston on a socket of its own in `runtime`; returns (process, socket path)."""
    ini = os.path.join(out, "weston.ini")
    with open(ini, "w") as f:
        f.write(WESTON_INI)
    name = f"zorv-wayland-{os.getpid()}"
    log_path = os.path.join(out, "weston.log")
    log = open(log_path, "w")
    weston = e.spawn(
        ["weston", "--backend=headless-backend.so", "--use-pixman", "--debug", f"--socket={name}",
         "--width=1280", "--height=800", f"--config={ini}"],
        env=dict(os.environ, XDG_RUNTIME_DIR=runtime), stdout=log, stderr=subprocess.STDOUT,
        start_new_session=True)
    socket = os.path.join(runtime, name)
    e.watch("weston", weston, e.said_in(log_path))
    e.wait_until("weston's socket", lambda: weston.poll() is None and os.path.exists(socket))
    return weston, socket


def screenshot(runtime, socket, path):
    """The whole output through weston's screenshooter (allowed by --debug)."""
    folder = os.path.dirname(path)
    for old in glob.glob(os.path.join(folder, "wayland-screenshot*.png")):
        os.remove(old)
    subprocess.run(["weston-screenshooter"], cwd=folder, check=True, timeout=30,
                   env=dict(os.environ, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=socket))
    os.replace(glob.glob(os.path.join(folder, "wayland-screenshot*.png"))[0], path)
    print(f"screenshot: {path}")
    return e.Shot(path)


# How far a pixel may stray and still be the same: mutter dithers its desktop's gradient anew
# with each frame.
SAME = 3


def drawn_box(shot, before, face=None, least=1, ignore=(0, 0, 0, 0)):
    """The box of what differs from `before`, only pixels near the colour `face` when given, in
    rows and columns with at least `least` of them (a stray change elsewhere, such as a pressed
    button, stays out), none inside the box `ignore`. Read on every other row and column, then
    to the pixel at its edges: a window's place comes from this box, and mutter centres one of
    an odd size on an odd row."""
    def changed(x, y):
        if ignore[0] <= x < ignore[2] and ignore[1] <= y < ignore[3]:
            return False
        p = shot.pixel(x, y)
        if face and not e.close(p, face, 3):
            return False
        return not e.close(before.pixel(x, y), p, SAME)

    xs, ys = collections.Counter(), collections.Counter()
    for y in range(0, shot.height, 2):
        for x in range(0, shot.width, 2):
            if changed(x, y):
                xs[x] += 1
                ys[y] += 1
    xs = [x for x, n in xs.items() if n >= least]
    ys = [y for y, n in ys.items() if n >= least]
    if not xs or not ys:
        return (0, 0, 0, 0)

    def column(x):
        return 0 <= x < shot.width and sum(changed(x, y) for y in range(0, shot.height, 2)) >= least

    def row(y):
        return 0 <= y < shot.height and sum(changed(x, y) for x in range(0, shot.width, 2)) >= least
    x0, y0, x1, y1 = min(xs), min(ys), max(xs), max(ys)
    return (x0 - column(x0 - 1), y0 - row(y0 - 1), x1 + 1 + column(x1 + 1), y1 + 1 + row(y1 + 1))


def with_pointer(run):
    """What the X11 sessions check with the pointer and keys after the drag, in their order."""
    if run.spec["buttons"]:
        run.press_every_button()
        run.one_alert_at_a_time()
    if run.spec["detail"]:
        run.detail_text()
    run.shortcuts()


# The most Qt's own decoration adds at a side and over the top.
DECORATION_SIDE, DECORATION_TOP = 10, 60


class PointerRun(Run):
    """The X11 session's clicks, keys and shortcuts where the compositor takes a person's
    pointer and keys (mutter's remote desktop). Where a control lies comes from the screen
    reader, within its window, and from the picture, for the window: a Wayland client knows
    no place of its own. What only an X11 window manager tells is left out: stacking, WM
    states, the clipboard (no tool here reads mutter's)."""

    def __init__(self, args, app, reader, check, mutter, desktop):
        super().__init__(args, None, app, reader, check)
        self.mutter, self.desktop = mutter, desktop
        self.shots, self.at = 0, None

    def click(self, x, y):
        self.mutter.click(x, y)

    def key(self, keys):
        self.mutter.keys(keys)

    def shot(self):
        self.shots += 1
        return self.mutter.screenshot(os.path.join(self.args.out, f"input-{self.shots}.png"))

    def origin(self, frame, anew=False):
        """Where the window's inside lies on the screen: its box on the picture, less an even
        frame (Qt's own decoration) at the sides and bottom, once the picture and the screen
        reader agree on its size (a panel grows when its detail view opens, and either may
        show it first). Only a drag or a new size moves it."""
        size = extents(frame)[2:]
        if self.at and self.at[0] == size and not anew:
            return self.at[1]

        def agreed():
            fw, fh = extents(frame)[2:]
            box = drawn_box(self.shot(), self.desktop)
            extra_w, extra_h = box[2] - box[0] - fw, box[3] - box[1] - fh
            # At most Qt's decoration: a few pixels of border, a title bar over the top.
            if 0 <= extra_w <= 2 * DECORATION_SIDE and extra_w // 2 <= extra_h <= DECORATION_TOP:
                return (fw, fh), (box[0] + extra_w // 2, box[3] - extra_w // 2 - fh)
            return None
        self.at = e.wait_until("the window where the picture shows it, at its size", agreed)
        return self.at[1]

    def centre(self, node, frame=None, window=None):
        frame = frame or self.frame()
        x, y, w, h = extents(node)
        fx, fy, _, _ = extents(frame)
        ox, oy = self.origin(frame)
        return ox + x - fx + w // 2, oy + y - fy + h // 2

    def check_alert_window(self, labels, title, what):
        shown = [n.name for n in labels].count(title)
        self.check(shown == 1, f"{what} shows its title {title!r} once, in its heading")

    def answer(self, alert, key):
        e.wait_until_or_none(lambda: "active" in states(alert), 5)
        self.key(key)
        if not e.wait_until_or_none(lambda: gone(alert)):
            self.check(False, f"{key} closes the alert")

    def drag(self):
        """A drag on the background moves the window."""
        bx, by = self.spec["background"]
        frame = self.frame()
        x, y = self.origin(frame)
        self.mutter.drag(x + bx, y + by, 100, 50, steps=10)
        moved = e.wait_until_or_none(lambda: (lambda at: at if at != (x, y) else None)(
            self.origin(frame, anew=True)), 10) or (x, y)
        self.check(abs(moved[0] - (x + 100)) <= 10 and abs(moved[1] - (y + 50)) <= 10,
                   f"a drag on the background moves the window by (100,50) "
                   f"({x},{y} -> {moved[0]},{moved[1]})")

    def focus_main(self):
        """The keys go where mutter put the focus: on the main window once its alerts close."""

    def copy(self, output):
        """No tool here reads mutter's clipboard."""

    def shortcuts(self):
        """Ctrl+N, Ctrl+W and Ctrl+Q (a Wayland client is not told that it is minimised)."""
        self.key("ctrl+n")
        two = e.wait_until_or_none(lambda: len(self.reader.tops("frame")) == 2)
        self.check(bool(two), "Ctrl+N opens a second window")
        if two:
            e.wait_until_or_none(lambda: [f for f in self.reader.tops("frame")
                                          if "active" in states(f)])
            self.key("ctrl+w")
            one = e.wait_until_or_none(lambda: len(self.reader.tops("frame")) == 1)
            self.check(bool(one), "Ctrl+W closes the active window")
        e.wait_until_or_none(lambda: [f for f in self.reader.tops("frame") if "active" in states(f)])
        self.key("ctrl+q")
        ended = e.wait_until_or_none(lambda: self.app.process.poll() is not None)
        self.check(bool(ended), "Ctrl+Q quits the program")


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
        weston, socket = start_weston(runtime, args.out)
        shoot = lambda path: screenshot(runtime, socket, path)  # noqa: E731
        stop = lambda: e.stop(weston)  # noqa: E731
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
            run = PointerRun(args, app, reader, check, mutter, desktop) if mutter else None
            # First, while the background is bare: the detail view covers some of it later.
            if run and run.spec["background"] and run.spec["controls"]:
                run.drag()
                start = drawn_shot("moved")

            buttons = {b.name: b for b in reader.find(
                reader.tops("frame")[0], lambda n: role(n) == "push button")}
            if "About" in buttons:
                press(buttons["About"])
                alert = e.wait_until_or_none(
                    lambda: [d for d in reader.tops("dialog") if "showing" in states(d)])
                check(bool(alert), "About opens its alert")
                if alert:
                    time.sleep(1)
                    path = os.path.join(args.out, f"{binary}-alert.png")
                    if kwin:
                        check_decorated_alert(check, kwin, path, extents(alert[0]))
                    else:
                        check_alert(check, shoot(path), start, desktop, extents(alert[0]),
                                    extents(reader.tops("frame")[0]))
                    if mutter:
                        mutter.keys("Return")
                        e.wait_until_or_none(lambda: gone(alert[0]))
            if run:
                with_pointer(run)
            output = app.close()
            warnings = e.warnings(output)
            check(not warnings, f"the program printed no warning ({warnings[:3]})")
    finally:
        stop()
    return check.result()


def commonest_change(shot, before):
    counts = collections.Counter(shot.pixel(x, y) for y in range(0, shot.height, 2)
                                 for x in range(0, shot.width, 2)
                                 if not e.close(shot.pixel(x, y), before.pixel(x, y), SAME))
    return counts.most_common(1)[0][0] if counts else (0, 0, 0)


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
