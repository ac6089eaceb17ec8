#!/usr/bin/env python3
"""Runs a command on an Xvfb of its own, as the tests start theirs (a display number held by a
lock while the server lives, no reset), and ends the server after it; exits as the command did.

  xvfb.py [--size WxHxD] [--black] -- COMMAND [ARGUMENT...]

--black gives the root window a black background, as a desktop's own picture would cover it."""
import argparse
import signal
import sys

import e2ekit as e


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", default="1280x800x24")
    parser.add_argument("--black", action="store_true")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")
    # Ended from outside, the server still ends here and gives its display back.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    xvfb, env = e.start_xvfb(args.size, ("-br",) if args.black else ())
    try:
        return e.spawn(command, env=env).wait()
    finally:
        e.stop(xvfb)


if __name__ == "__main__":
    sys.exit(main())
