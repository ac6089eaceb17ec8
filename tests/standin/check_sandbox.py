#!/usr/bin/env python3
"""What code under test may not do from inside standin/sandbox, checked from outside it: write
the host's kernel settings (/proc/sys, which bubblewrap leaves writable to root), or reach the
terminal of the session that started the sandbox (TIOCSTI could push input into it). And what it
always gets, whatever the caller's environment: a session bus of its own (never one that libdbus
autolaunches), and nothing it starts left running once the sandbox ends.

  check_sandbox.py SANDBOX BUILD
"""
import os
import pty
import subprocess
import sys

failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)


# Opening for writing is enough to tell, and writes nothing.
PROBE_SYSCTL = """
import os
for path in ("/proc/sys/kernel/core_pattern", "/proc/sys/kernel/hostname"):
    try:
        os.close(os.open(path, os.O_WRONLY))
        print("writable", path)
    except OSError as e:
        print("refused", path, e.strerror)
"""

PROBE_TTY = """
import os
try:
    os.close(os.open("/dev/tty", os.O_RDWR))
    print("has the terminal")
except OSError as e:
    print("no terminal:", e.strerror)
"""

# A straggler that leaves the sandbox's session and process group, marked by its odd length.
STRAGGLER = "1000.4242"
PROBE_BUS = f"""
import os, subprocess
print("address", os.environ.get("DBUS_SESSION_BUS_ADDRESS", "none"))
r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                    "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId"],
                   capture_output=True, text=True, timeout=30)
print("the bus answers" if r.returncode == 0 else "no answer: " + r.stderr.strip())
subprocess.Popen(["sleep", "{STRAGGLER}"], start_new_session=True)
"""


def in_sandbox(sandbox, build, code, with_terminal, env=None):
    argv = [sandbox, "--build", build, "--", "python3", "-c", code]
    if not with_terminal:
        r = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           timeout=120, env=env)
        return r.returncode, r.stdout + r.stderr
    # The sandbox started from a terminal: its stdin, and its session's controlling terminal.
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(sandbox, argv)
    out = b""
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status), out.decode(errors="replace")


def main():
    sandbox, build = sys.argv[1:3]
    for with_terminal in (False, True):
        how = "started from a terminal" if with_terminal else "started without a terminal"
        rc, out = in_sandbox(sandbox, build, PROBE_SYSCTL, with_terminal)
        print("      " + out.strip().replace("\n", "\n      "))
        check(rc == 0 and "writable" not in out and out.count("refused") == 2,
              f"{how}: /proc/sys cannot be written")
        rc, out = in_sandbox(sandbox, build, PROBE_TTY, with_terminal)
        print("      " + out.strip())
        check(rc == 0 and "no terminal" in out, f"{how}: the caller's terminal is out of reach")
    # A caller with no bus (a plain root shell, a CI runner) and one whose bus is elsewhere.
    bare = {k: v for k, v in os.environ.items() if k != "DBUS_SESSION_BUS_ADDRESS"}
    for how, env in (("a caller with no session bus", bare),
                     ("a caller with a session bus", dict(bare, DBUS_SESSION_BUS_ADDRESS=
                                                          "unix:path=/nonexistent/bus"))):
        rc, out = in_sandbox(sandbox, build, PROBE_BUS, False, env)
        print("      " + out.strip().replace("\n", "\n      "))
        check(rc == 0 and "address unix:path=/tmp/runtime-root/bus" in out
              and "the bus answers" in out, f"{how}: the sandbox has a session bus of its own")
        left = subprocess.run(["pgrep", "-f", f"sleep {STRAGGLER}"], capture_output=True,
                              text=True).stdout.split()
        check(not left, f"{how}: nothing started inside outlives the sandbox ({left})")
        for pid in left:
            os.kill(int(pid), 9)
    print(f"{len(failures)} failed" if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
