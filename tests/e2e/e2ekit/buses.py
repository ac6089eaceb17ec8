"""A test's own session bus with the accessibility bus on it, and its program sharing both."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from .processes import end_with_test
from .program import Program
from .waits import PATIENCE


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

