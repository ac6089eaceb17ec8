#!/usr/bin/env python3
"""The stand-in's call log reads back, through the test kit, exactly the argv each call had:
the stand-in client called with awkward arguments, its log read as the tests read it. Runs
inside the stand-in world."""
import os
import subprocess
import sys

import e2ekit as e

CLIENT = "/opt/local/zorv/bin/zorv"
LOG = "/opt/local/standin/client.log"

# Arguments that a reader by lines or by text would get wrong.
CASES = [
    ("a plain command", [b"-v"]),
    ("an empty argument", [b"-ga", b""]),
    ("a line feed inside", [b"-ga", b"one\n2 on\ntwo"]),
    ("a record's own header inside", [b"-ga", b"call 1 2 3\n"]),
    ("bytes that are not UTF-8", [b"-ga", b"\xff\xfe caf\xc3\xa9"]),
    ("a length and a blank", [b"-ga", b"12 "]),
]


def main():
    check = e.Checks()
    open(LOG, "wb").close()
    for _, args in CASES:
        subprocess.run([CLIENT, *args], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    with open(LOG, "rb") as f:
        log = f.read()
    read = e.calls(log)
    check(len(read) == len(CASES), f"one record per call ({len(read)} of {len(CASES)})")
    for (what, args), argv in zip(CASES, read):
        check([os.fsencode(a) for a in argv] == [os.fsencode(CLIENT), *args],
              f"{what}: the argv as called ({argv!r})")
    check(e.called(log, "on") == 0 and e.called(log, "-v") == 1,
          "a call is told by its arguments, not by an argument's text inside another")
    # A log cut short (a record written in part) says where, rather than reading on.
    try:
        e.calls(log[:-3])
        check(False, "a log cut short is refused")
    except ValueError as error:
        last = log.rindex(b"\ncall ") + 1
        check(f"byte {last}" in str(error),
              f"a log cut short is refused, naming where its last record starts ({error})")
    return check.result()


if __name__ == "__main__":
    sys.exit(main())
