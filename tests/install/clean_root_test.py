#!/usr/bin/env python3
"""The Debian package as a user gets it: put with apt, without recommended packages, into a clean
root of this machine's release, then its zorvinfo run from /usr/bin on an Xvfb of ours. The
globe must be drawn and the window must carry the program's icon: both come from SVG files, and
nothing but the package's own dependencies is there to draw them.

  clean_root_test.py --deb DEB --release-root SCRIPT --releases DIR --work DIR

Skipped (77) unless root with debootstrap: the root is made with it and entered with mounts."""
import os
import shutil
import subprocess
import sys

import e2ekit as e

ROOT_NAME = "clean"
STANDIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "standin")


def main():
    sys.stdout.reconfigure(line_buffering=True)
    a = e.arguments("--deb", "--release-root", "--releases", "--work")
    if os.geteuid() != 0 or not shutil.which("debootstrap"):
        print("skipped: needs root and debootstrap (scripts/setup installs it)")
        return 77
    release = subprocess.run([a.release_root, "host"], capture_output=True, text=True,
                             check=True).stdout.strip()
    releases = os.path.join(a.releases, release)
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    subprocess.run([a.release_root, "fresh", release, releases, ROOT_NAME], check=True)
    root = os.path.join(releases, ROOT_NAME)

    def in_root(*argv, binds=(), env=(), **kw):
        options = []
        for source, target in binds:
            options += ["--ro-bind", source, target]
        for name, value in env:
            options += ["--setenv", name, value]
        return e.spawn([a.release_root, "run", root, *options, "--", *argv], **kw)

    check = e.Checks()
    log_path = os.path.join(a.work, "apt.log")
    with open(log_path, "w") as log:
        status = in_root("sh", "-c", "apt-get update -q && apt-get install -y -q /tmp/zorv.deb",
                         binds=[(os.path.realpath(a.deb), "/tmp/zorv.deb")],
                         env=[("DEBIAN_FRONTEND", "noninteractive")],
                         stdout=log, stderr=subprocess.STDOUT).wait(timeout=900)
    check(status == 0, f"apt installs the package into a clean {release} root")
    if status != 0:
        with open(log_path) as log:
            print(log.read()[-3000:])
        return check.result()
    listed = in_root("dpkg-query", "-W", "-f", "${Package}\\n", stdout=subprocess.PIPE,
                     text=True).communicate(timeout=60)[0].split()
    print(f"      {len(listed)} packages; Qt's SVG plugin package "
          f"{'is' if 'qt6-svg-plugins' in listed else 'is not'} among them")

    xvfb, env = e.start_xvfb("1024x768x24")
    bus = None
    try:
        display = env["DISPLAY"].lstrip(":")
        socket = f"/tmp/.X11-unix/X{display}"
        # A session bus of the test's own, as a desktop gives one.
        bus_socket = os.path.join(a.work, "bus")
        bus = e.spawn(["dbus-daemon", "--config-file",
                                os.path.join(STANDIN, "session-bus.conf"), "--nofork",
                                f"--address=unix:path={bus_socket}", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                               start_new_session=True)
        bus.stdout.readline()
        runtime = os.path.join(a.work, "runtime")
        os.mkdir(runtime, 0o700)
        binds = [(socket, socket), (bus_socket, "/run/bus"), (runtime, "/run/user/0")]
        session = [("DISPLAY", env["DISPLAY"]), ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/bus"),
                   ("XDG_RUNTIME_DIR", "/run/user/0")]
        with open(os.path.join(a.work, "zorvinfo.log"), "w") as log:
            app = in_root("/usr/bin/zorvinfo", binds=binds, env=session, stdout=log,
                          stderr=subprocess.STDOUT, start_new_session=True)
        try:
            window = e.wait_until("the zorvinfo window", lambda: e.windows(env, "zorvinfo"))[0]
            x, y, w, h, _ = e.settle(env, window)
            check(e.has_icon(env, window), "the window carries the program's icon")
            shot = e.screenshot(env, os.path.join(a.work, "zorvinfo.png"))
            # The globe is the window's one coloured thing (the accent); the text is grey.
            painted = shot.count((x, y, x + w, y + h), lambda p: max(p) - min(p) > 80)
            check(painted >= 30, f"the globe is drawn in a colour ({painted} pixels)")
        finally:
            e.stop(app)
    finally:
        e.stop(bus)
        e.stop(xvfb)
        shutil.rmtree(root, ignore_errors=True)
    return check.result()


if __name__ == "__main__":
    sys.exit(main())
