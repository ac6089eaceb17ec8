"""The install's cost against an archive's size: the real root helper installing a signed archive
of N members (half in /opt/local, half in a bundle), beside its floor on the same file system,
tar unpacking the same archive into a fresh folder there plus one sync. Both runs of a size come
from one archive, one after the other, with the page cache as the first left it. Run by hand
inside the stand-in world, never by ctest:

    standin/sandbox --build BUILD -- python3 bench/install_check.py BUILD [N...]
"""
import os
import shutil
import statistics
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


def clean():
    for path in ("/opt/local/etc/zorv/installed-version", "/opt/local/etc/zorv/installed-files"):
        if os.path.exists(path):
            os.remove(path)
    shutil.rmtree("/opt/local/zorv/share/bench", ignore_errors=True)
    for name in os.listdir("/Library/Extensions"):
        shutil.rmtree(os.path.join("/Library/Extensions", name), ignore_errors=True)


def main():
    build = sys.argv[1]
    helper = os.path.join(build, "root", "zorv-admin-helper")
    rounds = 9
    print(f"{'members':>8} {'install s':>10} {'tar -x + sync s':>16} {'ratio':>6} "
          f"(medians of {rounds} rounds, the order turning each round)")
    for members in [int(n) for n in sys.argv[2:]] or [1000, 16000]:
        archive = make(build, members)
        installs, floors, ratios = [], [], []
        for r in range(rounds):
            def install():
                clean()
                t = timed([helper, "install-arm64"], stderr=subprocess.DEVNULL)
                clean()
                return t

            def floor():
                folder = tempfile.mkdtemp(dir="/opt/local")
                t = timed(["sh", "-c", 'tar -xzf "$1" -C "$2" && sync -f "$2"', "tar", archive,
                           folder], stderr=subprocess.DEVNULL)
                shutil.rmtree(folder)
                return t

            if r % 2:
                b, a = floor(), install()
            else:
                a, b = install(), floor()
            installs.append(a)
            floors.append(b)
            ratios.append(a / b)
        print(f"{members:>8} {statistics.median(installs):>10.3f} "
              f"{statistics.median(floors):>16.3f} {statistics.median(ratios):>6.2f}")


if __name__ == "__main__":
    main()
