#!/usr/bin/python3
"""One program in a real X11 session: a window manager on its own Xvfb, its own session bus with
at-spi2-core's accessibility bus, the program in the stand-in world with accessibility on, and a
small screen reader (pyatspi) beside xdotool. Each button is pressed twice: with the pointer at
its centre, then through the Action interface; alerts, the window's own controls and shortcuts,
the background and the text views are checked as a person and a screen reader meet them."""
import os
import re
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
import e2elib as e  # noqa: E402
from programs import EFFECTS, PROGRAMS, drawn  # noqa: E402



class Reader:
    """The screen reader's view of one program: its application in the accessibility tree,
    found by the program's name or, failing that, by any of `also` (its executable's name)."""

    def __init__(self, pyatspi, name, also=()):
        self.at = pyatspi
        self.name = name
        self.names = (name, *also)

    def app(self):
        desktop = self.at.Registry.getDesktop(0)
        found = {}
        for i in range(desktop.childCount):
            child = desktop.getChildAtIndex(i)
            if child is not None and child.name in self.names:
                found.setdefault(child.name, child)
        return next((found[n] for n in self.names if n in found), None)

    def tops(self, kind=None):
        app = self.app()
        found = []
        for i in range(app.childCount if app else 0):
            child = app.getChildAtIndex(i)
            try:
                if child is not None and (kind is None or role(child) == kind) \
                        and "showing" in states(child):
                    found.append(child)
            except Exception:  # a window closing as it is read: its node is gone, and so is it
                continue
        return found

    def find(self, root, test):
        found = []

        def walk(node):
            if node is None:
                return
            if test(node):
                found.append(node)
            for i in range(node.childCount):
                walk(node.getChildAtIndex(i))
        walk(root)
        return found

    def focused(self, root):
        hits = self.find(root, lambda n: "focused" in states(n))
        return hits[-1] if hits else None


# A screen reader's roles by the constants AT-SPI defines; the names they print differ between
# releases (at-spi2-core 2.56 says "button" where 2.46 says "push button").
ROLE_WORDS = {"ROLE_PUSH_BUTTON": "push button", "ROLE_LABEL": "label", "ROLE_TEXT": "text",
              "ROLE_ENTRY": "entry", "ROLE_LINK": "link", "ROLE_DIALOG": "dialog",
              "ROLE_FRAME": "frame", "ROLE_ANIMATION": "animation"}


def role(node):
    """The node's role in our words where we use it, else the name its release prints."""
    import pyatspi
    found = node.getRole()
    for constant, word in ROLE_WORDS.items():
        if found == getattr(pyatspi, constant):
            return word
    return node.getRoleName()


def states(node):
    import pyatspi
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


def extents(node):
    import pyatspi
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def steady_extents(*nodes):
    """The nodes' extents once a screen reader reads them the same for a while (a layout that
    settles, a window the window manager is still placing)."""
    return e.steady(lambda: tuple(extents(n) for n in nodes), "the screen reader's extents")


def gone(node):
    try:
        return "showing" not in states(node)
    except Exception:  # a node whose window is gone raises, as its process forgot it
        return True


def text_of(node):
    """What the Text interface reads, or None when the node has none."""
    try:
        text = node.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, text.characterCount)


def press(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press"))


def xprop(env, window, name):
    return e.run_x(env, "xprop", "-id", window, name).stdout


def text_property(env, window, name):
    """A window's text property (a title), or None where it has none."""
    found = re.search(r'= "(.*)"$', xprop(env, window, name).strip())
    return found[1] if found else None


def status_shown(reader, frame, program):
    """The status window's status text once its command is in, or None; nothing to wait for
    in other programs."""
    if program != "zorvinfo":
        return None
    return e.wait_until_or_none(lambda: reader.find(
        frame, lambda n: role(n) == "label" and "state:" in n.name))


class Run:
    def __init__(self, args, env, app, reader, check):
        self.args, self.env, self.app, self.reader, self.check = args, env, app, reader, check
        self.spec = PROGRAMS[os.path.basename(args.program)]
        self.classname = os.path.basename(args.program)
        self.placed = None

    def click(self, x, y):
        e.click(self.env, x, y)

    def key(self, keys):
        e.key(self.env, keys)

    def centre(self, node, frame=None, window=None):
        """A control's centre on the screen: where it lies in its window, from the screen
        reader, plus where the window lies, from the X server (a new window's own idea of its
        place can lag behind the window manager's placement for seconds under load)."""
        frame = frame or self.frame()
        # Read once the layout holds still: a panel lays itself out anew as its detail opens.
        (x, y, w, h), (fx, fy, _, _) = steady_extents(node, frame)
        wx, wy, _, _, _ = e.settle(self.env, window) if window else self.place()
        return wx + x - fx + w // 2, wy + y - fy + h // 2

    def place(self):
        """Where the main window lies once the window manager has placed it: settled anew only
        when it has moved or changed its size since (a drag, a minimise, a detail opening)."""
        window = self.main_window()
        if self.placed is None or e.geometry(self.env, window)[:4] != self.placed[:4]:
            self.placed = e.settle(self.env, window)
        return self.placed

    def frame(self):
        return e.wait_until("the program's window", lambda: self.reader.tops("frame"))[0]

    def main_window(self):
        return e.wait_until("its X window", lambda: e.windows(self.env, self.classname))[0]

    def alerts(self):
        return self.reader.tops("dialog") + [f for f in self.reader.tops("frame")
                                             if f.name != self.reader.name]

    def buttons(self, frame):
        """The program's own push buttons, those the table names, in the tree's order."""
        labels = {label for label, _ in self.spec["buttons"]}
        return [b for b in self.reader.find(frame, lambda n: role(n) == "push button")
                if b.name in labels]

    def effect(self, label, kind, how, push):
        """Presses, then checks what the press left: its log record and its alert."""
        log, tail, title = EFFECTS[kind]
        before = self.app.log(log) if log else b""
        wait = e.PATIENCE
        push()
        if log == "server.log":
            ran = lambda: b"GET /dist/" in self.app.log(log)[len(before):]  # noqa: E731
        elif log:
            ran = lambda: any(c[-len(tail):] == tail  # noqa: E731
                              for c in e.calls(self.app.log(log)[len(before):]))
        else:
            ran = lambda: True  # noqa: E731
        alert = e.wait_until_or_none(lambda: self.alerts(), wait) if title else None
        acted = bool(e.wait_until_or_none(ran, wait)) and (alert is not None or not title)
        what = f"{how} {label} does its action ({kind}" + (f", its {title!r} alert)" if title else ")")
        self.check(acted, what)
        if alert:
            self.check_alert(alert[0], title, f"{label}'s alert ({how})")
            self.answer(alert[0], "Escape" if kind == "address" else "Return")

    def check_alert(self, alert, title, what):
        """What a screen reader and the window manager say of an alert."""
        labels = self.check_alert_reader(alert, title, what)
        self.check_alert_window(labels, title, what)

    def check_alert_reader(self, alert, title, what):
        """A modal dialog with its focus on OK, its message or its field, its message read
        through the Text interface; returns its labels."""
        roles = role(alert)
        self.check(roles == "dialog", f"{what} is a dialog to a screen reader ({roles})")
        self.check("modal" in states(alert), f"{what} is modal to a screen reader")
        focus = e.wait_until_or_none(lambda: self.reader.focused(alert))
        name = focus.name if focus else None
        message_role = role(focus) if focus else None
        self.check(focus is not None and (name == "OK" or message_role in ("label", "text", "entry")),
                   f"{what}: focus is on OK, its message or its field ({message_role} {name!r})")
        labels = self.reader.find(alert, lambda n: role(n) == "label")
        if title != "Enter address":  # its message is the address typed, none at first
            texts = [text_of(n) for n in labels if n.name != title]
            self.check(any(t for t in texts),
                       f"{what}: its message reads through the Text interface ({texts})")
        return labels

    def check_alert_window(self, labels, title, what):
        """The window manager's side: over its window, modal, its title once, fixed size."""
        env = self.env
        window = self.main_window()
        ids = [w for w in e.windows(env, self.classname) if w != window]
        if not ids:
            self.check(False, f"{what} has an X window")
            return
        wid = ids[-1]
        transient = xprop(env, wid, "WM_TRANSIENT_FOR")
        self.check(f"{int(window):#x}" in transient, f"{what} belongs to its window ({transient.strip()})")
        net_state = xprop(env, wid, "_NET_WM_STATE")
        self.check("_NET_WM_STATE_MODAL" in net_state, f"{what} is modal to the window manager")
        stacking = e.run_x(env, "xprop", "-root", "_NET_CLIENT_LIST_STACKING").stdout
        order = [int(w, 16) for w in stacking.split("#")[-1].replace(",", " ").split()] \
            if "#" in stacking else []
        frames = [w for w in order if w in (int(wid), int(window))]
        self.check(frames == [int(window), int(wid)], f"{what} is stacked over its window")
        ax, ay, aw, ah, _ = e.settle(env, wid)
        mx, my, mw, mh, _ = e.geometry(env, window)
        cx, cy = ax + aw // 2, ay + ah // 2
        self.check(mx <= cx < mx + mw and my <= cy < my + mh,
                   f"{what} lies over its window ({ax},{ay} {aw}x{ah} on {mx},{my} {mw}x{mh})")
        allowed = e.run_x(env, "xprop", "-id", wid, "_NET_WM_ALLOWED_ACTIONS").stdout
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

    def answer(self, alert, key):
        # The keys go where the window manager puts the focus; a loaded machine may be slow to.
        if not e.wait_until_or_none(lambda: "active" in states(alert), 5):
            main = self.main_window()
            ids = [w for w in e.windows(self.env, self.classname) if w != main]
            if ids:
                e.run_x(self.env, "xdotool", "windowactivate", "--sync", ids[-1])
        self.key(key)
        # This alert gone: the next one, queued behind it, may open at once.
        if not e.wait_until_or_none(lambda: gone(alert)):
            self.check(False, f"{key} closes the alert")

    def press_every_button(self):
        frame = self.frame()
        buttons = self.buttons(frame)
        names = [b.name for b in buttons]
        self.check(names == [label for label, _ in self.spec["buttons"]],
                   f"every button is a push button named by its label ({names})")
        for label, kind in self.spec["buttons"]:
            button = next(b for b in self.buttons(self.frame()) if b.name == label)
            self.effect(label, kind, "a click at the centre of",
                        lambda: self.click(*self.centre(button)))
        for label, kind in self.spec["buttons"]:
            button = next(b for b in self.buttons(self.frame()) if b.name == label)
            self.effect(label, kind, "the Press action of", lambda: press(button))

    def one_alert_at_a_time(self):
        """Two presses of a button that opens an alert: its alert twice, one after the other,
        never two at once."""
        label = next((label for label, kind in self.spec["buttons"] if kind == "version"), None)
        if not label:
            return
        button = next(b for b in self.buttons(self.frame()) if b.name == label)
        press(button)
        # After the press's own animation, while its command runs or its alert is open.
        time.sleep(0.5)
        press(button)
        for answer in ("first", "second"):
            shown = e.wait_until_or_none(lambda: self.alerts())
            self.check(bool(shown), f"two presses of {label}: the {answer} alert opens")
            if not shown:
                return
            most = 0
            for _ in range(10):
                most = max(most, len(self.alerts()))
                time.sleep(0.1)
            self.check(most == 1, f"two presses of {label}: one alert at a time ({most} open)")
            self.answer(shown[0], "Return")

    def detail_text(self):
        """The detail view's text: read through the Text interface, reached with Tab, selected
        with Ctrl+A and copied with Ctrl+C."""
        label, name = self.spec["detail"]
        wanted = lambda n: n.name == name and "showing" in states(n)  # noqa: E731
        detail = e.wait_until_or_none(lambda: self.reader.find(self.frame(), wanted))
        if not detail:
            self.check(False, f"the detail text {name!r} shows after {label}'s alert")
            return
        detail = detail[0]
        output = text_of(detail)
        self.check(output is not None and "zorv" in output,
                   f"the detail text reads through the Text interface ({output!r:.60})")
        self.focus_main()
        reached = False
        for _ in range(20):
            self.key("Tab")
            if e.wait_until_or_none(lambda: "focused" in states(detail), 0.1):
                reached = True
                break
        self.check(reached, "Tab reaches the detail text")
        if reached:
            self.copy(output)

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
            e.run_x(self.env, "xdotool", "windowmove", self.main_window(), at, at)
            button = next(b for b in self.buttons(self.frame()) if b.name == label)
            self.click(*self.centre(button))
            alert = e.wait_until_or_none(lambda: self.alerts())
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
            e.run_x(self.env, "xdotool", "windowactivate", "--sync", old)
            self.key("ctrl+n")
            e.wait_until("a second window", lambda: len(self.reader.tops("frame")) == 2)
            e.run_x(self.env, "xdotool", "windowactivate", "--sync", old)
            self.key("ctrl+w")
            e.wait_until("one window", lambda: len(self.windows()) == 1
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
            x, y, w, h, _ = e.geometry(self.env, window)
            own = e.screenshot(self.env, os.path.join(self.args.out, f"{name}-window.png"), window)
            screen = e.screenshot(self.env, os.path.join(self.args.out, f"{name}-screen.png"))
            if (own.width, own.height) != (w, h):
                last[0] = f"the window is {own.width}x{own.height}, X says {w}x{h}"
                return False
            off = screen.differing((x, y, x + w, y + h), own)
            last[0] = f"{off} of {w}x{h} pixels differ"
            return off == 0
        return bool(e.wait_until_or_none(same)), last[0]

    def focus_main(self):
        e.run_x(self.env, "xdotool", "windowfocus", "--sync", self.main_window())

    def copy(self, output):
        """Ctrl+A, Ctrl+C in the focused detail text put all of it on the clipboard."""
        e.key(self.env, "ctrl+a")
        e.key(self.env, "ctrl+c")
        copied = e.wait_until_or_none(lambda: e.run_x(self.env, "xclip", "-o", "-selection",
                                                      "clipboard").stdout)
        self.check(bool(copied) and copied.strip() == (output or "").strip(),
                   f"Ctrl+A, Ctrl+C copy the detail text ({copied!r:.60})")

    def drag(self):
        """A drag on the background moves the window."""
        bx, by = self.spec["background"]
        window = self.main_window()
        x, y, _, _, _ = self.place()
        e.run_x(self.env, "xdotool", "mousemove", "--sync", str(x + bx), str(y + by), "mousedown", "1")
        for step in range(1, 11):
            e.run_x(self.env, "xdotool", "mousemove", "--sync", str(x + bx + 10 * step),
                    str(y + by + 5 * step))
            time.sleep(0.03)
        e.run_x(self.env, "xdotool", "mouseup", "1")
        moved = self.placed = e.settle(self.env, window)
        self.check(abs(moved[0] - (x + 100)) <= 10 and abs(moved[1] - (y + 50)) <= 10,
                   f"a drag on the background moves the window by (100,50) "
                   f"({x},{y} -> {moved[0]},{moved[1]})")

    def zero_gap_click(self):
        """A click on the background with no move leaves the window where it was."""
        bx, by = self.spec["background"]
        window = self.main_window()
        x, y, _, _, _ = self.place()
        e.run_x(self.env, "xdotool", "mousemove", "--sync", str(x + bx), str(y + by), "click", "1")
        time.sleep(0.5)
        for step in range(1, 6):
            e.run_x(self.env, "xdotool", "mousemove", "--sync", str(x + bx + 20 * step),
                    str(y + by + 10 * step))
            time.sleep(0.05)
        after = e.settle(self.env, window)
        self.check(after[:2] == (x, y), f"a click on the background, then pointer moves, leave "
                                        f"the window where it was ({x},{y} -> {after[0]},{after[1]})")
        # A click where no window is ends a move that was left running.
        e.run_x(self.env, "xdotool", "mousemove", "--sync", "1270", "790", "click", "1")
        self.placed = e.settle(self.env, window)

    def windows(self):
        return [w for w in e.windows(self.env, self.classname)]

    def restore(self, window):
        """Brings a minimised window back, asking again while a slow program's own late
        requests may minimise it anew."""
        for _ in range(6):
            e.run_x(self.env, "xdotool", "windowactivate", "--sync", window)
            if e.wait_until_or_none(lambda: e.restored(self.env, window), 5):
                self.placed = None
                return
        self.check(False, "the minimised window comes back when activated")

    def shortcuts(self):
        """Ctrl+N, Ctrl+W, Ctrl+M, our own close and minimise controls, Ctrl+Q."""
        env = self.env
        first = self.main_window()
        e.run_x(env, "xdotool", "windowactivate", "--sync", first)
        e.key(env, "ctrl+n")
        two = e.wait_until_or_none(lambda: len(self.reader.tops("frame")) == 2)
        self.check(bool(two), "Ctrl+N opens a second window")
        if two:
            e.key(env, "ctrl+w")
            one = e.wait_until_or_none(lambda: len(self.reader.tops("frame")) == 1)
            self.check(bool(one), "Ctrl+W closes the active window")
        window = self.main_window()
        e.run_x(env, "xdotool", "windowactivate", "--sync", window)
        e.key(env, "ctrl+m")
        hidden = e.wait_until_or_none(lambda: e.minimised(env, window))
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
                e.wait_until_or_none(lambda: "iconified" not in states(self.frame())
                                     and "showing" in states(self.frame()))
                time.sleep(1)
                e.click(env, *self.centre(minimise[0]))
                hidden = e.wait_until_or_none(lambda: e.minimised(env, window))
                self.check(bool(hidden), "our minimise control minimises the window")
                self.restore(window)
            else:
                self.check(False, "the window has its own minimise control")
            e.key(env, "ctrl+n")
            newest = e.wait_until_or_none(lambda: [f for f in self.reader.tops("frame")
                                                   if "active" in states(f)])
            close = self.reader.find(newest[0], lambda n: role(n) == "push button"
                                     and n.name == "Close") if newest else None
            if close:
                active = e.run_x(env, "xdotool", "getactivewindow").stdout.strip()
                e.click(env, *self.centre(close[0], newest[0], active))
                one = e.wait_until_or_none(lambda: len(self.reader.tops("frame")) == 1)
                self.check(bool(one), "our close control closes its window")
            else:
                self.check(False, "the window has its own close control")
        if self.spec["background"] and self.spec["controls"]:
            self.zero_gap_click()
        e.run_x(env, "xdotool", "windowactivate", "--sync", self.main_window())
        e.key(env, "ctrl+q")
        ended = e.wait_until_or_none(lambda: self.app.process.poll() is not None)
        self.check(bool(ended), "Ctrl+Q quits the program")


def listen(pyatspi, kind, act, done, seconds=30):
    """The details of the screen reader's `kind` events while `act` runs, until `done` holds for
    them or the time is up."""
    from gi.repository import GLib
    heard = []
    listener = lambda event: heard.append((event.detail1, event.detail2))  # noqa: E731
    pyatspi.Registry.registerEventListener(listener, kind)
    try:
        act()
        context = GLib.MainContext.default()
        ends = e.deadline(seconds)
        while time.monotonic() < ends and not done(heard):
            while context.pending():
                context.iteration(False)
            time.sleep(0.05)
    finally:
        pyatspi.Registry.deregisterEventListener(listener, kind)
    return heard


def huge_status(session, env, args, check):
    """A million lines of status: the window within the screen and its first line at the top, in
    the picture and to a screen reader, which is given a short name; the keyboard takes the
    caret to the end and selects, and the screen reader is told."""
    import pyatspi
    lines = 1000000
    with session.program(env, modes={"client-mode": "lines"}) as app:
        reader = Reader(pyatspi, PROGRAMS["zorvinfo"]["name"], also=("zorvinfo",))
        run = Run(args, env, app, reader, check)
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


def refused_install(session, env, args, check):
    """Install against an archive root refuses for a member out of place: one alert over the
    window names the operation and the member, a screen reader reads both, OK closes it, and
    the control panel's Install/Update face stays gray."""
    import pyatspi
    label = next((label for label, kind in PROGRAMS[os.path.basename(args.program)]["buttons"]
                  if kind == "install"), None)
    if not label:
        return
    with session.program(env, modes={"server-mode": "custom"}) as app:
        arch = "x86_64" if args.program.endswith("x86_64") else "arm64"
        dist = os.path.join(app.state, "standin", "dist", "custom")
        os.makedirs(dist, exist_ok=True)
        e.make_archive(args.build, os.path.join(dist, f"zorv_macos_dist_{arch}.tgz"), arch,
                       "--file", "/root/planted")
        reader = Reader(pyatspi, PROGRAMS[os.path.basename(args.program)]["name"],
                        also=(os.path.basename(args.program),))
        run = Run(args, env, app, reader, check)
        button = next(b for b in run.buttons(run.frame()) if b.name == label)
        bx, by = run.centre(button)
        run.click(bx, by)
        alert = e.wait_until_or_none(lambda: run.alerts())
        check(bool(alert), f"a refused {label} opens an alert")
        if not alert:
            return
        headline = "ZORV was not installed"
        labels = [text_of(n) or n.name for n in reader.find(alert[0], lambda n: role(n) == "label")]
        check(headline in labels, f"the alert's headline names the operation ({labels})")
        check(any("/root/planted" in t and "zorv install: refused" in t for t in labels),
              f"its message is root's reason, naming the member ({labels})")
        run.check_alert_window(reader.find(alert[0], lambda n: role(n) == "label"), headline,
                               f"the refused {label}'s alert")
        run.answer(alert[0], "Return")
        if PROGRAMS[os.path.basename(args.program)]["styled"] and label == "Install/Update":
            shot = e.screenshot(env, os.path.join(args.out, "install-refused-after.png"))
            face = shot.count((bx - 40, by - 5, bx + 40, by + 5), e.colour("#8E8E93"), 14)
            cyan = shot.count((bx - 40, by - 5, bx + 40, by + 5), e.colour("#32ADE6"), 14)
            check(face > 100 and cyan == 0, f"and its face stays gray ({face} gray, {cyan} cyan)")
        check(not app.log("kextload.log"), "nothing was loaded")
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
            run = Run(args, env, app, reader, check)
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
            # First, while the background is bare: the detail view covers some of it later.
            if run.spec["background"] and run.spec["controls"]:
                run.drag()
            if run.spec["buttons"]:
                run.press_every_button()
                run.one_alert_at_a_time()
            if run.spec["detail"]:
                run.detail_text()
                run.screen_after_detail()
            if name == "zorvinfo":
                status = status_shown(reader, run.frame(), name)
                text = text_of(status[0]) if status else None
                check(text is not None and "state:" in text,
                      f"the status text reads through the Text interface ({text!r:.60})")
            run.shortcuts()
            output = app.close()
            warnings = [line for line in e.warnings(output) if "QWARN" in line or "Warning" in line]
            check(not warnings, f"no warnings ({warnings[:3]})")
        if name == "zorvinfo":
            huge_status(session, env, args, check)
        refused_install(session, env, args, check)
    return check.result()


if __name__ == "__main__":
    sys.exit(main())
