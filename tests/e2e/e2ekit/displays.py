"""Display numbers held as X servers hold theirs: a lock file naming its holder, taken before the
server starts and handed to it."""
import contextlib
import os
import re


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

