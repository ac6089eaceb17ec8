#!/usr/bin/env python3
"""The root helper's install, run as root on machines that are hostile or unlucky: folders a user
may write, a record that is something else, file systems nearly full, versions in every order.
Each case runs in a mount namespace of its own, with /opt and /Library on fresh tmpfs file
systems of the case's size and inode count and a release before it in place, and checks that the
client is placed whole or not at all.

  install_test.py --helper HELPER --source DIR --build DIR

Run inside standin/sandbox --mounts. Cases that need a second user, which a normal user's
sandbox cannot give, skip, saying why.
"""
import argparse
import ctypes
import hashlib
import io
import json
import os
import re
import select
import stat
import struct
import subprocess
import sys
import tarfile
import traceback
import unittest

ARGS = None  # the command line, for the cases

CONTROL = "/opt/local/standin"
ARCHIVE = "zorv_macos_dist_arm64.tgz"
MARKER = b"\x1ezorv-root\x1e"
REFUSED = f"zorv install: refused {ARCHIVE}: ".encode()
CLIENT = "/opt/local/zorv/bin/zorv"
LEGACY = "/opt/local/zorv/bin/zorv-legacy"  # the old release's only: goes with a good install
STATE = "/opt/local/etc/zorv"
RECORD = STATE + "/installed-version"
FILES = STATE + "/installed-files"
OLD_VERSION = "1.0"
NEW_VERSION = "2.0"
OLD_CLIENT = b"#!/bin/sh\necho 'zorv 1.0, the release before'\n"
USER = 1000
ROOT_ONLY = "/opt/rootonly"
SPACE_WORDS = (b"No space left on device", b"not enough")
STRANGERS = ("/opt/local/bin", "/opt/local/var", STATE + "/address")

libc = ctypes.CDLL(None, use_errno=True)
CLONE_NEWNS = 0x00020000
MS_BIND, MS_REC, MS_PRIVATE = 0x1000, 0x4000, 1 << 18
AT_FDCWD = -100
RENAME_EXCHANGE = 2
IN_ACCESS, IN_MODIFY, IN_CLOSE_WRITE, IN_OPEN = 0x1, 0x2, 0x8, 0x20
IN_MOVED_TO, IN_CREATE, IN_DELETE = 0x80, 0x100, 0x200
# What reaching a file or folder through a link would show; the link's own replacement shows as
# attribute and deletion events on the thing itself, which are allowed.
REACHED = IN_ACCESS | IN_MODIFY | IN_CLOSE_WRITE | IN_OPEN | IN_MOVED_TO | IN_CREATE | IN_DELETE


class Skip(Exception):
    """The case needs what this sandbox cannot give."""


def call(result, what):
    if result != 0:
        e = ctypes.get_errno()
        raise OSError(e, f"{what}: {os.strerror(e)}")


def tmpfs(target, kib, inodes):
    call(libc.mount(b"tmpfs", target.encode(), b"tmpfs", 0,
                    f"size={kib}k,nr_inodes={inodes},mode=0755".encode()), f"mounting {target}")


def private_mounts():
    call(libc.unshare(CLONE_NEWNS), "unshare(CLONE_NEWNS)")
    call(libc.mount(None, b"/", None, MS_REC | MS_PRIVATE, None), "making / private")


def exchange(a, b):
    call(libc.renameat2(AT_FDCWD, a.encode(), AT_FDCWD, b.encode(), RENAME_EXCHANGE),
         f"exchanging {a} and {b}")


def write(path, data, mode):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, mode)
    try:
        os.write(fd, data)
        os.fchmod(fd, mode)
    finally:
        os.close(fd)


def folders(*paths):
    for path in paths:
        os.makedirs(path, exist_ok=True)
        os.chmod(path, 0o755)


def as_user():
    """Becomes uid 1000 for good, or says why this sandbox cannot."""
    try:
        os.setgroups([])
        os.setresgid(USER, USER, USER)
        os.setresuid(USER, USER, USER)
    except OSError as e:
        raise Skip(f"cannot become uid {USER} here ({e.strerror}): a normal user's sandbox maps "
                   f"only root")


def give_to_user(path):
    try:
        os.chown(path, USER, USER, follow_symlinks=False)
    except OSError as e:
        raise Skip(f"cannot give {path} to uid {USER} here ({e.strerror}): a normal user's "
                   f"sandbox maps only root")


def device_node(path):
    """A character device with /dev/null's numbers; where device numbers are not ours to use (a
    user namespace), the one device anyone may make (0, 0)."""
    try:
        os.mknod(path, stat.S_IFCHR | 0o644, os.makedev(1, 3))
    except PermissionError:
        os.mknod(path, stat.S_IFCHR | 0o644, os.makedev(0, 0))


def leave_free(mount, filler, kib=None, inodes=None):
    """Fills a file system until exactly this much stays free: empty files take inodes, a file
    of zeros takes space (tmpfs counts both for root as for anyone)."""
    if inodes is not None:
        os.mkdir(filler + ".inodes", 0o755)
        for i in range(os.statvfs(mount).f_favail - inodes):
            write(f"{filler}.inodes/{i}", b"", 0o644)
    if kib is not None:
        vfs = os.statvfs(mount)
        size = vfs.f_bavail * vfs.f_frsize - kib * 1024
        if size < 0:
            raise AssertionError(f"{mount} has only {vfs.f_bavail * vfs.f_frsize} bytes free")
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        try:
            chunk = bytes(1 << 16)
            while size:
                size -= os.write(fd, chunk[:min(size, len(chunk))])
        finally:
            os.close(fd)
    vfs = os.statvfs(mount)
    if (kib is not None and vfs.f_bavail * vfs.f_frsize != kib * 1024) or \
            (inodes is not None and vfs.f_favail != inodes):
        raise AssertionError(f"{mount}: {vfs.f_bavail * vfs.f_frsize} bytes and {vfs.f_favail} "
                             f"inodes free, not {kib} KiB and {inodes} inodes")


def snapshot(*tops):
    """Every entry below the tops, never through a link: path -> what it is and holds. The
    control folder, wherever a case moved it, is the sandbox's and left out."""
    entries = {}
    control = os.stat(CONTROL) if os.path.isdir(CONTROL) else None

    def visit(path):
        st = os.lstat(path)
        e = {"type": stat.S_IFMT(st.st_mode), "mode": oct(stat.S_IMODE(st.st_mode)),
             "uid": st.st_uid, "gid": st.st_gid, "ino": st.st_ino}
        if stat.S_ISREG(st.st_mode):
            fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK)
            with os.fdopen(fd, "rb") as f:
                data = f.read()
            e["sha256"] = hashlib.sha256(data).hexdigest()
            if len(data) <= 512 or path == FILES:
                e["data"] = data.decode("latin-1")
        elif stat.S_ISLNK(st.st_mode):
            e["target"] = os.readlink(path)
        elif stat.S_ISCHR(st.st_mode) or stat.S_ISBLK(st.st_mode):
            e["rdev"] = st.st_rdev
        entries[path] = e
        if stat.S_ISDIR(st.st_mode):
            for name in sorted(os.listdir(path)):
                child = os.path.join(path, name)
                if not control or not os.path.samestat(os.lstat(child), control):
                    visit(child)

    for top in tops:
        if os.path.lexists(top):
            visit(top)
    return entries


class Watch:
    """inotify on files and folders a link at the record's path or in the client's tree leads to:
    opening, reading or writing them through it shows here."""

    def __init__(self, paths):
        self.fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        call(0 if self.fd >= 0 else -1, "inotify_init1")
        self.paths = {}
        for path in paths:
            wd = libc.inotify_add_watch(self.fd, path.encode(), REACHED)
            call(0 if wd >= 0 else -1, f"watching {path}")
            self.paths[wd] = path

    def reached(self):
        seen = []
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                break
            at = 0
            while at < len(data):
                wd, mask, _, length = struct.unpack_from("iIII", data, at)
                name = data[at + 16:at + 16 + length].rstrip(b"\0").decode("latin-1")
                at += 16 + length
                if mask & REACHED:
                    seen.append(f"{os.path.join(self.paths.get(wd, '?'), name)} {mask:#x}")
        os.close(self.fd)
        return seen


def run_helper():
    try:
        r = subprocess.run([ARGS.helper, "install-arm64"], stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=180)
        return {"status": r.returncode, "stdout": r.stdout.decode("latin-1"),
                "stderr": r.stderr.decode("latin-1")}
    except subprocess.TimeoutExpired as e:
        return {"status": "did not end", "stdout": (e.stdout or b"").decode("latin-1"),
                "stderr": (e.stderr or b"").decode("latin-1")}


def old_release():
    """What the release before left: the client, the state, the record and its file list."""
    folders("/opt/local/zorv/bin", STATE)
    os.chmod("/opt/local/etc", 0o755)
    write(CLIENT, OLD_CLIENT, 0o755)
    for name in ("zorv_macos_inst", "edge", "zorv-legacy"):
        write(f"/opt/local/zorv/bin/{name}", f"old {name}\n".encode(), 0o755)
    write(STATE + "/address", b"10.0.0.9\n", 0o644)
    # MacPorts shares the prefix.
    folders("/opt/local/bin", "/opt/local/var/macports")
    write("/opt/local/bin/port", b"#!/bin/sh\n", 0o755)
    write("/opt/local/var/macports/sources.conf", b"rsync://rsync.macports.org/\n", 0o644)
    write(RECORD, f"{OLD_VERSION}\n".encode(), 0o600)
    write(FILES, b"zorv/bin/zorv\nzorv/bin/zorv_macos_inst\nzorv/bin/edge\nzorv/bin/zorv-legacy\n",
          0o600)


def machine(prepare=None, opt_kib=4096, opt_inodes=2000, free_kib=None, free_inodes=None,
            own_fs=None, watch=(), runs=1, during=None, library=(1024, 200)):
    """Runs the helper on a machine of its own, in a child with a private mount namespace, and
    returns what it said and what the machine held before and after (or raises Skip).

    prepare(): makes the machine hostile after the old release is in place; own_fs: a folder on
    a file system of its own, (path, kib, inodes, free kib, free inodes); watch: paths whose use
    through a link is reported; during(): started once everything is ready, it returns a stop()
    that ends it and returns notes."""
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read_end)
        try:
            result = {"ok": inside_machine(prepare, opt_kib, opt_inodes, free_kib, free_inodes,
                                           own_fs, watch, runs, during, library)}
        except Skip as s:
            result = {"skip": str(s)}
        except BaseException:
            result = {"error": traceback.format_exc()}
        data = json.dumps(result).encode()
        while data:
            data = data[os.write(write_end, data):]
        os._exit(0)
    os.close(write_end)
    chunks = []
    while chunk := os.read(read_end, 1 << 20):
        chunks.append(chunk)
    os.close(read_end)
    _, status = os.waitpid(pid, 0)
    if not chunks:
        raise AssertionError(f"the case's process ended without an answer ({status:#x})")
    result = json.loads(b"".join(chunks))
    if "skip" in result:
        raise unittest.SkipTest(result["skip"])
    if "error" in result:
        raise AssertionError("setting up the machine failed:\n" + result["error"])
    return result["ok"]


def inside_machine(prepare, opt_kib, opt_inodes, free_kib, free_inodes, own_fs, watch, runs,
                   during, library):
    os.umask(0o022)
    try:
        private_mounts()
        # Opened in this namespace: a bind mount takes its source from the caller's own.
        control = os.open(CONTROL, os.O_PATH | os.O_DIRECTORY)
        tmpfs("/opt", opt_kib, opt_inodes)
    except OSError as e:
        raise Skip(f"no tmpfs of the test's own ({e.strerror}): the sandbox keeps "
                   f"CAP_SYS_ADMIN only with --mounts")
    tmpfs("/Library", *library)
    folders("/Library/Extensions", "/opt/local/standin")
    # The control folder, so that kextload and the logs work as in the sandbox's own world.
    call(libc.mount(f"/proc/self/fd/{control}".encode(), CONTROL.encode(), None, MS_BIND, None),
         "binding the control folder")
    os.close(control)
    if own_fs:
        folders(own_fs[0])
        tmpfs(own_fs[0], own_fs[1], own_fs[2])
    old_release()
    if prepare:
        prepare()
    if own_fs:
        leave_free(own_fs[0], own_fs[0] + "/.filler", own_fs[3], own_fs[4])
    if free_kib is not None or free_inodes is not None:
        leave_free("/opt", "/opt/filler", free_kib, free_inodes)
    before = snapshot("/opt", "/Library")
    watcher = Watch(watch)
    stop = during() if during else None
    said = [run_helper() for _ in range(runs)]
    notes = stop() if stop else None
    reached = watcher.reached()
    return {"runs": said, "before": before, "after": snapshot("/opt", "/Library"),
            "reached": reached, "notes": notes}


# The archives, made before each case forks: make-world's, signed again by hand where the
# version is one that packaging/sign-release refuses to sign.
def make_archive(members, version=NEW_VERSION, zeros=0):
    dist = os.path.join(CONTROL, "dist", "custom")
    os.makedirs(dist, exist_ok=True)
    path = os.path.join(dist, ARCHIVE)
    subprocess.run([os.path.join(ARGS.source, "standin", "make-world"), "--keys",
                    os.path.join(ARGS.build, "standin-keys"), "--archive", path, *members],
                   check=True)
    if zeros:
        add_zeros(path, "/opt/local/zorv/share/padding", zeros)
    sign(path, version)
    return path


def add_zeros(path, name, size):
    """A member of zeros: it packs to almost nothing and unpacks to its size."""
    with tarfile.open(path, "r:gz") as tar:
        members = [(m, tar.extractfile(m).read() if m.isfile() else None) for m in tar]
    with tarfile.open(path, "w:gz", format=tarfile.GNU_FORMAT) as tar:
        for m, data in members:
            tar.addfile(m, io.BytesIO(data) if data is not None else None)
        info = tarfile.TarInfo(name)
        info.size, info.mode = size, 0o644
        tar.addfile(info, io.BytesIO(bytes(size)))


def sign(path, version):
    """What a release signs: '<sha256>  <file name>  <version>', the version in clear beside."""
    with open(path, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    line = f"{digest}  {os.path.basename(path)}  {version}\n".encode()
    subprocess.run(["openssl", "dgst", "-sha256", "-sign",
                    os.path.join(ARGS.build, "standin-keys", "signing.key"), "-out",
                    path + ".sig"], input=line, check=True)
    with open(path + ".version", "wb") as f:
        f.write(version.encode() + b"\n")


def release_files(path):
    """The archive's /opt/local/ part: path -> SHA-256 of each plain file."""
    with tarfile.open(path, "r:gz") as tar:
        return {m.name: hashlib.sha256(tar.extractfile(m).read()).hexdigest()
                for m in tar if m.isfile() and m.name.startswith("/opt/local/")}


GOOD = ["--no-bundles"]
WITH_BUNDLES = []
KINDS = {
    "a good client": (GOOD, 0),
    "a good client with 256 KiB of zeros": (GOOD, 256 * 1024),
    "a device": (GOOD + ["--chardev", "/opt/local/zorv/share/null"], 0),
    "a FIFO": (GOOD + ["--fifo", "/opt/local/zorv/share/fifo"], 0),
    "a link to /etc": (GOOD + ["--symlink", "/opt/local/zorv/share/etc", "/etc"], 0),
}
BAD_KINDS = ("a device", "a FIFO", "a link to /etc")


class Case(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        with open(os.path.join(CONTROL, "server-mode"), "w") as f:
            f.write("custom\n")

    # What the helper said: the marker, then at most one line.
    def said_line(self, run):
        err = run["stderr"].encode("latin-1")
        self.assertNotEqual(run["status"], "did not end", run)
        self.assertTrue(err.startswith(MARKER), run)
        rest = err[len(MARKER):]
        self.assertLessEqual(rest.count(b"\n"), 1, run)
        self.assertTrue(rest == b"" or rest.endswith(b"\n"), run)
        return rest.rstrip(b"\n")

    def refused(self, run):
        """The reason of one refusal: exit 1 and one line, its reason not empty."""
        line = self.said_line(run)
        self.assertEqual(run["status"], 1, f"not refused: {run}")
        self.assertTrue(line.startswith(REFUSED) and len(line) > len(REFUSED), run)
        return line[len(REFUSED):]

    def unchanged(self, outcome, below=("/",)):
        """Everything below these paths as it was, byte for byte: nothing placed, nothing left."""
        def shape(snap):
            return {p: {k: v for k, v in e.items() if k != "ino"} for p, e in snap.items()
                    if any(p == b or p.startswith(b.rstrip("/") + "/") for b in below)}

        before, after = shape(outcome["before"]), shape(outcome["after"])
        changes = [f"gone: {p}" for p in before if p not in after]
        changes += [f"new: {p} {after[p]}" for p in after if p not in before]
        changes += [f"changed: {p}\n  was {before[p]}\n  now {after[p]}"
                    for p in before if p in after and before[p] != after[p]]
        self.assertEqual(changes, [], "the machine changed")

    def installed(self, outcome, archive, version, old_list_read=True):
        """The new release whole: each of its files, the record last, and nothing left over;
        where the old record was root's, what only the old release had is gone."""
        after = outcome["after"]
        for path, digest in release_files(archive).items():
            e = after.get(path)
            self.assertTrue(e, f"{path} missing")
            self.assertEqual((e["type"], e["uid"], e.get("sha256")),
                             (stat.S_IFREG, 0, digest), path)
            self.assertEqual(int(e["mode"], 8) & 0o7022, 0, path)
        record = after.get(RECORD, {})
        self.assertEqual((record.get("type"), record.get("uid"), record.get("mode"),
                          record.get("data")), (stat.S_IFREG, 0, "0o600", f"{version}\n"),
                         "the record")
        listed = after.get(FILES, {}).get("data", "").splitlines()
        self.assertEqual(sorted(listed),
                         sorted(p.removeprefix("/opt/local/") for p in release_files(archive)))
        leftovers = [p for p in after if os.path.basename(p).startswith(".zorv-")]
        self.assertEqual(leftovers, [], "work area or temporary names left")
        # Another program's files in /opt/local are not the release's to change.
        self.unchanged(outcome, below=STRANGERS)
        if old_list_read:
            self.assertFalse(LEGACY in after, f"{LEGACY}, which only the old release had, stays")

    def test_a_nearly_full_work_area(self):
        """The work area's file system, that of /opt/local, with this much space left: whatever
        the archive, it is refused with a reason or installed whole, never in part."""
        for kind, (members, zeros) in KINDS.items():
            for kib in (0, 4, 16, 36, 40, 64, 72, 80, 96, 128, 256, 320, 1024):
                with self.subTest(kind=kind, free_kib=kib):
                    archive = make_archive(members, zeros=zeros)
                    outcome = machine(free_kib=kib)
                    run = outcome["runs"][0]
                    if run["status"] == 0 and kind not in BAD_KINDS:
                        self.said_line(run)
                        self.installed(outcome, archive, NEW_VERSION)
                        continue
                    why = self.refused(run)
                    if kind not in BAD_KINDS:
                        # A good archive on a roomy machine installs; on a full one, space is
                        # the only reason there is.
                        self.assertLess(kib, 1024, run)
                        self.assertTrue(any(w in why for w in SPACE_WORDS), run)
                    self.unchanged(outcome)

    def test_a_large_release(self):
        """16,000 members in 1,600 folders, half of them in a bundle, over the old release:
        placed whole."""
        members = WITH_BUNDLES + [arg for i in range(16000) for arg in (
            "--file", (f"/opt/local/zorv/share/many/d{i // 10}/f{i}" if i % 2 else
                       f"tunnelblick-tap.kext/Contents/many/d{i // 10}/f{i}"))]
        archive = make_archive(members)
        outcome = machine(opt_kib=65536, opt_inodes=40000, library=(65536, 20000))
        run = outcome["runs"][0]
        self.assertEqual(run["status"], 0, run)
        self.said_line(run)
        self.installed(outcome, archive, NEW_VERSION)

    def test_inodes_run_out(self):
        """/opt/local's file system with this many inodes left: refused, naming the shortage, or
        installed whole."""
        archive = make_archive(GOOD)
        for inodes in (0, 8, 15, 16, 17, 18, 20, 22, 24, 26, 28, 32, 40, 200):
            with self.subTest(free_inodes=inodes):
                outcome = machine(free_inodes=inodes)
                run = outcome["runs"][0]
                if run["status"] == 0:
                    self.said_line(run)
                    self.installed(outcome, archive, NEW_VERSION)
                    continue
                self.assertLess(inodes, 200, run)
                why = self.refused(run)
                self.assertTrue(any(w in why for w in SPACE_WORDS), run)
                self.unchanged(outcome)

    def test_running_out_while_placing(self):
        """The client's tree, or the record's folder, on a file system of its own that fills up
        while the release is placed: the old release is put back whole, and the reason names the
        space. With room, the same layout installs: the refusals come from the space alone."""
        archive = make_archive(GOOD)
        client = "/opt/local/zorv"
        for where, free_kib, free_inodes in (
                (client, 0, None), (client, 4, None), (client, 8, None), (client, 16, None),
                (client, None, 0), (client, None, 1), (client, None, 2), (client, None, 4),
                (STATE, 0, None), (STATE, None, 0), (STATE, None, 1), (STATE, None, 2),
                (client, None, None), (STATE, None, None)):
            with self.subTest(where=where, free_kib=free_kib, free_inodes=free_inodes):
                outcome = machine(own_fs=(where, 256, 100, free_kib, free_inodes))
                run = outcome["runs"][0]
                if free_kib is None and free_inodes is None:
                    self.said_line(run)
                    self.assertEqual(run["status"], 0, run)
                    self.installed(outcome, archive, NEW_VERSION)
                    continue
                why = self.refused(run)
                self.assertTrue(any(w in why for w in SPACE_WORDS), run)
                self.unchanged(outcome)

    def test_folders_a_user_may_write(self):
        """A folder on the way to a place written that a user may change, or a link in its place:
        refused naming that folder, nothing placed, nothing reached through the link."""
        def mode(bits):
            return lambda folder: os.chmod(folder, bits)

        def linked(folder):
            # The folder moved aside and a link to it in its place: the same content, reachable.
            os.rename(folder, folder + ".real")
            os.symlink(os.path.basename(folder) + ".real", folder)

        faults = {f"owned by uid {USER}": (give_to_user, f"owned by uid {USER}"),
                  "group-writable": (mode(0o775), "775"),
                  "world-writable": (mode(0o757), "757"),
                  "a symbolic link": (linked, "symbolic link")}
        make_archive(WITH_BUNDLES)  # /Library/Extensions is written too
        for folder in ("/opt", "/opt/local", "/opt/local/zorv", "/opt/local/zorv/bin",
                       "/opt/local/etc", STATE, "/Library/Extensions"):
            for fault, (make, words) in faults.items():
                if folder == "/opt" and fault == "a symbolic link":
                    continue  # the test's own mount point
                with self.subTest(folder=folder, fault=fault):
                    linked_to = [folder + ".real"] if fault == "a symbolic link" else []
                    outcome = machine(prepare=lambda: make(folder), watch=linked_to)
                    run = outcome["runs"][0]
                    why = self.refused(run)
                    # That folder, not one above or below it.
                    self.assertRegex(why, re.escape(folder).encode() + rb"(?![\w/.-])", run)
                    self.assertIn(words.encode(), why, run)
                    self.unchanged(outcome)
                    self.assertEqual(outcome["reached"], [])

    def test_a_user_swapping_a_folder_for_a_link(self):
        """A user who owns /opt/local/zorv exchanges its bin folder with a link to a root-only
        folder over and over while installs run: nothing is ever written there."""
        make_archive(GOOD)

        def prepare():
            folders(ROOT_ONLY)
            os.chmod(ROOT_ONLY, 0o700)
            write(ROOT_ONLY + "/keep", b"root's own\n", 0o600)
            os.symlink(ROOT_ONLY, "/opt/local/zorv/bin-swap")
            give_to_user("/opt/local/zorv")
            give_to_user("/opt/local/zorv/bin-swap")
            pid = os.fork()
            if pid == 0:  # whether this sandbox has a uid 1000 to become
                try:
                    as_user()
                finally:
                    os._exit(0 if os.getuid() == USER else 1)
            if os.waitpid(pid, 0)[1] != 0:
                as_user()  # here it raises the Skip, saying why

        def swapping():
            started_r, started_w = os.pipe()
            stop_r, stop_w = os.pipe()
            count_r, count_w = os.pipe()
            pid = os.fork()
            if pid == 0:
                swaps, why = 0, ""
                try:
                    os.close(started_r), os.close(stop_w), os.close(count_r)
                    as_user()
                    while swaps % 256 or not select.select([stop_r], [], [], 0)[0]:
                        exchange("/opt/local/zorv/bin", "/opt/local/zorv/bin-swap")
                        swaps += 1
                        if swaps == 1:
                            os.write(started_w, b"1")
                except BaseException as e:
                    why = str(e)
                finally:
                    os.write(count_w, json.dumps({"swaps": swaps, "stopped by": why}).encode())
                    os._exit(0)
            os.close(started_w), os.close(stop_r), os.close(count_w)
            os.read(started_r, 1)  # the race is on before the first install, or it ended

            def stop():
                try:
                    os.write(stop_w, b"1")
                except BrokenPipeError:
                    pass  # it ended by itself, and says why
                notes = json.loads(os.read(count_r, 4096))
                os.waitpid(pid, 0)
                if os.path.islink("/opt/local/zorv/bin"):
                    exchange("/opt/local/zorv/bin", "/opt/local/zorv/bin-swap")
                return notes
            return stop

        outcome = machine(prepare=prepare, watch=[ROOT_ONLY, ROOT_ONLY + "/keep"], runs=30,
                          during=swapping)
        self.assertEqual(outcome["reached"], [], "reached through the link")
        self.unchanged(outcome, below=(ROOT_ONLY,))
        for run in outcome["runs"]:
            self.assertIn(b"/opt/local/zorv", self.refused(run), run)
        self.unchanged(outcome)
        # The race was on all along.
        self.assertGreater(outcome["notes"]["swaps"], 0, outcome["notes"])
        self.assertEqual(outcome["notes"]["stopped by"], "", "the user's exchanges stopped")

    def test_whatever_stands_at_the_record(self):
        """The record's path holds something else: a good install replaces it with a plain
        record of root's, and never opens, reads or writes what it leads to."""
        secret = "99.0+secret.4b1d"  # a version that would win, were it read

        def link_to_folder():
            folders(ROOT_ONLY)
            os.chmod(ROOT_ONLY, 0o700)
            write(ROOT_ONLY + "/keep", b"root's own\n", 0o600)
            os.symlink(ROOT_ONLY, RECORD)

        def link_to_file():
            os.symlink("address", RECORD)

        def dangling():
            os.symlink("/opt/planted", RECORD)

        def folder():
            os.mkdir(RECORD, 0o755)
            write(RECORD + "/note", b"kept\n", 0o644)

        def hard_link():
            write("/opt/secret", f"{secret}\n".encode(), 0o600)
            os.link("/opt/secret", RECORD)

        def replace(make):
            def prepare():
                os.unlink(RECORD)
                make()
            return prepare

        rows = {
            "a symbolic link to a folder": (link_to_folder, [ROOT_ONLY, ROOT_ONLY + "/keep"],
                                            [ROOT_ONLY]),
            "a symbolic link to a file in the tree": (link_to_file, [STATE + "/address"],
                                                      [STATE + "/address"]),
            "a symbolic link to nothing": (dangling, [], ["/opt/planted"]),
            "a folder": (folder, [], []),
            "a hard link to a root-only file": (hard_link, ["/opt/secret"], ["/opt/secret"]),
            "a device node": (lambda: device_node(RECORD), [RECORD], []),
            "a named pipe": (lambda: os.mkfifo(RECORD, 0o644), [RECORD], []),
        }
        archive = make_archive(GOOD)
        for name, (make, watch, kept) in rows.items():
            with self.subTest(record=name):
                outcome = machine(prepare=replace(make), watch=watch)
                run = outcome["runs"][0]
                self.said_line(run)
                self.assertEqual(run["status"], 0, run)
                self.installed(outcome, archive, NEW_VERSION, old_list_read=False)
                self.assertEqual(outcome["reached"], [], "reached through the record's path")
                self.assertNotIn(secret, run["stdout"] + run["stderr"])
                for path in kept:
                    self.unchanged_entry(outcome, path)
                if name == "a folder":
                    self.moved_aside(outcome, RECORD)

    def unchanged_entry(self, outcome, path):
        """The thing at path and below it (or its absence) as it was."""
        def shape(snap):
            return {p: {k: v for k, v in e.items() if k != "ino"} for p, e in snap.items()
                    if p == path or p.startswith(path + "/")}
        self.assertEqual(shape(outcome["after"]), shape(outcome["before"]), path)

    def moved_aside(self, outcome, path):
        """The folder that stood at path is still there, under another name, as it was."""
        before, after = outcome["before"], outcome["after"]
        by_inode = {e["ino"]: p for p, e in after.items() if e["type"] == stat.S_IFDIR}
        now = by_inode.get(before[path]["ino"])
        self.assertIsNotNone(now, f"the folder at {path} is gone")

        def below(snap, top):
            return {p[len(top):]: {k: v for k, v in e.items() if k != "ino"}
                    for p, e in snap.items() if p == top or p.startswith(top + "/")}
        self.assertEqual(below(after, now), below(before, path))

    def test_versions_end_to_end(self):
        """Installed one version, offered another: Debian's order decides, and a version that
        cannot be ordered, or be a record's line, is refused however it is signed."""
        for installed, offered, installs in (
                ("1.9", "2.0", True), ("1.9", "1.10", True), ("2.0", "2.0", True),
                ("2.0.0", "2.0.0~rc1", False), ("1.0", "1.0-rc1", True),
                ("2.0.0", "2.0", False), ("1.0", "", False), ("1.0", "1.0 beta", False),
                ("1.0", "1." + "1" * 298, False)):
            with self.subTest(installed=installed, offered=offered[:20]):
                archive = make_archive(GOOD, version=offered)

                def prepare():
                    os.unlink(RECORD)
                    write(RECORD, f"{installed}\n".encode(), 0o600)

                outcome = machine(prepare=prepare)
                run = outcome["runs"][0]
                if installs:
                    self.said_line(run)
                    self.assertEqual(run["status"], 0, run)
                    self.installed(outcome, archive, offered)
                else:
                    self.refused(run)
                    self.unchanged(outcome)


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--helper", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    ARGS, rest = parser.parse_known_args()
    if os.environ.get("ZORV_SANDBOX") != "1":
        print("run through standin/sandbox --mounts: this test runs the helper as root",
              file=sys.stderr)
        return 1
    if os.geteuid() != 0:
        print("run as root inside the sandbox (its own user namespace for a normal user)",
              file=sys.stderr)
        return 1
    program = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
