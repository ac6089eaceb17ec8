"""Shared by the stand-in programs: where the control folder is, its modes and its call logs."""
import fcntl
import os
import sys
import time

CONTROL = "/opt/local/standin"
CLIENT_STATE = "/opt/local/etc/zorv"


def mode(name, default):
    """The one word in CONTROL/<name>, or the default when the file is missing or blank."""
    try:
        with open(os.path.join(CONTROL, name), "rb") as f:
            word = f.read().decode("utf-8", "replace").strip()
    except FileNotFoundError:
        return default
    return word or default


def append(log, data):
    """Appends bytes to CONTROL/<log> in one locked write: concurrent callers never interleave."""
    fd = os.open(os.path.join(CONTROL, log), os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX)
        os.write(fd, data)
    finally:
        os.close(fd)


def record(log, argv=None):
    """Logs one call: 'call <ns> <uid> <argc>' then '<length> <bytes>' per argument, raw. Read by
    standin::calls (C++) and e2ekit.calls (Python) alone."""
    args = [os.fsencode(a) for a in (sys.argv if argv is None else argv)]
    out = [b"call %d %d %d\n" % (time.time_ns(), os.getuid(), len(args))]
    out += [b"%d %s\n" % (len(a), a) for a in args]
    append(log, b"".join(out))


def fail(program, message, status):
    sys.stderr.write(f"{program}: {message}\n")
    sys.exit(status)


def find_program(name, path):
    """The executable that a PATH search finds for name, or None."""
    if "/" in name:
        return name if os.access(name, os.X_OK) and not os.path.isdir(name) else None
    for d in path.split(":"):
        candidate = os.path.join(d or ".", name)
        if os.access(candidate, os.X_OK) and not os.path.isdir(candidate):
            return candidate
    return None


def edge_pids():
    """Processes named edge (the client's network process) visible in this pid namespace."""
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/comm") as f:
                    if f.read().strip() == "edge":
                        pids.append(int(entry))
            except OSError:
                pass
    return sorted(pids)


def wait_until(condition, seconds=2.0):
    deadline = time.monotonic() + seconds
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.01)


def start_edge(bindir):
    """Starts the network process detached from the caller's output, so the caller's pipe ends."""
    import subprocess

    subprocess.Popen([os.path.join(bindir, "edge")], stdin=subprocess.DEVNULL,
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    wait_until(edge_pids)
