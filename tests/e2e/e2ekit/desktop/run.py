"""The checks every desktop session runs on a program, in one order, over a backend that each
session fills in with what it gives a person: an X11 window manager's pointer and keys
(x11.X11Run), a Wayland compositor's (wayland.WaylandRun: mutter's remote desktop, KWin's
output window), or the screen reader alone (Run)."""
import os
import time

from .. import calllog, waits
from .programs import EFFECTS, PROGRAMS
from .reader import gone, press, role, states, status_shown, text_of


def pointer_checks(run, at_start=lambda: None):
    """What every session checks with the pointer, the keys and the screen reader, in this
    order; a backend leaves out what its session cannot do. `at_start` is the session's own
    check of the window where the drag left it, before any button is pressed."""
    # First, while the background is bare: the detail view covers some of it later.
    if run.spec["background"] and run.spec["controls"]:
        run.drag()
    at_start()
    if run.spec["buttons"]:
        run.press_every_button()
        run.one_alert_at_a_time()
    if run.spec["detail"]:
        run.detail_text()
        run.screen_after_detail()
    run.status_text()
    run.shortcuts()


# The button of an alert that a key stands for, where only the screen reader can press, and
# the effects whose alert only a key answers.
ANSWERS = {"Return": "OK"}
ANSWERED_BY_KEYS = {"address"}


class Run:
    """One program as the screen reader alone meets it (a Wayland compositor that takes no
    input from a test): its buttons pressed through the Action interface, its alerts answered
    with their own buttons, its texts read through the Text interface. A backend with a
    pointer or keys says so (`pointer`, `keys`) and adds them."""

    pointer = keys = False

    def __init__(self, args, env, app, reader, check):
        self.args, self.env, self.app, self.reader, self.check = args, env, app, reader, check
        self.spec = PROGRAMS[os.path.basename(args.program)]
        self.classname = os.path.basename(args.program)
        self.placed = None

    def frame(self):
        return waits.wait_until("the program's window", lambda: self.reader.tops("frame"))[0]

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
        wait = waits.PATIENCE
        push()
        if log == "server.log":
            ran = lambda: b"GET /dist/" in self.app.log(log)[len(before):]  # noqa: E731
        elif log:
            ran = lambda: any(c[-len(tail):] == tail  # noqa: E731
                              for c in calllog.calls(self.app.log(log)[len(before):]))
        else:
            ran = lambda: True  # noqa: E731
        alert = waits.wait_until_or_none(lambda: self.alerts(), wait) if title else None
        acted = bool(waits.wait_until_or_none(ran, wait)) and (alert is not None or not title)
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
        # The focus is where keys go: a compositor with no keyboard in its seat (weston's
        # headless one) gives none.
        if self.keys:
            focus = waits.wait_until_or_none(lambda: self.reader.focused(alert))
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

    def press_every_button(self):
        frame = self.frame()
        buttons = self.buttons(frame)
        names = [b.name for b in buttons]
        self.check(names == [label for label, _ in self.spec["buttons"]],
                   f"every button is a push button named by its label ({names})")
        for label, kind in self.spec["buttons"] if self.pointer else ():
            button = next(b for b in self.buttons(self.frame()) if b.name == label)
            self.effect(label, kind, "a click at the centre of",
                        lambda: self.click(*self.centre(button)))
        for label, kind in self.spec["buttons"]:
            button = next(b for b in self.buttons(self.frame()) if b.name == label)
            # An address alert is left without acting with Escape alone: its OK would set the
            # address.
            if kind in ANSWERED_BY_KEYS and not self.keys:
                continue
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
            shown = waits.wait_until_or_none(lambda: self.alerts())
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
        detail = waits.wait_until_or_none(lambda: self.reader.find(self.frame(), wanted))
        if not detail:
            self.check(False, f"the detail text {name!r} shows after {label}'s alert")
            return
        detail = detail[0]
        output = text_of(detail)
        self.check(output is not None and "zorv" in output,
                   f"the detail text reads through the Text interface ({output!r:.60})")
        if not self.keys:
            return
        self.focus_main()
        reached = False
        for _ in range(20):
            self.key("Tab")
            if waits.wait_until_or_none(lambda: "focused" in states(detail), 0.1):
                reached = True
                break
        self.check(reached, "Tab reaches the detail text")
        if reached:
            self.copy(output)


    def status_text(self):
        """The status window's status text, once its command is in, reads through the Text
        interface."""
        if self.classname != "zorvinfo":
            return
        status = status_shown(self.reader, self.frame(), self.classname)
        text = text_of(status[0]) if status else None
        self.check(text is not None and "state:" in text,
                   f"the status text reads through the Text interface ({text!r:.60})")

    def check_alert_window(self, labels, title, what):
        """Where no window manager speaks of it: its title once, in its heading."""
        shown = [n.name for n in labels].count(title)
        self.check(shown == 1, f"{what} shows its title {title!r} once, in its heading")

    def answer(self, alert, key):
        """The alert's button for `key` pressed through the Action interface."""
        name = ANSWERS[key]

        def found():
            try:
                return gone(alert) or [b for b in self.reader.find(
                    alert, lambda n: role(n) == "push button" and n.name == name)]
            except Exception:  # its nodes went as it closed
                return True
        button = waits.wait_until_or_none(found)
        if button is True:
            self.check(False, "the alert stays open until it is answered")
            return
        if not button:
            self.check(False, f"the alert has a {name} button")
            return
        press(button[0])
        if not waits.wait_until_or_none(lambda: gone(alert)):
            self.check(False, f"{name} closes the alert")

    def drag(self):
        """No pointer: nothing to drag with."""

    def screen_after_detail(self):
        """A window's own picture beside the screen's is X11's alone."""

    def shortcuts(self):
        """No keys."""

    def focus_main(self):
        """No keys to send there."""

    def copy(self, output):
        """No keys to copy with."""
