"""The screen reader's view of a program (AT-SPI through pyatspi): its windows, their nodes,
roles and states, and what the Action and Text interfaces do and read."""
import time

from .. import waits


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
              "ROLE_FRAME": "frame", "ROLE_ANIMATION": "animation",
              "ROLE_SCROLL_BAR": "scroll bar"}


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
    return waits.steady(lambda: tuple(extents(n) for n in nodes), "the screen reader's extents")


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


def status_shown(reader, frame, program):
    """The status window's status text once its command is in, or None; nothing to wait for
    in other programs."""
    if program != "zorvinfo":
        return None
    return waits.wait_until_or_none(lambda: reader.find(
        frame, lambda n: role(n) == "label" and "state:" in n.name))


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
        ends = waits.deadline(seconds)
        while time.monotonic() < ends and not done(heard):
            while context.pending():
                context.iteration(False)
            time.sleep(0.05)
    finally:
        pyatspi.Registry.deregisterEventListener(listener, kind)
    return heard
