"""The program under test in a fresh stand-in world, and what it printed."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from .processes import spawn, stop, watch
from .xserver import x_servers


QT_WARNINGS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "qt-warnings.supp")


def warnings(output):
    """What a program printed that is neither blank, nor the shell's word for the end a test
    gave it, nor a warning of Qt's own listed in tests/qt-warnings.supp."""
    with open(QT_WARNINGS) as f:
        listed = [re.compile(line.strip()[len("warning:"):]) for line in f
                  if line.startswith("warning:")]
    return [line for line in output.splitlines()
            if line.strip() and line.strip() != "Terminated"
            and not any(entry.match(line) for entry in listed)]


class Program:
    """A program running in a fresh stand-in world whose control files are set first."""

    def __init__(self, sandbox, build, binary, env, out, modes=None, launcher=(), sandbox_args=()):
        self.state = tempfile.mkdtemp(prefix="state-", dir=out)
        os.makedirs(os.path.join(self.state, "standin"))
        for name, word in (modes or {}).items():
            self.set_mode(name, word)
        # Its output goes to a file, so that a test can read it while the program runs.
        self.output_file = tempfile.TemporaryFile(dir=out)
        self.process = spawn(
            [sandbox, "--build", build, "--state", self.state, *sandbox_args, "--",
             "env", "QT_QPA_PLATFORM=xcb", *launcher, binary],
            env=env, stdout=self.output_file, stderr=subprocess.STDOUT, start_new_session=True)
        watch(os.path.basename(binary), self.process, self.output)

    def set_mode(self, name, word):
        with open(os.path.join(self.state, "standin", name), "w") as f:
            f.write(word + "\n")

    def log(self, name):
        try:
            with open(os.path.join(self.state, "standin", name), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def output(self):
        self.output_file.seek(0)
        return self.output_file.read().decode(errors="replace")

    def exited(self):
        return self.process.poll() is not None

    def close(self):
        stop(self.process)
        if self.output_file.closed:
            return self.closing_output
        self.closing_output = self.output()
        self.output_file.close()
        shutil.rmtree(self.state, ignore_errors=True)
        return self.closing_output

    def __enter__(self):
        return self

    def __exit__(self, kind, *exc):
        alive = self.process.poll() is None
        said = self.close()
        # A test that gave up: what the program and its sandbox said is the first clue.
        if kind is not None:
            state = "still running" if alive else f"exited {self.process.returncode}"
            print(f"the program was {state}; it said:\n{said[-3000:] or '(nothing)'}",
                  file=sys.stderr)
            if "could not connect to display" in said:
                print(x_servers(), file=sys.stderr)


def make_archive(build, path, arch, *members):
    """A client archive signed with the test key, with the members given (make-world --archive
    arguments) beside the client's own: what a test serves in the server's custom mode."""
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
    subprocess.run([os.path.join(root, "standin", "make-world"), "--keys",
                    os.path.join(build, "standin-keys"), "--archive", path, "--arch", arch,
                    *members], check=True)

