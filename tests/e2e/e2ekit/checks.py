"""A test's command line and its list of checks."""
import argparse
import os


def arguments(*options, wm=False, choices=None, flags=(), optional=None, numbers=None):
    """A test's command line: each option of `options` required (by default those of a test of
    one program), --wm when asked for, each option of `choices` ({option: (default, other
    choices...)}), each of `flags` on or off, each of `optional` ({option: what it is}) and each
    of `numbers` ({option: default}); the --out folder, where there is one, exists once this
    returns."""
    parser = argparse.ArgumentParser()
    for option in options or ("--sandbox", "--build", "--program", "--out"):
        parser.add_argument(option, required=True)
    if wm:
        wm_option(parser)
    for option, values in (choices or {}).items():
        parser.add_argument(option, choices=values, default=values[0])
    for option in flags:
        parser.add_argument(option, action="store_true")
    for option, what in (optional or {}).items():
        parser.add_argument(option, help=what)
    for option, default in (numbers or {}).items():
        parser.add_argument(option, type=int, default=default)
    args = parser.parse_args()
    if getattr(args, "out", None):
        os.makedirs(args.out, exist_ok=True)
    return args


def wm_option(parser):
    parser.add_argument("--wm", choices=("openbox", "xfwm4", "mutter", "kwin"),
                        help="run under this window manager (default: none)")


class Checks:
    def __init__(self):
        self.failures = []

    def __call__(self, ok, what):
        print(("ok      " if ok else "FAILED  ") + what)
        if not ok:
            self.failures.append(what)

    def known(self, ok, what, fault):
        """A check that an open issue's fault still fails: reported, not counted, until it passes;
        then it fails, so that the mark comes off with the fix."""
        if ok:
            self(False, f"{what}: passes now, so {fault} is fixed: make this an ordinary check")
        else:
            print(f"known   {what} ({fault})")

    def result(self):
        print(f"{len(self.failures)} failed" if self.failures else "all checks passed")
        return 1 if self.failures else 0

