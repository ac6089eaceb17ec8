"""mutter as a Wayland compositor (its headless backend, one virtual monitor) with what a
test needs of it over the test's session bus: pictures through its ScreenCast interface
(frames over PipeWire, which runs beside it) and a person's pointer and keys through its
RemoteDesktop interface."""
import os
import subprocess
import time

from .. import pixels, processes, waits, wm
from .pictures import drawn_box
from .wayland import WaylandRun

SCREEN_CAST, REMOTE_DESKTOP = "org.gnome.Mutter.ScreenCast", "org.gnome.Mutter.RemoteDesktop"
# X keysyms of the keys the tests name; a letter is its own.
KEYSYMS = {"ctrl": 0xFFE3, "shift": 0xFFE1, "alt": 0xFFE9, "Return": 0xFF0D, "Escape": 0xFF1B,
           "Tab": 0xFF09, "space": 0x20}
BUTTON_LEFT = 0x110  # evdev's BTN_LEFT


class Mutter:
    """mutter on a socket of its own in `runtime`; `socket` is its path. Its input and pictures
    are tied to this process's connection to the bus, which lives as long as it does."""

    def __init__(self, runtime, out, width=1280, height=800):
        wm.require(wm.GNOME_KDE["mutter-wayland"])
        home = os.path.join(out, "mutter-home")
        os.makedirs(home, exist_ok=True)
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, HOME=home,
                   XDG_CONFIG_HOME=os.path.join(home, "config"), NO_AT_BRIDGE="1",
                   **wm.MUTTER_WITHOUT_ANIMATIONS)
        for var in ("DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(var, None)
        self.processes = []

        def start(name, cmd):
            log_path = os.path.join(out, f"{name}.log")
            log = open(log_path, "w")
            self.processes.append(processes.spawn(cmd, env=env, stdout=log, stderr=subprocess.STDOUT,
                                          start_new_session=True))
            processes.watch(name, self.processes[-1], processes.said_in(log_path))
        start("pipewire", ["pipewire"])
        waits.wait_until("PipeWire's socket", lambda: os.path.exists(os.path.join(runtime, "pipewire-0")))
        start("wireplumber", ["wireplumber"])
        name = f"zorv-mutter-{os.getpid()}"
        start("mutter", ["mutter", "--wayland", "--headless", "--no-x11", "--sm-disable",
                         f"--virtual-monitor={width}x{height}", f"--wayland-display={name}"])
        self.socket = os.path.join(runtime, name)

        from gi.repository import Gio, GLib
        self.GLib = GLib
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

        waits.wait_until("mutter's socket, its screen cast and remote desktop",
                     lambda: os.path.exists(self.socket) and self.owned(REMOTE_DESKTOP)
                     and self.owned(SCREEN_CAST))
        self.session, = self.call(REMOTE_DESKTOP, "/org/gnome/Mutter/RemoteDesktop", REMOTE_DESKTOP,
                                  "CreateSession", None, "(o)")
        session_id, = self.call(REMOTE_DESKTOP, self.session, "org.freedesktop.DBus.Properties",
                                "Get", GLib.Variant("(ss)", (f"{REMOTE_DESKTOP}.Session",
                                                             "SessionId")), "(v)")
        cast, = self.call(SCREEN_CAST, "/org/gnome/Mutter/ScreenCast", SCREEN_CAST,
                          "CreateSession", GLib.Variant("(a{sv})", ({
                              "remote-desktop-session-id": GLib.Variant("s", session_id)},)),
                          "(o)")
        # mutter names its virtual monitors Meta-0, Meta-1, ...
        self.stream, = self.call(SCREEN_CAST, cast, f"{SCREEN_CAST}.Session", "RecordMonitor",
                                 GLib.Variant("(sa{sv})", ("Meta-0", {})), "(o)")
        nodes = []
        self.bus.signal_subscribe(SCREEN_CAST, f"{SCREEN_CAST}.Stream", "PipeWireStreamAdded",
                                  self.stream, None, 0,
                                  lambda *signal: nodes.append(signal[5].unpack()[0]))
        self.call(REMOTE_DESKTOP, self.session, f"{REMOTE_DESKTOP}.Session", "Start", None, "()")
        context = GLib.MainContext.default()

        def streaming():
            while context.pending():
                context.iteration(False)
            return nodes
        self.node = waits.wait_until("mutter's screen cast stream", streaming)[0]
        # The first event of each of mutter's input devices is lost, and a client learns of
        # the pointer only once it is there: for each, one that changes nothing, in a corner.
        self.keys("shift")
        self.move(width - 1, height - 1)
        time.sleep(0.5)
        self.move(width - 2, height - 2)

    def owned(self, name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", self.GLib.Variant("(s)", (name,)), "(b)")[0]

    def call(self, dest, path, interface, method, args, reply):
        return self.bus.call_sync(dest, path, interface, method, args,
                                  self.GLib.VariantType(reply), 0, waits.PATIENCE * 1000,
                                  None).unpack()

    def input(self, method, signature, *args):
        self.call(REMOTE_DESKTOP, self.session, f"{REMOTE_DESKTOP}.Session", method,
                  self.GLib.Variant(signature, args), "()")

    def keys(self, combination):
        """Presses a combination such as "ctrl+n" and lets it go, the last key first."""
        syms = [KEYSYMS.get(k) or ord(k) for k in combination.split("+")]
        for sym in syms:
            self.input("NotifyKeyboardKeysym", "(ub)", sym, True)
        for sym in reversed(syms):
            self.input("NotifyKeyboardKeysym", "(ub)", sym, False)

    def move(self, x, y):
        self.input("NotifyPointerMotionAbsolute", "(sdd)", self.stream, float(x), float(y))

    def click(self, x, y):
        self.move(x, y)
        time.sleep(0.1)  # the pointer is there before the button goes down, as with a hand
        self.input("NotifyPointerButton", "(ib)", BUTTON_LEFT, True)
        self.input("NotifyPointerButton", "(ib)", BUTTON_LEFT, False)

    def drag(self, x, y, dx, dy, steps=4):
        """A left-button drag from (x, y) by (dx, dy), in small steps as a hand moves. mutter
        hands a client only the last of the pointer's moves between two of its frames, and
        draws a frame only when something changed: each step waits to be seen."""
        self.move(x, y)
        time.sleep(0.3)
        self.input("NotifyPointerButton", "(ib)", BUTTON_LEFT, True)
        time.sleep(0.3)
        for i in range(1, steps + 1):
            self.move(x + dx * i // steps, y + dy * i // steps)
            time.sleep(0.1)
        self.input("NotifyPointerButton", "(ib)", BUTTON_LEFT, False)

    def screenshot(self, path):
        """The monitor as mutter last drew it: one frame of its stream. A new reader of the
        stream is sent the current frame; now and then, under load, none comes, and a reader
        that connects anew is sent one."""
        ends = waits.deadline()
        while True:
            try:
                subprocess.run(["gst-launch-1.0", "-q", "pipewiresrc", f"path={self.node}",
                                "num-buffers=1", "!", "videoconvert", "!", "pngenc", "!",
                                "filesink", f"location={path}"], check=True, timeout=20)
                break
            except subprocess.TimeoutExpired:
                if time.monotonic() > ends:
                    raise
                print("note    no frame from mutter's stream in 20 s: asked again")
        print(f"screenshot: {path}")
        return pixels.Shot(path)

    def stop(self):
        for process in reversed(self.processes):
            processes.stop(process)


# The most Qt's own decoration adds at a side and over the top.
DECORATION_SIDE, DECORATION_TOP = 10, 60


class MutterRun(WaylandRun):
    """mutter's backend of the desktop checks: its remote desktop gives the pointer and keys.
    Where the window lies comes from the picture: mutter tells a test no window's place. The
    clipboard is left out (no tool here reads mutter's)."""

    placed_by = "the picture"

    def __init__(self, args, app, reader, check, mutter, desktop):
        super().__init__(args, app, reader, check, mutter)
        self.desktop = desktop
        self.shots = 0

    def shot(self):
        self.shots += 1
        return self.compositor.screenshot(os.path.join(self.args.out, f"input-{self.shots}.png"))

    def place(self, frame, size):
        """The window's box on the picture, less an even frame (Qt's own decoration) at the
        sides and bottom."""
        fw, fh = size
        box = drawn_box(self.shot(), self.desktop)
        extra_w, extra_h = box[2] - box[0] - fw, box[3] - box[1] - fh
        # At most Qt's decoration: a few pixels of border, a title bar over the top.
        if 0 <= extra_w <= 2 * DECORATION_SIDE and extra_w // 2 <= extra_h <= DECORATION_TOP:
            return box[0] + extra_w // 2, box[3] - extra_w // 2 - fh
        return None
