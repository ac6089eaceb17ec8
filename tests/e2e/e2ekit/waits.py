"""The one patience every wait draws on, inside the test's budget, and the waits that say
when they gave up."""
import os
import time

from .processes import exited_one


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

