"""The window managers a test runs under (openbox, xfwm4, mutter, KWin) on its own X server,
and GNOME's and KDE's packages that their sessions need."""
import os
import re
import subprocess
import sys
import tempfile

from .buses import SESSION_BUS_CONF
from .processes import said_in, spawn, stop, watch
from .waits import wait_until
from .xserver import start_xvfb
from .xwindows import run_x


# Openbox's own configuration: its default theme and placement, no key bindings of its own, so
# every key a test types reaches the program; as by default, a click in a window focuses it.
OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <theme><name>Clearlooks</name><titleLayout>NLIMC</titleLayout></theme>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
  <mouse><context name="Titlebar"><mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Client"><mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/>
    </mousebind></context></mouse>
</openbox_config>
"""


# mutter's own plugin animates a window that maps (it zooms and fades in) and one that closes,
# under load for a second or more: no picture then shows a window's true size or place.
MUTTER_WITHOUT_ANIMATIONS = {"MUTTER_DEBUG_DISABLE_ANIMATIONS": "1"}


GROUP_LEADER = """
trap 'trap "" TERM; kill -TERM 0; n=0
  while [ $n -lt 50 ] && read -r _ _ state _ </proc/$child/stat 2>/dev/null && [ "$state" != Z ]
  do sleep 0.1; n=$((n + 1)); done
  kill -KILL 0' TERM
"$@" & child=$!
wait $child
"""


def start_wm(env, wm, home):
    """A window manager (openbox, xfwm4, mutter or kwin) on env's display, its home and
    configuration in a fresh temp dir under `home`; returns once it manages windows (it has
    named itself on the root window). None starts nothing."""
    if not wm:
        return None
    home = tempfile.mkdtemp(prefix=f"{wm}-", dir=home)
    wm_env = dict(env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                  XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_DATA_HOME=os.path.join(home, "data"))
    # Its toolkit keeps out of accessibility: an accessibility bus of its own would name itself on
    # the root window, where the programs and the screen reader would take it for the session's.
    wm_env.update(NO_AT_BRIDGE="1", GTK_A11Y="none")
    wm_env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    if wm == "openbox":
        rc = os.path.join(home, "rc.xml")
        with open(rc, "w") as f:
            f.write(OPENBOX_RC)
        cmd = ["openbox", "--sm-disable", "--config-file", rc]
    elif wm == "xfwm4":
        # Its settings daemon is out of reach without a session bus: it runs on its defaults.
        cmd = ["dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"]
    elif wm in ("mutter", "kwin"):
        # GNOME's and KDE's window managers, each on a bus of its own that starts no service:
        # an accessibility bus started for them would name itself on the root window.
        conf = os.path.join(home, "bus.conf")
        # Its socket goes in the test's runtime dir, chosen to leave room for one: dbus takes a
        # socket path of 99 bytes at most, which a home deep in the build tree can pass.
        bus_dir = tempfile.mkdtemp(prefix=f"{wm}-", dir=os.environ.get("ZORV_OWN_BUS", home))
        with open(conf, "w") as f:
            f.write(SESSION_BUS_CONF.replace("<standard_session_servicedirs/>", "")
                    .format(runtime=bus_dir))
        require(GNOME_KDE[wm])
        wm_cmd = (["mutter", "--x11", "--replace", "--sm-disable"] if wm == "mutter"
                  else ["kwin_x11", "--replace"])
        if wm == "mutter":
            wm_env.update(MUTTER_WITHOUT_ANIMATIONS)
        cmd = ["dbus-run-session", "--config-file", conf, "--", *wm_cmd]
    else:
        raise SystemExit(f"unknown window manager {wm}")
    # Its group's leader passes an end on to the whole group: a session bus and what it started
    # would outlive a killed test, whose end reaches only its own children.
    # One that is stuck is killed once its child has had 5 s to end (a zombie has ended).
    cmd = ["sh", "-c", GROUP_LEADER, "sh", *cmd]
    # A window manager that dies while it starts (seen once in many runs, under load) is started
    # once more; its own words go to a log in its home.
    for attempt in (1, 2):
        log_path = os.path.join(home, f"{wm}-{attempt}.log")
        with open(log_path, "w") as log:
            process = spawn(cmd, env=wm_env, cwd=home, stdout=log, stderr=log,
                                       start_new_session=True)

        def managing():
            if process.poll() is not None:
                return "exited"
            check = run_x(env, "xprop", "-root", "-notype", "_NET_SUPPORTING_WM_CHECK").stdout
            found = re.search(r"window id # (0x[0-9a-f]+)", check)
            return found and "= " in run_x(env, "xprop", "-id", found[1], "_NET_WM_NAME").stdout
        if wait_until(f"{wm} to manage windows", managing) is True:
            watch(wm, process, said_in(log_path))
            return process
        with open(log_path, errors="replace") as log:
            said = log.read().strip()[-500:]
        print(f"{wm} exited ({process.returncode}) while starting: {said or 'nothing said'}",
              file=sys.stderr)
    raise SystemExit(f"{wm} exited ({process.returncode}) twice while starting")


# The Debian packages each of GNOME's and KDE's sessions needs, all in scripts/setup's list.
# ZORV_GNOME_KDE=0 says they were left out (scripts/setup installs them unless told so): their
# sessions then skip; otherwise a missing one is a failure.
GNOME_KDE = {"mutter": ("mutter",), "kwin": ("kwin-x11", "breeze"),
             "mutter-wayland": ("mutter", "pipewire", "wireplumber", "gstreamer1.0-pipewire",
                                "gstreamer1.0-tools", "gstreamer1.0-plugins-base",
                                "gstreamer1.0-plugins-good"),
             "kwin-wayland": ("kwin-wayland", "breeze", "xwayland")}


SKIPPED = 77


def require(packages):
    missing = [p for p in packages if "install ok installed" not in subprocess.run(
        ["dpkg-query", "-W", "-f=${Status}", p], capture_output=True, text=True).stdout]
    if not missing:
        return
    if os.environ.get("ZORV_GNOME_KDE") == "0":
        print(f"skipped: {' '.join(missing)} left out (ZORV_GNOME_KDE=0)")
        sys.exit(SKIPPED)
    raise SystemExit(f"{' '.join(missing)} not installed: scripts/setup installs them")


class Session:
    """An X session for one test: its own Xvfb and, when `wm` names one, a window manager on it.
    `with Session(size, wm, home) as env:` gives the environment for X clients."""

    def __init__(self, size="1280x800x24", wm=None, home=None):
        self.xvfb, self.env = start_xvfb(size)
        try:
            self.wm = start_wm(self.env, wm, home or tempfile.gettempdir())
        except BaseException:
            stop(self.xvfb)
            raise

    def __enter__(self):
        return self.env

    def __exit__(self, *exc):
        stop(self.wm)
        stop(self.xvfb)

