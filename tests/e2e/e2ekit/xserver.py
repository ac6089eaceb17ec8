"""A test's own X server: a free display number held by its lock for as long as the server
lives."""
import glob
import os
import subprocess
import time

from .displays import abstract_displays, hand_lock_to_self, hold_display, release_display
from .processes import end_with_test, spawn, watch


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

