"""The install's cost against an archive's size: the real root helper installing a signed archive
of N members (half in /opt/local, half in a bundle), beside its floor, tar unpacking the same
archive into a fresh folder. Run by hand inside the stand-in world, never by ctest:

    standin/sandbox --build BUILD -- python3 bench/install_check.py BUILD [N...]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

ARCHIVE = "zorv_macos_dist_arm64.tgz"
CONTROL = "/opt/local/standin"


def make(build, members):
    args = []
    for i in range(members):
        top = "/opt/local/zorv/share/bench" if i % 2 else "tunnelblick-tap.kext/Contents/bench"
        args += ["--file", f"{top}/d{i // 100}/f{i}"]
    dist = os.path.join(CONTROL, "dist", "custom")
    os.makedirs(dist, exist_ok=True)
    here = os.path.dirname(os.path.abspath(__file__))
    subprocess.run([os.path.join(here, "..", "standin", "make-world"), "--keys",
                    os.path.join(build, "standin-keys"), "--archive",
                    os.path.join(dist, ARCHIVE)] + args, check=True)
    with open(os.path.join(CONTROL, "server-mode"), "w") as f:
        f.write("custom\n")
    return os.path.join(dist, ARCHIVE)


def timed(cmd, **kwargs):
    start = time.monotonic()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, **kwargs)
    return time.monotonic() - start


def main():
    build = sys.argv[1]
    helper = os.path.join(build, "packaging", "zorv-admin-helper")
    print(f"{'members':>8} {'install s':>10} {'tar -x s':>9}")
    for members in [int(n) for n in sys.argv[2:]] or [1000, 4000, 16000]:
        archive = make(build, members)
        os.remove("/opt/local/etc/zorv/installed-version") if os.path.exists(
            "/opt/local/etc/zorv/installed-version") else None
        install = timed([helper, "install", "arm64"])
        folder = tempfile.mkdtemp()
        floor = timed(["tar", "-xzf", archive, "-C", folder], stderr=subprocess.DEVNULL)
        shutil.rmtree(folder)
        shutil.rmtree("/opt/local/zorv/share/bench", ignore_errors=True)
        print(f"{members:>8} {install:>10.2f} {floor:>9.2f}")


if __name__ == "__main__":
    main()
