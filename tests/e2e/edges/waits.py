#!/usr/bin/env python3
"""The tests' waits, each run in a test of its own (a child process) with a small budget: a test
that waits out its patience several times reports each failed check within its budget (where
ctest would otherwise kill it at its time-out and report only that); a reading that never holds
still ends the test saying so, with its last readings; one that holds is returned; and a wait
ends at once when a process it stands on has exited.

  waits.py"""
import os
import subprocess
import sys

import e2ekit as e

PRELUDE = """
import itertools, subprocess, sys
import e2ekit as e
check = e.Checks()
"""

# (what, the child test's body, its budget, what it must print, the exit status it ends with)
CASES = [
    ("three checks that each wait out their patience",
     """for n in range(3):
    check(e.wait_until_or_none(lambda: False) is not None, f"check {n}")
sys.exit(check.result())""", 3, ["FAILED  check 0", "FAILED  check 1", "FAILED  check 2"], 1),
    ("a reading that never holds still",
     """counter = itertools.count()
e.steady(lambda: next(counter), "the counter")""", 3,
     ["the counter did not hold still", "its last readings: ["], 1),
    ("a reading that holds still",
     """values = iter([1, 2, 3])
print("held:", e.steady(lambda: next(values, 3), "the value"))""", 30, ["held: 3"], 0),
    ("a steady wait on a process that has died",
     """gone = subprocess.Popen(["sh", "-c", "echo its last words; exit 3"], stdout=subprocess.PIPE, text=True)
words = gone.stdout.read()
e.watch("the program", gone, lambda: words)
counter = itertools.count()
e.steady(lambda: next(counter), "the counter")""", 200, ["the program exited (3)", "its last words"], 1),
]
# Well under any budget above but the one it is given: the child ends on its budget, not its
# patience.
CHILD_TIMEOUT = 60


def main():
    check = e.Checks()
    for what, body, budget, said, status in CASES:
        env = dict(os.environ, ZORV_WAIT_BUDGET=str(budget))
        try:
            child = subprocess.run([sys.executable, "-c", PRELUDE + body], env=env,
                                   capture_output=True, text=True, timeout=CHILD_TIMEOUT)
        except subprocess.TimeoutExpired as gone:
            check(False, f"{what}: the test ends within {CHILD_TIMEOUT} s on a budget of "
                         f"{budget} s (it printed {gone.stdout!r})")
            continue
        output = child.stdout + child.stderr
        check(all(line in output for line in said) and child.returncode == status,
              f"{what}: it ends with {status} and says {said} ({child.returncode}: {output.strip()!r})")
    return check.result()


if __name__ == "__main__":
    sys.exit(main())
