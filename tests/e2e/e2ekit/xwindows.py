"""What the X server and the window manager say of a window, and a person's pointer and keys
through xdotool."""
import re
import subprocess
import time

from .waits import steady


def run_x(env, *cmd):
    return subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=30)


def windows(env, classname):
    return run_x(env, "xdotool", "search", "--onlyvisible", "--classname", classname).stdout.split()


def geometry(env, window):
    """(x, y, width, height, map state) of a window."""
    info = run_x(env, "xwininfo", "-id", window).stdout
    fields = {}
    for line in info.splitlines():
        key, _, value = line.strip().partition(":")
        fields[key] = value.strip()
    return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
            int(fields["Width"]), int(fields["Height"]), fields["Map State"])


def settle(env, window):
    """The window's geometry once it holds still."""
    return steady(lambda: geometry(env, window), f"window {window}'s place and size")


def minimised(env, window):
    """Whether the window manager has minimised the window, as it says to clients (ICCCM's
    WM_STATE Iconic, EWMH's _NET_WM_STATE_HIDDEN): some keep a minimised window mapped."""
    state = run_x(env, "xprop", "-id", window, "WM_STATE", "_NET_WM_STATE").stdout
    return "window state: Iconic" in state and "_NET_WM_STATE_HIDDEN" in state


def restored(env, window):
    """Whether the window is shown again: Normal in WM_STATE, not hidden, and mapped."""
    state = run_x(env, "xprop", "-id", window, "WM_STATE", "_NET_WM_STATE").stdout
    return ("window state: Normal" in state and "_NET_WM_STATE_HIDDEN" not in state
            and geometry(env, window)[4] == "IsViewable")


def has_icon(env, window):
    """Whether the window carries an icon of its own (_NET_WM_ICON, what task bars show)."""
    return "_NET_WM_ICON(CARDINAL)" in run_x(env, "xprop", "-id", window, "_NET_WM_ICON").stdout


def allowed_actions(env, window):
    """What the window manager lets the user do with the window (_NET_WM_ALLOWED_ACTIONS)."""
    found = run_x(env, "xprop", "-id", window, "_NET_WM_ALLOWED_ACTIONS").stdout
    return set(re.findall(r"_NET_WM_ACTION_\w+", found))


def drag(env, x, y, dx, dy, steps=4, pause=0.05):
    """A left-button drag from (x, y) by (dx, dy), in small steps as a hand moves."""
    run_x(env, "xdotool", "mousemove", "--sync", str(x), str(y), "mousedown", "1")
    for i in range(1, steps + 1):
        run_x(env, "xdotool", "mousemove", "--sync", str(x + dx * i // steps), str(y + dy * i // steps))
        time.sleep(pause)
    run_x(env, "xdotool", "mouseup", "1")


def click(env, x, y):
    run_x(env, "xdotool", "mousemove", "--sync", str(x), str(y), "click", "1")


def key(env, name):
    run_x(env, "xdotool", "key", name)

