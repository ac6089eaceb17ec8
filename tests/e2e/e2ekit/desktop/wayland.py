"""The desktop checks under a Wayland compositor that takes a person's pointer and keys from a
test (mutter's remote desktop, KWin's X11 backend): the X11 sessions' clicks, keys and
shortcuts. Where a control lies comes from the screen reader, within its window; where the
window lies, from the compositor (`origin`, each backend's own): a Wayland client knows no
place of its own. What only an X11 window manager tells is left out: stacking, WM states."""
from .. import waits
from .reader import extents, gone, states
from .run import Run


class WaylandRun(Run):
    """`compositor` clicks, presses keys and drags; a backend says where a window's inside
    of a size lies (`place`, with `placed_by` naming where it looks)."""

    pointer = keys = True
    placed_by = None

    def __init__(self, args, app, reader, check, compositor):
        super().__init__(args, None, app, reader, check)
        self.compositor = compositor
        self.at = None

    def place(self, frame, size):
        """Where the window's inside lies at the screen reader's size, or None while the
        compositor does not show it so."""
        raise NotImplementedError

    def origin(self, frame, anew=False):
        """Where the window's inside lies on the screen, once the compositor and the screen
        reader agree on its size (a panel grows when its detail view opens, and either may
        show it first). Only a drag or a new size moves it: `anew` after a drag."""
        size = extents(frame)[2:]
        if self.at and self.at[0] == size and not anew:
            return self.at[1]

        def agreed():
            now = extents(frame)[2:]
            at = self.place(frame, now)
            return (now, at) if at else None
        self.at = waits.wait_until(f"the window where {self.placed_by} has it, at its size", agreed)
        return self.at[1]

    def click(self, x, y):
        self.compositor.click(x, y)

    def key(self, keys):
        self.compositor.keys(keys)

    def centre(self, node, frame=None, window=None):
        frame = frame or self.frame()
        x, y, w, h = extents(node)
        fx, fy, _, _ = extents(frame)
        ox, oy = self.origin(frame)
        return ox + x - fx + w // 2, oy + y - fy + h // 2

    def answer(self, alert, key):
        waits.wait_until_or_none(lambda: "active" in states(alert), 5)
        self.key(key)
        if not waits.wait_until_or_none(lambda: gone(alert)):
            self.check(False, f"{key} closes the alert")

    def drag(self):
        """A drag on the background moves the window."""
        bx, by = self.spec["background"]
        frame = self.frame()
        x, y = self.origin(frame)
        self.compositor.drag(x + bx, y + by, 100, 50, steps=10)
        moved = waits.wait_until_or_none(lambda: (lambda at: at if at != (x, y) else None)(
            self.origin(frame, anew=True)), 10) or (x, y)
        self.check(abs(moved[0] - (x + 100)) <= 10 and abs(moved[1] - (y + 50)) <= 10,
                   f"a drag on the background moves the window by (100,50) "
                   f"({x},{y} -> {moved[0]},{moved[1]})")

    def shortcuts(self):
        """Ctrl+N, Ctrl+W and Ctrl+Q (a Wayland client is not told that it is minimised)."""
        self.key("ctrl+n")
        two = waits.wait_until_or_none(lambda: len(self.reader.tops("frame")) == 2)
        self.check(bool(two), "Ctrl+N opens a second window")
        if two:
            waits.wait_until_or_none(lambda: [f for f in self.reader.tops("frame")
                                              if "active" in states(f)])
            self.key("ctrl+w")
            one = waits.wait_until_or_none(lambda: len(self.reader.tops("frame")) == 1)
            self.check(bool(one), "Ctrl+W closes the active window")
        waits.wait_until_or_none(lambda: [f for f in self.reader.tops("frame") if "active" in states(f)])
        self.key("ctrl+q")
        ended = waits.wait_until_or_none(lambda: self.app.process.poll() is not None)
        self.check(bool(ended), "Ctrl+Q quits the program")
