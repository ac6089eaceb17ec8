"""What every end-to-end test needs: its own Xvfb, a program in the stand-in world, xdotool,
screenshots read as pixels, and a list of checks."""
import argparse
import contextlib
import ctypes
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time


PR_SET_PDEATHSIG = 1


def end_with_test():
    """Run in a child before it starts (preexec_fn): it is sent SIGTERM when the test ends, even
    when ctest kills the test at its time-out, so nothing a test starts outlives it."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def spawn(argv, preexec_fn=end_with_test, **kw):
    """subprocess.Popen for what a test starts: it ends with the test."""
    return subprocess.Popen(argv, preexec_fn=preexec_fn, **kw)


X_LOCK, X_SOCKET = "/tmp/.X{}-lock", "/tmp/.X11-unix/X{}"


def hold_display(number):
    """Takes display `number`'s lock as X servers take theirs (a file that links into place or
    fails, naming its holder's pid), for this process for now; False when another holds it or
    the number's socket file is there (a server that takes no lock, or one that is ending)."""
    lock = X_LOCK.format(number)
    if os.path.exists(X_SOCKET.format(number)):
        return False
    mine = pid_file(lock)
    try:
        for _ in range(2):
            try:
                os.link(mine, lock)
                return True
            except FileExistsError:
                if lock_holder(lock) is not None or not take_stale(lock):
                    return False
        return False
    finally:
        os.remove(mine)


def take_stale(lock):
    """Removes a lock whose holder has died (a killed test's server). It is moved aside first,
    which one taker alone can do, and put back should it name a live holder by then."""
    aside = f"{lock}.stale.{os.getpid()}"
    try:
        os.rename(lock, aside)
    except FileNotFoundError:
        return True
    if lock_holder(aside) is None:
        os.remove(aside)
        return True
    with contextlib.suppress(FileExistsError):
        os.link(aside, lock)
    os.remove(aside)
    return False


def lock_holder(lock):
    """The live pid a display's lock names, or None."""
    try:
        with open(lock) as f:
            pid = int(f.read().strip())
        os.kill(pid, 0)
        return pid
    except (OSError, ValueError):
        return None


def hand_lock_to_self(number):
    """Run in the X server's process before it starts: the lock names it from now on, so that
    it is held exactly as long as the server lives, through the moment its socket file goes."""
    lock = X_LOCK.format(number)
    os.replace(pid_file(lock), lock)


def pid_file(lock):
    """A new file beside `lock` that names this process as an X server's lock does."""
    mine = f"{lock}.{os.getpid()}"
    with open(mine, "w") as f:
        f.write(f"{os.getpid():10d}\n")
    return mine


def release_display(number, pid=None):
    """Removes the lock once its server (`pid`) has ended, unless another holds it now."""
    lock = X_LOCK.format(number)
    if lock_holder(lock) in (None, pid, os.getpid()):
        with contextlib.suppress(FileNotFoundError):
            os.remove(lock)


def abstract_displays():
    """The display numbers whose abstract sockets this network namespace has: those of servers
    whose files another mount namespace holds (a release root's, the host's seen from one)."""
    try:
        with open("/proc/net/unix") as f:
            return {int(n) for n in re.findall(r"@/tmp/\.X11-unix/X(\d+)$", f.read(), re.M)}
    except OSError:
        return set()


# Where a test's X servers look for a free display number: clear of a desktop's own (:0) and of
# the numbers ssh forwards.
FIRST_DISPLAY, LAST_DISPLAY = 20, 2000


def start_xvfb(size="1280x800x24", options=()):
    """Xvfb on a free display number, held by a lock that lives as long as it does (Xvfb's own
    choice with -displayfd takes none: a new server could take the number of one that is
    ending, whose last act then removes the new one's socket file); no reset when its last
    client leaves, which would drop one that is connecting. Returns (process, env for X
    clients)."""
    tries = 0
    busy = abstract_displays()
    # From a place of this test's own: tests started together do not all race for the lowest
    # free number.
    span = LAST_DISPLAY - FIRST_DISPLAY
    start = (os.getpid() * 37) % span
    for number in (FIRST_DISPLAY + (start + i) % span for i in range(span)):
        if tries == 10:
            break
        if number in busy or not hold_display(number):
            continue
        tries += 1
        read, write = os.pipe()
        try:
            xvfb = spawn(
                ["Xvfb", f":{number}", "-displayfd", str(write), "-screen", "0", size,
                 "-nolisten", "tcp", "-noreset", *options],
                pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                start_new_session=True, preexec_fn=lambda: (hand_lock_to_self(number),
                                                            end_with_test()))
        except BaseException:
            release_display(number)
            raise
        xvfb.display = number
        os.close(write)
        with os.fdopen(read) as f:
            ready = f.readline().strip()
        if ready:
            watch("Xvfb", xvfb, str)
            env = dict(os.environ, DISPLAY=":" + ready)
            env.pop("XAUTHORITY", None)
            env.pop("QT_QPA_PLATFORM", None)
            return xvfb, env
        # Its socket was taken meanwhile where we cannot see its files.
        xvfb.wait()
        release_display(number, xvfb.pid)
    raise SystemExit(f"Xvfb did not start on a free display ({tries} tried)")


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
    cmd = ["sh", "-c", 'trap "trap \'\' TERM; kill -TERM 0" TERM; "$@" & wait $!', "sh", *cmd]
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


def arguments(*options, wm=False, choices=None):
    """The command line of a test of one program: each option required, --wm when asked for,
    and each option of `choices` ({option: (default, other choices...)}); the --out folder
    exists once this returns."""
    parser = argparse.ArgumentParser()
    for option in options or ("--sandbox", "--build", "--program", "--out"):
        parser.add_argument(option, required=True)
    if wm:
        wm_option(parser)
    for option, values in (choices or {}).items():
        parser.add_argument(option, choices=values, default=values[0])
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    return args


def wm_option(parser):
    parser.add_argument("--wm", choices=("openbox", "xfwm4", "mutter", "kwin"),
                        help="run under this window manager (default: none)")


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


SESSION_BUS_CONF = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={runtime}</listen>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


# The sockets made in a runtime dir (the buses', weston's) add up to 30 bytes to its path, and a
# socket's path has room for 107.
RUNTIME_BASE_MAX = 60


def own_session_bus(build):
    """Runs this script again inside its own dbus-run-session, its bus, XDG_RUNTIME_DIR, HOME and
    caches in a fresh temp dir at the top of the build tree, or in the system's temp dir when the
    build tree's path leaves too little room for a socket's; returns that dir in the script run
    there, and removes it at the end."""
    if os.environ.get("ZORV_OWN_BUS"):
        return os.environ["ZORV_OWN_BUS"]
    build = os.path.realpath(build)
    base = build if len(build) <= RUNTIME_BASE_MAX else tempfile.gettempdir()
    runtime = tempfile.mkdtemp(prefix="zorv-rt-" if base != build else "rt-", dir=base)
    conf = os.path.join(runtime, "session.conf")
    with open(conf, "w") as f:
        f.write(SESSION_BUS_CONF.format(runtime=runtime))
    env = dict(os.environ, ZORV_OWN_BUS=runtime, XDG_RUNTIME_DIR=runtime, HOME=runtime,
               XDG_CONFIG_HOME=os.path.join(runtime, "config"),
               XDG_CACHE_HOME=os.path.join(runtime, "cache"), XDG_DATA_HOME=os.path.join(runtime, "data"))
    for var in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY"):
        env.pop(var, None)
    sys.stdout.flush()
    status = subprocess.run(["dbus-run-session", "--config-file", conf, "--", sys.executable,
                             *sys.argv], env=env, preexec_fn=end_with_test).returncode
    shutil.rmtree(runtime, ignore_errors=True)
    sys.exit(status)


def accessibility_buses():
    """Starts the session's accessibility bus (at-spi2-core's launcher, on the session bus's
    request); returns the sandbox options that share both buses with a program."""
    reply = subprocess.run(["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply",
                            "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                           capture_output=True, text=True, check=True, timeout=PATIENCE).stdout
    address = re.search(r'string "(unix:path=([^,"]+)[^"]*)"', reply)
    if not address:
        raise SystemExit(f"no accessibility bus: {reply}")
    session = re.match(r"unix:path=([^,]+)", os.environ["DBUS_SESSION_BUS_ADDRESS"])
    return ("--session-bus", session[1], "--a11y-bus", address[2])


class ReadSession:
    """A desktop test's own session bus with the accessibility bus on it, set up once per
    test (the script runs again inside it), and its program in the stand-in world with
    accessibility on and both buses shared: what a screen reader beside it needs."""

    def __init__(self, args):
        self.args = args
        self.runtime = own_session_bus(args.build)
        self.buses = accessibility_buses()

    def program(self, env, launcher=(), sandbox_args=(), modes=None):
        a = self.args
        return Program(a.sandbox, a.build, a.program, env, a.out, modes=modes,
                       sandbox_args=(*sandbox_args, *self.buses),
                       launcher=(*launcher, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"))


QT_WARNINGS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "qt-warnings.supp")


def warnings(output):
    """What a program printed that is neither blank, nor the shell's word for the end a test
    gave it, nor a warning of Qt's own listed in tests/qt-warnings.supp."""
    with open(QT_WARNINGS) as f:
        listed = [re.compile(line.strip()[len("warning:"):]) for line in f
                  if line.startswith("warning:")]
    return [line for line in output.splitlines()
            if line.strip() and line.strip() != "Terminated"
            and not any(entry.match(line) for entry in listed)]


def group_members(pgid):
    """The live (not zombie) processes of a process group, as (pid, name)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        state, _, pgrp = stat[stat.rindex(")") + 2:].split()[:3]
        if int(pgrp) == pgid and state != "Z":
            found.append((int(pid), stat[stat.index("(") + 1:stat.rindex(")")]))
    return found


def stop(process, grace=10):
    """Ends a process and everything in its process group, and returns once all of it is gone:
    a member that outlived it (a crashed KWin starts itself again a second later) would reach
    whatever next takes its display number."""
    RUNNING.pop(process, None)
    if process is None:
        return
    def gone():
        return process.poll() is not None and not group_members(process.pid)
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            # Not a group's leader, or its group has gone.
            if process.poll() is None:
                process.send_signal(sig)
        ends = time.monotonic() + grace
        while not gone() and time.monotonic() < ends:
            time.sleep(0.02)
        if gone():
            break
    process.wait()
    # An X server's display is free once it has ended.
    if getattr(process, "display", None) is not None:
        release_display(process.display, process.pid)


def run_x(env, *cmd):
    return subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=30)


def windows(env, classname):
    return run_x(env, "xdotool", "search", "--onlyvisible", "--classname", classname).stdout.split()


# How long a step may take before a test gives up on it: what a loaded 2-core machine needs (a
# dozen desktop sessions at once took over 60 s to show a program to the screen reader). A wait
# ends as soon as its thing is there, so an idle machine pays nothing for the margin.
PATIENCE = 240
# All of a test's waits draw on one budget, inside ctest's time-out (600 s unless a test says
# otherwise, with ZORV_WAIT_BUDGET): a test that waits out its patience more than once still
# reports each failed check, where ctest would report only a time-out.
WAIT_BUDGET = float(os.environ.get("ZORV_WAIT_BUDGET", 540))
BUDGET_ENDS = time.monotonic() + WAIT_BUDGET


def deadline(seconds=PATIENCE):
    """When a wait of `seconds` must give up: at its patience, or where the test's budget ends."""
    return min(time.monotonic() + seconds, BUDGET_ENDS)


# What a test runs that its waits stand on (its program, the compositor), each with what it
# printed: a wait ends as soon as one has exited, failing with its words, never after a patience.
RUNNING = {}


def watch(name, process, said):
    """Waits end once `process` exits; `said()` gives what it printed."""
    RUNNING[process] = (name, said)


def said_in(path):
    """What a process that writes to the file at `path` has printed."""
    def said():
        with open(path, errors="replace") as f:
            return f.read()
    return said


def exited_one():
    """Why waiting is over: a watched process has exited (its status and last words), or None."""
    for process, (name, said) in list(RUNNING.items()):
        if process.poll() is not None:
            words = said().strip()[-3000:] or "(nothing)"
            return f"{name} exited ({process.returncode}); it printed:\n{words}"
    return None


def wait_until(what, predicate, seconds=PATIENCE):
    value = wait_until_or_none(predicate, seconds, what)
    if value is None:
        raise SystemExit(f"timed out waiting for {what}")
    return value


def wait_until_or_none(predicate, seconds=PATIENCE, what="a check"):
    """The predicate's first true value within the time, or None: for a check, not a step. A
    watched process that has exited ends it at once, unless the predicate holds even so."""
    ends = deadline(seconds)
    while True:
        gone = exited_one()
        value = predicate()
        if value:
            return value
        if gone:
            raise SystemExit(f"{gone}\n(while waiting for {what})")
        if time.monotonic() >= ends:
            return None
        time.sleep(0.1)


def steady(read, what, still=0.5, seconds=PATIENCE):
    """`read()`'s value once it has held for `still` seconds (a window that the window manager is
    still placing, a layout that settles). Ends the test, with the last readings, when it has not
    within the patience, and at once when a watched process has exited."""
    started, ends = time.monotonic(), deadline(seconds)
    now = read()
    readings, since = [now], started
    while time.monotonic() - since < still:
        time.sleep(0.1)
        gone = exited_one()
        last, now = now, read()
        if now != last:
            readings, since = (readings + [now])[-5:], time.monotonic()
        if gone:
            raise SystemExit(f"{gone}\n(while waiting for {what} to hold still)")
        if time.monotonic() >= ends:
            raise SystemExit(f"{what} did not hold still for {still} s within "
                             f"{ends - started:.0f} s; "
                             f"its last readings: {readings}")
    return now


def shot_when(take, ready, seconds=PATIENCE):
    """The first screenshot `take()` gives that is `ready`, or the last one when time is up:
    under load a compositor shows a new window before its first frame, and a program draws
    the text of a command once it is in."""
    ends = deadline(seconds)
    while True:
        gone = exited_one()
        shot = take()
        if ready(shot) or time.monotonic() >= ends:
            return shot
        if gone:
            raise SystemExit(f"{gone}\n(while waiting for a picture: {shot.path})")
        time.sleep(0.25)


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


def drag(env, x, y, dx, dy, steps=4):
    """A left-button drag from (x, y) by (dx, dy), in small steps as a hand moves."""
    run_x(env, "xdotool", "mousemove", "--sync", str(x), str(y), "mousedown", "1")
    for i in range(1, steps + 1):
        run_x(env, "xdotool", "mousemove", "--sync", str(x + dx * i // steps), str(y + dy * i // steps))
        time.sleep(0.05)
    run_x(env, "xdotool", "mouseup", "1")


def click(env, x, y):
    run_x(env, "xdotool", "mousemove", "--sync", str(x), str(y), "click", "1")


def key(env, name):
    run_x(env, "xdotool", "key", name)


class Shot:
    """A screenshot as RGB rows, read through ImageMagick's binary PPM, 8 bits a channel
    (ImageMagick 7 writes a picture of one or two colours, a bare black desktop, in fewer).
    Where nothing is drawn yet (weston's first frame is transparent) it reads black, not PPM's
    white."""

    def __init__(self, path):
        data = subprocess.run(["convert", path, "-background", "black", "-alpha", "remove",
                               "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
        assert header, data[:20]
        self.path = path
        self.width, self.height = int(header[1]), int(header[2])
        self.pixels = data[header.end():]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def count(self, box, wanted, tolerance=None):
        """Pixels of `box` close to the colour `wanted`, or passing `wanted` when it is a test."""
        test = wanted if callable(wanted) else (lambda p: close(p, wanted, tolerance))
        x0, y0, x1, y1 = box
        return sum(1 for y in range(max(0, y0), min(self.height, y1))
                   for x in range(max(0, x0), min(self.width, x1)) if test(self.pixel(x, y)))

    def differing(self, box, other):
        """How many pixels of `box` differ from `other`'s, read from its top left."""
        x0, y0, x1, y1 = box
        return sum(1 for y in range(y0, y1) for x in range(x0, x1)
                   if self.pixel(x, y) != other.pixel(x - x0, y - y0))

    def bounds(self, box, wanted, tolerance):
        """The smallest box (x0, y0, x1, y1) holding every `wanted` pixel of `box`."""
        x0, y0, x1, y1 = box
        xs, ys = [], []
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                if close(self.pixel(x, y), wanted, tolerance):
                    xs.append(x)
                    ys.append(y)
        return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else (0, 0, 0, 0)

    def runs(self, x, y0, y1, wanted, tolerance=None):
        """The vertical runs [(start, end)] along column x of `wanted` (a colour or a test)."""
        test = wanted if callable(wanted) else (lambda p: close(p, wanted, tolerance))
        found, start = [], None
        for y in range(y0, y1):
            hit = test(self.pixel(x, y))
            if hit and start is None:
                start = y
            elif not hit and start is not None:
                found.append((start, y))
                start = None
        if start is not None:
            found.append((start, y1))
        return found


def close(a, b, tolerance):
    return max(abs(p - q) for p, q in zip(a, b)) <= tolerance


def colour(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def screenshot(env, path, window="root"):
    """The screen as shown, or with `window` (an X window id) what that window holds: under a
    compositor its own image, whatever the screen shows of it."""
    subprocess.run(["import", "-window", window, path], env=env, check=True, timeout=30)
    print(f"screenshot: {path}")
    return Shot(path)


def crop(path, geometry):
    """Cuts the screenshot at `path` down to the window at `geometry`, in place: a README image."""
    x, y, w, h = geometry[:4]
    subprocess.run(["convert", path, "-crop", f"{w}x{h}+{x}+{y}", "+repage", path],
                   check=True, timeout=30)


class Program:
    """A program running in a fresh stand-in world whose control files are set first."""

    def __init__(self, sandbox, build, binary, env, out, modes=None, launcher=(), sandbox_args=()):
        self.state = tempfile.mkdtemp(prefix="state-", dir=out)
        os.makedirs(os.path.join(self.state, "standin"))
        for name, word in (modes or {}).items():
            self.set_mode(name, word)
        # Its output goes to a file, so that a test can read it while the program runs.
        self.output_file = tempfile.TemporaryFile(dir=out)
        self.process = spawn(
            [sandbox, "--build", build, "--state", self.state, *sandbox_args, "--",
             "env", "QT_QPA_PLATFORM=xcb", *launcher, binary],
            env=env, stdout=self.output_file, stderr=subprocess.STDOUT, start_new_session=True)
        watch(os.path.basename(binary), self.process, self.output)

    def set_mode(self, name, word):
        with open(os.path.join(self.state, "standin", name), "w") as f:
            f.write(word + "\n")

    def log(self, name):
        try:
            with open(os.path.join(self.state, "standin", name), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def output(self):
        self.output_file.seek(0)
        return self.output_file.read().decode(errors="replace")

    def exited(self):
        return self.process.poll() is not None

    def close(self):
        stop(self.process)
        if self.output_file.closed:
            return self.closing_output
        self.closing_output = self.output()
        self.output_file.close()
        shutil.rmtree(self.state, ignore_errors=True)
        return self.closing_output

    def __enter__(self):
        return self

    def __exit__(self, kind, *exc):
        alive = self.process.poll() is None
        said = self.close()
        # A test that gave up: what the program and its sandbox said is the first clue.
        if kind is not None:
            state = "still running" if alive else f"exited {self.process.returncode}"
            print(f"the program was {state}; it said:\n{said[-3000:] or '(nothing)'}",
                  file=sys.stderr)
            if "could not connect to display" in said:
                print(x_servers(), file=sys.stderr)


def make_archive(build, path, arch, *members):
    """A client archive signed with the test key, with the members given (make-world --archive
    arguments) beside the client's own: what a test serves in the server's custom mode."""
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    subprocess.run([os.path.join(root, "standin", "make-world"), "--keys",
                    os.path.join(build, "standin-keys"), "--archive", path, "--arch", arch,
                    *members], check=True)


def x_servers():
    """Who holds which X display here: each lock file's process and the sockets, for a test
    whose program found no server on its display."""
    lines = []
    for lock in sorted(glob.glob("/tmp/.X*-lock")):
        try:
            with open(lock) as f:
                pid = f.read().strip()
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError as error:
            command = f"({error.strerror})"
        lines.append(f"  {lock}: {pid} {command[:120]}")
    for socket in sorted(glob.glob("/tmp/.X11-unix/X*")):
        st = os.stat(socket)
        lines.append(f"  {socket}: inode {st.st_ino}, changed {time.ctime(st.st_ctime)}")
    return "X displays now:\n" + "\n".join(lines)


CALL = re.compile(rb"call \d+ \d+ (\d+)\n")
ARGUMENT = re.compile(rb"(\d+) ")


def calls(log):
    """The argument vectors of a stand-in's call log (its bytes, as standin.record writes them),
    oldest first, each argument as os.fsdecode gives it back (os.fsencode: the bytes called).
    A record cut short is a ValueError naming the byte where it starts."""
    found, at = [], 0
    while at < len(log):
        argv, at = call_record(log, at)
        found.append(argv)
    return found


def call_record(log, at):
    """The record from byte `at` of a call log: its argv, and where the next one starts."""
    header = CALL.match(log, at)
    argv, end = [], header.end() if header else len(log)
    for _ in range(int(header[1]) if header else 0):
        length = ARGUMENT.match(log, end)
        end = length.end() + int(length[1]) if length else len(log)
        if log[end:end + 1] != b"\n":
            break
        argv.append(os.fsdecode(log[length.end():end]))
        end += 1
    if not header or len(argv) != int(header[1]):
        raise ValueError(f"a stand-in call log with no whole record at byte {at}")
    return argv, end


def called(log, *args):
    """How many calls of a stand-in's call log had exactly these arguments after the program."""
    return [argv[1:] for argv in calls(log)].count(list(args))


class Checks:
    def __init__(self):
        self.failures = []

    def __call__(self, ok, what):
        print(("ok      " if ok else "FAILED  ") + what)
        if not ok:
            self.failures.append(what)

    def known(self, ok, what, fault):
        """A check that an open issue's fault still fails: reported, not counted, until it passes;
        then it fails, so that the mark comes off with the fix."""
        if ok:
            self(False, f"{what}: passes now, so {fault} is fixed: make this an ordinary check")
        else:
            print(f"known   {what} ({fault})")

    def result(self):
        print(f"{len(self.failures)} failed" if self.failures else "all checks passed")
        return 1 if self.failures else 0
