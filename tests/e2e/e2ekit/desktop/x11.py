"""The X11 backend of the desktop checks: a window manager on the test's Xvfb, a person's pointer
and keys through xdotool, and what the X server and the window manager say of each window."""
import os
import re
import time

from .. import pixels, waits, xwindows
from ..program import make_archive
from .programs import PROGRAMS
from .reader import Reader, extents, gone, role, states, steady_extents, text_of
from .run import Run


def xprop(env, window, name):
    return xwindows.run_x(env, "xprop", "-id", window, name).stdout


def text_property(env, window, name):
    """A window's text property (a title), or None where it has none."""
    found = re.search(r'= "(.*)"$', xprop(env, window, name).strip())
    return found[1] if found else None



class X11Run(Run):
    """The program under an X11 window manager: a person's pointer and keys through xdotool, where
    windows lie and what the window manager says of them from the X server."""

    pointer = keys = True

    def click(self, x, y):
        xwindows.click(self.env, x, y)

    def key(self, keys):
        xwindows.key(self.env, keys)

    def centre(self, node, frame=None, window=None):
        """A control's centre on the screen: where it lies in its window, from the screen
        reader, plus where the window lies, from the X server (a new window's own idea of its
        place can lag behind the window manager's placement for seconds under load)."""
        frame = frame or self.frame()
        # Read once the layout holds still: a panel lays itself out anew as its detail opens.
        (x, y, w, h), (fx, fy, _, _) = steady_extents(node, frame)
        wx, wy, _, _, _ = xwindows.settle(self.env, window) if window else self.place()
        return wx + x - fx + w // 2, wy + y - fy + h // 2

    def place(self):
        """Where the main window lies once the window manager has placed it: settled anew only
        when it has moved or changed its size since (a drag, a minimise, a detail opening)."""
        window = self.main_window()
        if self.placed is None or xwindows.geometry(self.env, window)[:4] != self.placed[:4]:
            self.placed = xwindows.settle(self.env, window)
        return self.placed

    def main_window(self):
        return waits.wait_until("its X window", lambda: xwindows.windows(self.env, self.classname))[0]

    def check_alert_window(self, labels, title, what):
        """The window manager's side: over its window, modal, its title once, fixed size."""
        env = self.env
        window = self.main_window()
        ids = [w for w in xwindows.windows(env, self.classname) if w != window]
        if not ids:
            self.check(False, f"{what} has an X window")
            return
        wid = ids[-1]
        transient = xprop(env, wid, "WM_TRANSIENT_FOR")
        self.check(f"{int(window):#x}" in transient, f"{what} belongs to its window ({transient.strip()})")
        net_state = xprop(env, wid, "_NET_WM_STATE")
        self.check("_NET_WM_STATE_MODAL" in net_state, f"{what} is modal to the window manager")
        stacking = xwindows.run_x(env, "xprop", "-root", "_NET_CLIENT_LIST_STACKING").stdout
        order = [int(w, 16) for w in stacking.split("#")[-1].replace(",", " ").split()] \
            if "#" in stacking else []
        frames = [w for w in order if w in (int(wid), int(window))]
        self.check(frames == [int(window), int(wid)], f"{what} is stacked over its window")
        ax, ay, aw, ah, _ = xwindows.settle(env, wid)
        mx, my, mw, mh, _ = xwindows.geometry(env, window)
        cx, cy = ax + aw // 2, ay + ah // 2
        self.check(mx <= cx < mx + mw and my <= cy < my + mh,
                   f"{what} lies over its window ({ax},{ay} {aw}x{ah} on {mx},{my} {mw}x{mh})")
        allowed = xwindows.run_x(env, "xprop", "-id", wid, "_NET_WM_ALLOWED_ACTIONS").stdout
        self.check("MAXIMIZE" not in allowed, f"{what} has no maximise button")
        # Its title bar names it, not its window, and shows what it is named: a window
        # manager that shows more says so in _NET_WM_VISIBLE_NAME (KWin numbers windows of one
        # program that share a name; it and openbox add the machine of a client from another
        # host, here the sandbox's).
        own = text_property(env, wid, "_NET_WM_NAME")
        bar = text_property(env, wid, "_NET_WM_VISIBLE_NAME") or own
        parent = text_property(env, window, "_NET_WM_NAME")
        self.check(bool(own) and own != parent and bar.startswith(own),
                   f"{what}'s title bar names it in its own words ({bar!r}, named {own!r}, "
                   f"its window {parent!r})")
        # Its title once: in its heading or in its title bar, not in both.
        shown = [n.name for n in labels].count(title) + (1 if title in (bar or "") else 0)
        self.check(shown == 1, f"{what} shows its title {title!r} once (title bar {bar!r})")

    def on_screen(self, box, within, window):
        """A box the screen reader gives, inside a window it gives as `within` and X knows as
        `window`, in X's pixels: read through the window's two sizes, as a bridge may hand out
        device-independent pixels under a scale (Qt 6.4)."""
        wx, wy, ww, wh, _ = xwindows.settle(self.env, window)
        nx, ny, nw, nh = within
        sx, sy = ww / nw, wh / nh
        x, y, w, h = box
        return round(wx + (x - nx) * sx), round(wy + (y - ny) * sy), round(w * sx), round(h * sy)

    def alert_window(self):
        """The X window of the alert open over the main window."""
        main = self.main_window()
        return waits.wait_until("the alert's X window", lambda: [
            w for w in xwindows.windows(self.env, self.classname) if w != main])[-1]

    def shows_whole(self, alert, message, what):
        """All of an alert's message in view: no sideways scroll bar, every character inside
        the alert where the screen reader says it is, and drawn there."""
        import pyatspi
        bars = [extents(n) for n in self.reader.find(
            alert, lambda n: role(n) == "scroll bar" and "showing" in states(n))]
        sideways = [b for b in bars if b[2] > b[3]]
        self.check(not sideways, f"{what} needs no sideways scroll bar ({sideways})")
        (ax, ay, aw, ah), = steady_extents(alert)
        text = message.queryText()
        boxes = [text.getCharacterExtents(i, pyatspi.DESKTOP_COORDS)
                 for i in range(text.characterCount)]
        outside = [i for i, (x, y, w, h) in enumerate(boxes)
                   if not (ax <= x and ay <= y and x + w <= ax + aw and y + h <= ay + ah)]
        self.check(not outside, f"every character of {what} lies inside its alert ({ax},{ay} "
                                f"{aw}x{ah}; {len(outside)} outside, from {outside[:1]})")
        # Its end is drawn: ink where the screen reader puts the last characters.
        last = boxes[-8:]
        x0, y0 = min(b[0] for b in last), min(b[1] for b in last)
        x1, y1 = max(b[0] + b[2] for b in last), max(b[1] + b[3] for b in last)
        x, y, w, h = self.on_screen((x0, y0, x1 - x0, y1 - y0), (ax, ay, aw, ah),
                                    self.alert_window())
        shot = pixels.screenshot(self.env, os.path.join(self.args.out, "alert-whole.png"))
        ink = shot.count((x, y, x + w, y + h), pixels.colour("#000000"), 90)
        self.check(ink >= 10, f"the end of {what} is drawn where the screen reader says "
                              f"({x},{y} {w}x{h}: {ink} pixels)")

    def answer(self, alert, key):
        # The keys go where the window manager puts the focus; a loaded machine may be slow to.
        if not waits.wait_until_or_none(lambda: "active" in states(alert), 5):
            main = self.main_window()
            ids = [w for w in xwindows.windows(self.env, self.classname) if w != main]
            if ids:
                xwindows.run_x(self.env, "xdotool", "windowactivate", "--sync", ids[-1])
        self.key(key)
        # This alert gone: the next one, queued behind it, may open at once.
        if not waits.wait_until_or_none(lambda: gone(alert)):
            self.check(False, f"{key} closes the alert")

    def screen_after_detail(self):
        """About and OK in a fresh window, with the pointer left where it clicked: the detail
        opens (the compact edition's window grows for it) while its command runs under the
        spinner, and once that has ended the screen shows what the window holds. A compositor
        that drops a window's damage just after it grew (mutter 43, about one try in seven)
        leaves the spinner on the screen until something else repaints there: so, many
        tries."""
        label, _ = self.spec["detail"]
        tries = self.spec.get("detail_tries", 1)
        for attempt in range(1, tries + 1):
            self.fresh_window()
            # Back near the screen's top left: each new window steps down and right from the
            # last, and a window past the screen's edge has no whole picture without a
            # compositor. Two places in turn, so that the click's pointer moves each time.
            at = str(40 + 40 * (attempt % 2))
            xwindows.run_x(self.env, "xdotool", "windowmove", self.main_window(), at, at)
            button = next(b for b in self.buttons(self.frame()) if b.name == label)
            self.click(*self.centre(button))
            alert = waits.wait_until_or_none(lambda: self.alerts())
            if not alert:
                self.check(False, f"{label} opens its alert (try {attempt})")
                return
            self.answer(alert[0], "Return")
            shown = self.screen_holds_window(f"after-{label}")
            self.check(shown[0],
                       f"after {label} and OK, the screen shows what the window holds, the "
                       f"pointer unmoved (try {attempt} of {tries}: {shown[1]})")
            if not shown[0]:
                return

    def fresh_window(self):
        """The program's one window replaced by a new one (Ctrl+N, then Ctrl+W in the old).
        A window manager may keep the focus on the new window a while after the old one was
        activated, and Ctrl+W then closes the new one: then once more."""
        old = self.main_window()
        for _ in range(5):
            xwindows.run_x(self.env, "xdotool", "windowactivate", "--sync", old)
            self.key("ctrl+n")
            waits.wait_until("a second window", lambda: len(self.reader.tops("frame")) == 2)
            xwindows.run_x(self.env, "xdotool", "windowactivate", "--sync", old)
            self.key("ctrl+w")
            waits.wait_until("one window", lambda: len(self.windows()) == 1
                         and len(self.reader.tops("frame")) == 1)
            if old not in self.windows():
                self.placed = None
                return
        raise SystemExit("Ctrl+W in the old window closed the new one five times running")

    def screen_holds_window(self, name):
        """(True, what) once the screen's picture of the main window is the window's own, or
        (False, what) after the patience."""
        window = self.main_window()
        last = ["no picture"]

        def same():
            # Pictures taken once the spinner has gone from the window, so that both lack it.
            if [n for n in self.reader.find(self.frame(), lambda n: role(n) == "animation")
                    if "showing" in states(n)]:
                last[0] = "the spinner still shows in the window"
                return False
            x, y, w, h, _ = xwindows.geometry(self.env, window)
            own = pixels.screenshot(self.env, os.path.join(self.args.out, f"{name}-window.png"), window)
            screen = pixels.screenshot(self.env, os.path.join(self.args.out, f"{name}-screen.png"))
            if (own.width, own.height) != (w, h):
                last[0] = f"the window is {own.width}x{own.height}, X says {w}x{h}"
                return False
            off = screen.differing((x, y, x + w, y + h), own)
            last[0] = f"{off} of {w}x{h} pixels differ"
            return off == 0
        return bool(waits.wait_until_or_none(same)), last[0]

    def focus_main(self):
        xwindows.run_x(self.env, "xdotool", "windowfocus", "--sync", self.main_window())

    def copy(self, output):
        """Ctrl+A, Ctrl+C in the focused detail text put all of it on the clipboard."""
        xwindows.key(self.env, "ctrl+a")
        xwindows.key(self.env, "ctrl+c")
        copied = waits.wait_until_or_none(lambda: xwindows.run_x(
            self.env, "xclip", "-o", "-selection", "clipboard").stdout)
        self.check(bool(copied) and copied.strip() == (output or "").strip(),
                   f"Ctrl+A, Ctrl+C copy the detail text ({copied!r:.60})")

    def drag(self):
        """A drag on the background moves the window."""
        bx, by = self.spec["background"]
        window = self.main_window()
        x, y, _, _, _ = self.place()
        xwindows.drag(self.env, x + bx, y + by, 100, 50, steps=10, pause=0.03)
        moved = self.placed = xwindows.settle(self.env, window)
        self.check(abs(moved[0] - (x + 100)) <= 10 and abs(moved[1] - (y + 50)) <= 10,
                   f"a drag on the background moves the window by (100,50) "
                   f"({x},{y} -> {moved[0]},{moved[1]})")

    def zero_gap_click(self):
        """A click on the background with no move leaves the window where it was."""
        bx, by = self.spec["background"]
        window = self.main_window()
        x, y, _, _, _ = self.place()
        xwindows.run_x(self.env, "xdotool", "mousemove", "--sync", str(x + bx), str(y + by), "click", "1")
        time.sleep(0.5)
        for step in range(1, 6):
            xwindows.run_x(self.env, "xdotool", "mousemove", "--sync", str(x + bx + 20 * step),
                           str(y + by + 10 * step))
            time.sleep(0.05)
        after = xwindows.settle(self.env, window)
        self.check(after[:2] == (x, y), f"a click on the background, then pointer moves, leave "
                                        f"the window where it was ({x},{y} -> {after[0]},{after[1]})")
        # A click where no window is ends a move that was left running.
        xwindows.run_x(self.env, "xdotool", "mousemove", "--sync", "1270", "790", "click", "1")
        self.placed = xwindows.settle(self.env, window)

    def windows(self):
        return [w for w in xwindows.windows(self.env, self.classname)]

    def restore(self, window):
        """Brings a minimised window back, asking again while a slow program's own late
        requests may minimise it anew."""
        for _ in range(6):
            xwindows.run_x(self.env, "xdotool", "windowactivate", "--sync", window)
            if waits.wait_until_or_none(lambda: xwindows.restored(self.env, window), 5):
                self.placed = None
                return
        self.check(False, "the minimised window comes back when activated")

    def shortcuts(self):
        """Ctrl+N, Ctrl+W, Ctrl+M, our own close and minimise controls, Ctrl+Q."""
        env = self.env
        first = self.main_window()
        xwindows.run_x(env, "xdotool", "windowactivate", "--sync", first)
        xwindows.key(env, "ctrl+n")
        two = waits.wait_until_or_none(lambda: len(self.reader.tops("frame")) == 2)
        self.check(bool(two), "Ctrl+N opens a second window")
        if two:
            xwindows.key(env, "ctrl+w")
            one = waits.wait_until_or_none(lambda: len(self.reader.tops("frame")) == 1)
            self.check(bool(one), "Ctrl+W closes the active window")
        window = self.main_window()
        xwindows.run_x(env, "xdotool", "windowactivate", "--sync", window)
        xwindows.key(env, "ctrl+m")
        hidden = waits.wait_until_or_none(lambda: xwindows.minimised(env, window))
        self.check(bool(hidden), "Ctrl+M minimises the window")
        self.restore(window)
        if self.spec["controls"]:
            frame = self.frame()
            control = lambda name: self.reader.find(  # noqa: E731
                frame, lambda n: role(n) == "push button" and n.name == name)
            minimise = control("Minimise")
            if minimise:
                # Pressed once the window is back, still, and the program knows it is back: a
                # window it still takes for minimised would not minimise again.
                self.place()
                waits.wait_until_or_none(lambda: "iconified" not in states(self.frame())
                                     and "showing" in states(self.frame()))
                time.sleep(1)
                xwindows.click(env, *self.centre(minimise[0]))
                hidden = waits.wait_until_or_none(lambda: xwindows.minimised(env, window))
                self.check(bool(hidden), "our minimise control minimises the window")
                self.restore(window)
            else:
                self.check(False, "the window has its own minimise control")
            xwindows.key(env, "ctrl+n")
            newest = waits.wait_until_or_none(lambda: [f for f in self.reader.tops("frame")
                                                   if "active" in states(f)])
            close = self.reader.find(newest[0], lambda n: role(n) == "push button"
                                     and n.name == "Close") if newest else None
            if close:
                active = xwindows.run_x(env, "xdotool", "getactivewindow").stdout.strip()
                xwindows.click(env, *self.centre(close[0], newest[0], active))
                one = waits.wait_until_or_none(lambda: len(self.reader.tops("frame")) == 1)
                self.check(bool(one), "our close control closes its window")
            else:
                self.check(False, "the window has its own close control")
        if self.spec["background"] and self.spec["controls"]:
            self.zero_gap_click()
        xwindows.run_x(env, "xdotool", "windowactivate", "--sync", self.main_window())
        xwindows.key(env, "ctrl+q")
        ended = waits.wait_until_or_none(lambda: self.app.process.poll() is not None)
        self.check(bool(ended), "Ctrl+Q quits the program")


# A member whose name makes root's reason about 400 characters, far wider than its alert.
LONG_MEMBER = ("/root/planted" + " installation configuration distribution authentication" * 5
               + " notwithstanding")


def refused_install(session, env, args, check, launcher=()):
    """Install against an archive root refuses for a member out of place, named at length: one
    alert over the window names the operation, shows root's reason whole inside it (wrapped,
    no sideways scroll bar) and a screen reader reads both; OK closes it, and the control
    panel's Install/Update face stays gray. `launcher` sets the program's environment (a
    scale)."""
    import pyatspi
    label = next((label for label, kind in PROGRAMS[os.path.basename(args.program)]["buttons"]
                  if kind == "install"), None)
    if not label:
        return
    with session.program(env, launcher=launcher, modes={"server-mode": "custom"}) as app:
        arch = "x86_64" if args.program.endswith("x86_64") else "arm64"
        dist = os.path.join(app.state, "standin", "dist", "custom")
        os.makedirs(dist, exist_ok=True)
        make_archive(args.build, os.path.join(dist, f"zorv_macos_dist_{arch}.tgz"), arch,
                     "--file", LONG_MEMBER)
        reader = Reader(pyatspi, PROGRAMS[os.path.basename(args.program)]["name"],
                        also=(os.path.basename(args.program),))
        run = X11Run(args, env, app, reader, check)
        button = next(b for b in run.buttons(run.frame()) if b.name == label)
        x, y, w, h = run.on_screen(*steady_extents(button, run.frame()), run.main_window())
        bx, by = x + w // 2, y + h // 2
        run.click(bx, by)
        alert = waits.wait_until_or_none(lambda: run.alerts())
        check(bool(alert), f"a refused {label} opens an alert")
        if not alert:
            return
        headline = "ZORV was not installed"
        reason = (f"zorv install: refused zorv_macos_dist_{arch}.tgz: member \"{LONG_MEMBER}\": "
                  "stored absolute outside /opt/local/")
        nodes = reader.find(alert[0], lambda n: role(n) == "label")
        labels = [text_of(n) or n.name for n in nodes]
        check(headline in labels, f"the alert's headline names the operation ({labels})")
        check(reason in labels, f"its message is root's reason, as root wrote it ({labels})")
        if reason in labels:
            run.shows_whole(alert[0], nodes[labels.index(reason)], "the refusal's reason")
        run.check_alert_window(nodes, headline, f"the refused {label}'s alert")
        run.answer(alert[0], "Return")
        if PROGRAMS[os.path.basename(args.program)]["styled"] and label == "Install/Update":
            shot = pixels.screenshot(env, os.path.join(args.out, "install-refused-after.png"))
            face = shot.count((bx - 40, by - 5, bx + 40, by + 5), pixels.colour("#8E8E93"), 14)
            cyan = shot.count((bx - 40, by - 5, bx + 40, by + 5), pixels.colour("#32ADE6"), 14)
            check(face > 100 and cyan == 0, f"and its face stays gray ({face} gray, {cyan} cyan)")
        check(not app.log("kextload.log"), "nothing was loaded")
        app.close()
