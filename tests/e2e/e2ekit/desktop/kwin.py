"""KWin as a Wayland compositor that draws its one output into a window on an Xvfb of its own
(its X11 backend), with what a test needs of it: pictures of that window, a person's pointer
and keys sent to it, and where KWin has each window, asked through its scripting interface on
the test's session bus. KWin 6's screenshot interface is there only where KWin composites
with OpenGL, which needs a GPU's render node; this way needs none, on KWin 5 and 6 alike."""
import itertools
import json
import os
import re
import shutil
import subprocess

from .. import pixels, processes, waits, wm, xserver, xwindows
from .wayland import WaylandRun

# KWin's windows as it has them, printed to its log (a script's print()): KWin 6 calls them
# windowList and its active one activeWindow, 5 clientList and activeClient; 5 has no
# clientGeometry, and its buffer is the inside of a window it decorates.
WINDOWS = """var active = workspace.activeWindow || workspace.activeClient;
var all = workspace.windowList ? workspace.windowList() : workspace.clientList();
var found = [];
for (var i = 0; i < all.length; i++) {{
  var w = all[i];
  if (w.normalWindow || w.dialog)
    found.push({{caption: w.caption, active: w === active, frame: w.frameGeometry,
                inside: w.clientGeometry || w.bufferGeometry}});
}}
print("{mark} " + JSON.stringify(found));
"""
SCRIPTING = ("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting")


class KWin:
    """kwin_wayland on a socket of its own in `runtime`; `socket` is its path. The installed
    kwin_wayland carries a file capability a container may not grant, so a plain copy under
    `out` runs."""

    def __init__(self, runtime, out, width=1280, height=800):
        wm.require(wm.GNOME_KDE["kwin-wayland"])
        self.out = out
        self.xvfb, self.xenv = xserver.start_xvfb(f"{width}x{height}x24")
        self.kwin = None
        try:
            self.start(runtime, width, height)
        except BaseException:
            self.stop()
            raise

    def start(self, runtime, width, height):
        copy = os.path.join(self.out, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), copy)
        home = os.path.join(self.out, "kwin-home")
        os.makedirs(home, exist_ok=True)
        name = f"zorv-kwin-{os.getpid()}"
        env = dict(self.xenv, XDG_RUNTIME_DIR=runtime, HOME=home,
                   XDG_CONFIG_HOME=os.path.join(home, "config"), QT_ACCESSIBILITY="0",
                   NO_AT_BRIDGE="1")
        env.pop("WAYLAND_DISPLAY", None)
        # The X pointer rests in a corner, where no window of the session is hovered.
        xwindows.run_x(self.xenv, "xdotool", "mousemove", str(width - 1), str(height - 1))
        self.log_path = os.path.join(self.out, "kwin.log")
        log = open(self.log_path, "w")
        self.kwin = processes.spawn([copy, "--x11-display", self.xenv["DISPLAY"], "--width", str(width),
                             "--height", str(height), "--socket", name],
                            env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        processes.watch("kwin_wayland", self.kwin, processes.said_in(self.log_path))
        self.socket = os.path.join(runtime, name)
        waits.wait_until("KWin's socket, its window on its X display and its scripting on the bus",
                     lambda: os.path.exists(self.socket) and self.output_shown()
                     and scripting())
        self.marks = itertools.count(1)

    def output_shown(self):
        return bool(xwindows.run_x(self.xenv, "xdotool", "search", "--onlyvisible", "--maxdepth", "1",
                            "--name", "").stdout.split())

    def screenshot(self, path):
        """What KWin last drew into its output's window."""
        return pixels.screenshot(self.xenv, path)

    def windows(self):
        """The session's windows as KWin has them, each {"caption", "active", and the boxes
        (x0, y0, x1, y1) "frame", with its decoration, and "inside", without}."""
        mark = f"zorv-windows-{os.getpid()}-{next(self.marks)}"
        script = os.path.join(self.out, f"{mark}.js")
        with open(script, "w") as f:
            f.write(WINDOWS.format(mark=mark))
        call("loadScript", "string:" + script, "string:" + mark)
        try:
            call("start")
            found = waits.wait_until(f"KWin's script {mark} to print", lambda: re.search(
                rf"^js: {mark} (.*)$", processes.said_in(self.log_path)(), re.M))
        finally:
            call("unloadScript", "string:" + mark)
            os.remove(script)
        # KWin 6 places windows in logical pixels, which may fall between the output's.
        return [dict(w, **{k: tuple(round(v) for v in (b["x"], b["y"], b["x"] + b["width"],
                                                       b["y"] + b["height"]))
                           for k, b in w.items() if k in ("frame", "inside")})
                for w in json.loads(found[1])]

    def active_window(self):
        """The active window's boxes, as windows() gives them; None when no window is active."""
        return next((w for w in self.windows() if w["active"]), None)

    def click(self, x, y):
        xwindows.click(self.xenv, x, y)

    def keys(self, combination):
        xwindows.key(self.xenv, combination)

    def drag(self, x, y, dx, dy, steps=4):
        xwindows.drag(self.xenv, x, y, dx, dy, steps)

    def stop(self):
        processes.stop(self.kwin)
        processes.stop(self.xvfb)


def call(method, *args):
    return scripting_bus(f"{SCRIPTING[2]}.{method}", *args, check=True)


def scripting():
    return scripting_bus("org.freedesktop.DBus.Introspectable.Introspect").returncode == 0


def scripting_bus(method, *args, check=False):
    return subprocess.run(["dbus-send", "--session", f"--dest={SCRIPTING[0]}", "--print-reply",
                           SCRIPTING[1], method, *args],
                          capture_output=True, text=True, check=check, timeout=30)


class KWinRun(WaylandRun):
    """KWin's backend of the desktop checks: the pointer and keys go in through its output's
    window on the test's Xvfb, and KWin says where each window lies. The clipboard is left out:
    KWin's own is not that Xvfb's."""

    placed_by = "KWin"

    def place(self, frame, size):
        """The inside of KWin's window that has the frame's title (KWin adds " <2>" to a
        second one) and its size."""
        fw, fh = size
        for w in self.compositor.windows():
            x0, y0, x1, y1 = w["inside"]
            if w["caption"].startswith(frame.name) and abs(x1 - x0 - fw) <= 2 and abs(y1 - y0 - fh) <= 2:
                return x0, y0
        return None
