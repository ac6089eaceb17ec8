#!/usr/bin/env python3
"""The privileged backend against the real pkexec and polkitd, with our installed policy and
helper, in a private mount and PID namespace: a system D-Bus of our own, polkitd, test users, and
polkit rules that answer YES, NO and AUTH_ADMIN, the last answered by pkttyagent on a pty with a
right and a wrong password.

bubblewrap cannot host this: it always sets PR_SET_NO_NEW_PRIVS and mounts binds nosuid, so the
setuid pkexec and polkit-agent-helper-1 never become root inside it. util-linux unshare gives
the same isolation without that: every change is a mount inside the namespace (tmpfs over the
folders polkit and D-Bus read, bind mounts over passwd, group and shadow); nothing on the host
changes but WORK.

Each of the programs' operations runs through the helper under its own action, whose message
the agent shows; its effects land in a private /tmp and a stand-in client under a private /opt,
with loopback alone. Install is a real one on this machine, which has no kextload and no
/Library/Extensions: the stand-in distribution server serves the signed client archives on
loopback, and curl trusts its test CA, bound over the system's bundle. Anything else given to
the helper (an unknown operation, a script piped in) gets pkexec's generic action and is refused
by the helper before anything runs; other scripts run by pkexec /bin/sh under that generic
action too.

  polkit_test.py --stage DIR --prefix P --helper-path PATH --action-prefix ID. --probe EXE
                 --work WORK --standin DIR --keys DIR --dist-url URL --conf-path PATH
"""
import argparse
import fcntl
import os
import pty
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tarfile
import threading
import time
import urllib.parse

SKIP = 77
GENERIC_ACTION = "org.freedesktop.policykit.exec"
GENERIC_POLICY = "/usr/share/polkit-1/actions/org.freedesktop.policykit.policy"
# The operations, the probe's arguments for each, and what the agent says for it.
OPERATIONS = {
    "on": (["on"], "Authentication is required to switch the ZORV client on"),
    "off": (["off"], "Authentication is required to switch the ZORV client off"),
    "reload": (["reload"], "Authentication is required to reload the ZORV client"),
    "install-arm64": (["install-arm64"],
                      "Authentication is required to install or update the ZORV client for arm64"),
    "set-address": (["set-address", "10.0.0.7; touch /tmp/pwned"],
                    "Authentication is required to set the ZORV client's address"),
}
# The stand-in client under the private /opt: records who ran it, in which folder, with which
# arguments.
FAKE_CLIENT = """#!/bin/sh
printf '%s %s %s\\n' "$(id -u)" "$(pwd)" "$(basename "$0") $*" >> {log}
"""
ADMIN_PASSWORD = "right-horse-battery"
# The rules answer YES for zorvyes, NO for zorvno, AUTH_ADMIN for zorvauth; zorvadmin is the
# administrator the agent authenticates as.
USERS = [("zorvyes", 64101), ("zorvno", 64102), ("zorvauth", 64103), ("zorvadmin", 64104)]
RULES = """\
polkit.addAdminRule(function(action, subject) {
    return ["unix-user:zorvadmin"];
});
polkit.addRule(function(action, subject) {
    polkit.log("zorv-test checked " + action.id + " for " + subject.user);
    if (subject.user == "zorvyes") return polkit.Result.YES;
    if (subject.user == "zorvno") return polkit.Result.NO;
    if (subject.user == "zorvauth") return polkit.Result.AUTH_ADMIN;
    return polkit.Result.NOT_HANDLED;
});
"""
BUS_CONFIG = """\
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""
# Where root's install would look for kextload: pkexec's PATH and any a root shell may have.
ROOT_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin:/root/bin"
ARCHIVE = "zorv_macos_dist_arm64.tgz"  # what the probe's install asks for
NOT_AUTHORIZED = 1  # zorv::AdminError::Kind::NotAuthorized
NO_AGENT = 2  # zorv::AdminError::Kind::NoAgent

failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def run(argv, **kw):
    return subprocess.run(argv, check=True, **kw)


def tmpfs(path):
    run(["mount", "-t", "tmpfs", "-o", "mode=0755", "tmpfs", path])


def bind_file(source, target):
    run(["mount", "--bind", source, target])


def private_tmp(keep):
    """A fresh /tmp; the folders in `keep` under the host's /tmp (a clone or build tree there)
    stay where they are."""
    paths = sorted({os.path.realpath(p) for p in keep})
    roots = [p for p in paths if p.startswith("/tmp/")
             and not any(p.startswith(q + "/") for q in paths if q != p)]
    held = {p: os.open(p, os.O_PATH | os.O_DIRECTORY) for p in roots}
    tmpfs("/tmp")
    os.chmod("/tmp", 0o1777)
    for path, fd in held.items():
        os.makedirs(path)
        # The held folder by its descriptor: by name it would now be the empty one just made.
        run(["mount", "--no-canonicalize", "--bind", f"/proc/{os.getpid()}/fd/{fd}", path])
        os.close(fd)


# Where the test users reach what they run, whatever folder the clone is in.
REACHABLE = "/tmp/zorv-polkit"


def reachable(a):
    """A private /tmp, and in it what the test users run and the folder they work in, where
    they can reach them: the clone may sit in a home only its owner may enter. The probe is
    copied; the work folder is the same one, mounted there as well."""
    # The staged files, the stand-in world and its keys too: a clone under /tmp has them there.
    private_tmp([a.work, a.probe, a.stage, os.path.dirname(a.standin), a.keys])
    os.makedirs(REACHABLE, mode=0o755)
    os.chmod(REACHABLE, 0o755)
    probe = os.path.join(REACHABLE, os.path.basename(a.probe))
    shutil.copy2(a.probe, probe)
    os.chmod(probe, 0o755)
    work = os.path.join(REACHABLE, "work")
    os.mkdir(work)
    bind_file(a.work, work)
    a.probe, a.work = probe, work


def prepare(a):
    """Inside the namespace: the world polkit sees."""
    run(["mount", "--make-rprivate", "/"])
    reachable(a)
    work = a.work
    # Our policy and pkexec's own generic one alone, where polkit 122 reads actions; our rules
    # alone.
    with open(GENERIC_POLICY, "rb") as f:
        generic = f.read()
    # A /run of our own: a bus socket of ours there, and root's distribution settings where this
    # build's helper reads them.
    tmpfs("/run")
    os.mkdir("/run/dbus")
    for d in ("/usr/share/polkit-1/actions", "/usr/share/polkit-1/rules.d",
              "/etc/polkit-1/rules.d"):
        tmpfs(d)
    with open(GENERIC_POLICY, "wb") as f:
        f.write(generic)
    base = os.path.join(a.stage, a.prefix.lstrip("/"))
    policy = f"{a.action_prefix.rstrip('.')}.policy"
    shutil.copy(os.path.join(base, "share/polkit-1/actions", policy),
                "/usr/share/polkit-1/actions/")
    with open("/etc/polkit-1/rules.d/10-zorv-test.rules", "w") as f:
        f.write(RULES)

    # The helper at the path the backend is compiled with, root-owned and 0755.
    helper_dir = os.path.dirname(a.helper_path)
    mount_at = helper_dir
    while not os.path.isdir(mount_at):
        mount_at = os.path.dirname(mount_at)
    if mount_at in ("/", "/usr", "/etc", "/bin", "/lib"):
        sys.exit(f"will not cover {mount_at} to place the helper at {a.helper_path}")
    tmpfs(mount_at)
    os.makedirs(helper_dir, exist_ok=True)
    os.chmod(helper_dir, 0o755)
    shutil.copy(os.path.join(base, os.path.relpath(a.helper_path, a.prefix)), a.helper_path)
    os.chown(a.helper_path, 0, 0)
    os.chmod(a.helper_path, 0o755)

    # The test users, and the administrator whose password the agent gives.
    digest = subprocess.run(["openssl", "passwd", "-6", "-salt", "zorvtest", ADMIN_PASSWORD],
                            check=True, capture_output=True, text=True).stdout.strip()
    for name, extra in (("passwd", lambda n, u: f"{n}:x:{u}:{u}::{work}:/bin/sh\n"),
                        ("group", lambda n, u: f"{n}:x:{u}:\n"),
                        ("shadow", lambda n, u: f"{n}:{digest if n == 'zorvadmin' else '!'}"
                                                f":19000:0:99999:7:::\n")):
        copy = os.path.join(work, name)
        shutil.copy(f"/etc/{name}", copy)
        with open(copy, "a") as f:
            for user, uid in USERS:
                f.write(extra(user, uid))
        os.chmod(copy, 0o640 if name == "shadow" else 0o644)
        bind_file(copy, f"/etc/{name}")
    os.chmod(work, 0o755)

    # What the operations change as root, private: a stand-in client under /opt, and a sudo
    # that only runs the command (it would log to the host's journal).
    tmpfs("/opt")
    fake_client(a)
    sudo = os.path.join(work, "sudo")
    with open(sudo, "w") as f:
        f.write('#!/bin/sh\nexec "$@"\n')
    os.chmod(sudo, 0o755)
    bind_file(sudo, "/usr/bin/sudo")

    # A machine without the bundles' place: root's install must not make one on the host.
    if os.path.lexists("/Library"):
        run(["mount", "-t", "tmpfs", "-o", "ro,mode=0755", "tmpfs", "/Library"])
    distribution(a)


def fake_client(a):
    os.makedirs("/opt/local/zorv/bin", exist_ok=True)
    for name in ("zorv", "zorv_macos_inst"):
        path = f"/opt/local/zorv/bin/{name}"
        if os.path.lexists(path):
            os.remove(path)
        with open(path, "w") as f:
            f.write(FAKE_CLIENT.format(log=os.path.join(a.work, "client.log")))
        os.chmod(path, 0o755)


def loopback_up():
    SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        ifr = fcntl.ioctl(s, SIOCGIFFLAGS, struct.pack("16sH14x", b"lo", 0))
        flags = struct.unpack("16sH14x", ifr)[1]
        fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack("16sH14x", b"lo", flags | IFF_UP))


def distribution(a):
    """The stand-in world's control folder beside the client (its signed archives made anew),
    and its https server at the build's distribution address, which curl trusts through the
    test CA bound over the system's bundle, as the sandbox does."""
    url = urllib.parse.urlsplit(a.dist_url)
    if url.scheme != "https" or url.hostname != "127.0.0.1" or not url.port:
        sys.exit(f"the build's distribution address is {a.dist_url}, not the stand-in server's "
                 "https://127.0.0.1:PORT: configure it with scripts/configure")
    run([os.path.join(a.standin, "make-keys"), a.keys])
    run([os.path.join(a.standin, "make-world"), "--state", "/opt/local", "--keys", a.keys])
    if not a.conf_path.startswith("/run/"):
        sys.exit(f"the build's helper reads {a.conf_path}: configure it with scripts/configure")
    os.makedirs(os.path.dirname(a.conf_path), mode=0o755, exist_ok=True)
    with open(os.path.join(a.keys, "signing.pub.pem")) as f:
        key = f.read()
    with open(a.conf_path, "w") as f:
        f.write(f"server = {a.dist_url}\n{key}")
    os.chmod(a.conf_path, 0o644)
    bind_file(os.path.join(a.keys, "ca.pem"), "/etc/ssl/certs/ca-certificates.crt")
    loopback_up()


def start_server(a):
    ready = os.path.join(a.work, "distserver.ready")
    server = subprocess.Popen([os.path.join(a.standin, "distserver"),
                               "--cert", os.path.join(a.keys, "server.pem"),
                               "--key", os.path.join(a.keys, "server.key"),
                               "--port", str(urllib.parse.urlsplit(a.dist_url).port),
                               "--ready", ready],
                              stdin=subprocess.DEVNULL,
                              stdout=open(os.path.join(a.work, "distserver.log"), "w"),
                              stderr=subprocess.STDOUT)
    # Long: a loaded machine may take a while, and a server that failed ends at once.
    for _ in range(2400):
        if contents(ready) or server.poll() is not None:
            break
        time.sleep(0.05)
    if not contents(ready):
        sys.exit("the distribution server did not start:\n"
                 + open(os.path.join(a.work, "distserver.log")).read())
    return server


def start_services(a):
    config = os.path.join(a.work, "system-bus.conf")
    with open(config, "w") as f:
        f.write(BUS_CONFIG)
    bus = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork",
                            "--nopidfile", "--nosyslog"],
                           stdout=open(os.path.join(a.work, "dbus.log"), "w"),
                           stderr=subprocess.STDOUT)
    log = open(os.path.join(a.work, "polkitd.log"), "w")
    for _ in range(100):
        if os.path.exists("/run/dbus/system_bus_socket"):
            break
        time.sleep(0.05)
    polkitd = subprocess.Popen(["/usr/lib/polkit-1/polkitd"], stdout=log,
                               stderr=subprocess.STDOUT)
    for _ in range(200):
        r = subprocess.run(["dbus-send", "--system", "--print-reply",
                            "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus.NameHasOwner",
                            "string:org.freedesktop.PolicyKit1"],
                           capture_output=True, text=True)
        if "boolean true" in r.stdout:
            return bus, polkitd
        time.sleep(0.05)
    sys.exit("polkitd did not take its name on the bus:\n" + open(log.name).read())


def as_user(name, uid):
    def demote():
        os.setgroups([])
        os.setresgid(uid, uid, uid)
        os.setresuid(uid, uid, uid)
        os.environ["HOME"] = "/"
    return demote


class Agent:
    """pkttyagent for one process, on a pty, answering the password prompt."""

    def __init__(self, user, uid, pid, password):
        self.password = password
        self.output = b""
        ready_r, ready_w = os.pipe()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.close(ready_r)
            os.set_inheritable(ready_w, True)
            as_user(user, uid)()
            # Closed by the agent once it is registered; kept open across exec until then.
            os.execv("/usr/bin/pkttyagent",
                     ["pkttyagent", "--process", str(pid), "--notify-fd", str(ready_w)])
        os.close(ready_w)
        select.select([ready_r], [], [], 30)
        os.close(ready_r)

    def answer(self, until):
        # The agent turns echo off with a flush after printing its prompt, which can eat an
        # answer written too soon: answer a little after the prompt, and again while the agent
        # says nothing more. Every new prompt (a retry after a failure) is answered too.
        prompts, written, last_write = 0, 0, 0.0
        while time.time() < until:
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if ready:
                try:
                    chunk = os.read(self.fd, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                self.output += chunk
                if self.output.count(b"Password:") > prompts:
                    prompts = self.output.count(b"Password:")
                    written, last_write = 0, time.time()
                elif written:
                    written = 99  # the agent answered: nothing more to send for this prompt
                continue
            quiet = time.time() - last_write
            if prompts and written < 5 and quiet > (0.3 if written == 0 else 3.0):
                os.write(self.fd, self.password.encode() + b"\n")
                written += 1
                last_write = time.time()

    def stop(self):
        if self.pid:
            os.kill(self.pid, signal.SIGTERM)
            os.waitpid(self.pid, 0)
            self.pid = 0
        return self.output.decode(errors="replace")


def ask(a, user, uid, marker, password=None, operation=None):
    """Runs the probe as `user`: the script prints who it runs as and leaves a marker file; or
    with `operation`, the programs' own script for it."""
    args = ["--operation", *operation] if operation else [f"id -u; id -un; touch {marker}"]
    probe = subprocess.Popen([a.probe, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             text=True, preexec_fn=as_user(user, uid), cwd="/")
    pid = int(probe.stdout.readline().split()[1])
    agent = Agent(user, uid, pid, password) if password is not None else None
    probe.stdin.write("go\n")
    probe.stdin.flush()
    if agent:
        # The probe's answer comes once the agent has given the password.
        t = threading.Thread(target=agent.answer, args=(time.time() + 60,))
        t.start()
    try:
        out, _ = probe.communicate(timeout=90)
    except subprocess.TimeoutExpired:
        # An agent still asking after its answers holds pkexec; without it the request fails.
        if not agent:
            raise
        agent.stop()
        agent.output += b" | (agent stopped: still asking)"
        out, _ = probe.communicate(timeout=60)
    prompt = ""
    if agent:
        prompt = agent.stop()
        t.join()
    outcome = {}
    for line in out.splitlines():
        parts = line.split()
        if parts[0] == "result":
            outcome["result"] = bytes.fromhex("" if parts[1] == "-" else parts[1]).decode()
        elif parts[0] == "error":
            outcome["kind"] = int(parts[1])
            outcome["status"] = int(parts[2])
            outcome["text"] = bytes.fromhex("" if parts[3] == "-" else parts[3]).decode()
    return outcome, prompt


def client_calls(a):
    try:
        with open(os.path.join(a.work, "client.log")) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def operations(a):
    """Each operation under its own action and message, then run as root by the helper."""
    uid = dict(USERS)["zorvauth"]
    members = archive_files()
    no_kext()
    for op, (args, message) in OPERATIONS.items():
        for path in ("/tmp/hello", os.path.join(a.work, "client.log")):
            if os.path.exists(path):
                os.remove(path)
        outcome, prompt = ask(a, "zorvauth", uid, None, ADMIN_PASSWORD, args)
        print(f"      {op}: {outcome}", flush=True)
        print("      agent: " + " | ".join(l.strip() for l in prompt.splitlines() if l.strip()),
              flush=True)
        action = a.action_prefix + op
        check(f"AUTHENTICATING FOR {action} " in prompt and message in prompt,
              f"{op}: the agent asked for {action} with its message")
        calls = client_calls(a)
        if op == "set-address":
            check(calls == [f"0 / zorv -ga {args[1]}"] and not os.path.exists("/tmp/pwned")
                  and outcome.get("result") == "", f"{op}: the address reached the client as "
                  f"root, as one argument ({calls})")
        else:
            st = os.stat("/tmp/hello") if os.path.exists("/tmp/hello") else None
            check(st is not None and st.st_uid == 0, f"{op}: the script ran as root")
            expected = {"on": ["0 / zorv on"], "reload": ["0 / zorv_macos_inst reload"]}
            check(calls == expected.get(op, []), f"{op}: the client calls are {calls}")
        if op == "install-arm64":
            installed(a, outcome, members)
            # The operations after it meet the recording client again.
            fake_client(a)


def archive_files():
    """The archive's /opt/local files as (path, bytes), none of them on this machine yet."""
    files = []
    with tarfile.open(os.path.join("/opt/local/standin/dist", ARCHIVE)) as tar:
        for m in tar.getmembers():
            if m.isfile() and m.name.startswith("/opt/local/"):
                files.append((m.name, tar.extractfile(m).read()))
    fresh = [p for p, _ in files if not p.startswith("/opt/local/zorv/bin/")]
    check(files and fresh and not any(os.path.lexists(p) for p in fresh)
          and not os.path.lexists("/opt/local/etc/zorv/installed-version"),
          f"before install: none of {fresh} and no recorded version")
    return files


def no_kext():
    path = ":".join([ROOT_PATH, os.environ.get("PATH", "")])
    check(shutil.which("kextload", path=path) is None, "no kextload on root's PATH or ours")
    check(not os.path.lexists("/Library/Extensions"), "no /Library/Extensions")


def contents(path, mode="r"):
    """The file's contents, or None where there is none (a link is not followed)."""
    if not os.path.isfile(path) or os.path.islink(path):
        return None
    with open(path, mode) as f:
        return f.read()


def installed(a, outcome, members):
    """A good install on this machine: done, the archive's files in place and root's, its
    version recorded for root alone; the bundles had nowhere to go."""
    check("result" in outcome and "kind" not in outcome, f"install: done ({outcome})")
    arch = contents("/opt/local/zorv/share/dist-arch")
    check(arch == "arm64\n", f"install: /opt/local/zorv/share/dist-arch reads {arch!r}")
    wrong = [path for path, data in members
             if contents(path, "rb") != data
             or (lambda st: st.st_uid or st.st_gid or st.st_mode & 0o6022)(os.lstat(path))]
    check(not wrong, f"install: the archive's {len(members)} files in place, as stored, root's "
          f"and not writable by others ({wrong or 'all'})")
    recorded = "/opt/local/etc/zorv/installed-version"
    version = contents(os.path.join("/opt/local/standin/dist", ARCHIVE + ".version")).strip()
    text = contents(recorded)
    st = os.lstat(recorded) if text is not None else None
    check(st is not None and st.st_uid == 0 and st.st_mode & 0o7777 == 0o600
          and text == version + "\n",
          f"install: version {text!r} recorded root-only "
          f"({oct(st.st_mode & 0o7777) if st else 'missing'}), as published ({version!r})")
    served = contents("/opt/local/standin/server.log").splitlines()
    wanted = [f"GET /dist/{ARCHIVE}{suffix} 200" for suffix in ("", ".sig", ".version")]
    check(served == wanted, f"install: downloaded over https from the server ({served})")
    check(not os.path.lexists("/Library/Extensions"), "install: no /Library/Extensions made")


def refusals(a):
    """pkexec with the helper and anything that is not an operation: pkexec's generic action,
    which the rules allow zorvyes, and the helper refuses as root before anything runs."""
    uid = dict(USERS)["zorvyes"]
    ran = os.path.join(a.work, "ran-refused")
    script = f"touch {ran}"
    for args in ([], [script], ["uninstall"], ["on", "extra"]):
        # Through a shell that stays pkexec's parent: pkexec refuses a caller that is pid 1.
        r = subprocess.run(["/bin/sh", "-c", '"$@"; exit $?', "sh", "/usr/bin/pkexec",
                            "--disable-internal-agent", a.helper_path, *args],
                           input=script, capture_output=True, text=True, timeout=60,
                           preexec_fn=as_user("zorvyes", uid), cwd="/")
        print(f"      helper {args}: {r.returncode} {r.stderr.strip()!r}", flush=True)
        check(r.returncode == 64 and "refused" in r.stderr and not os.path.exists(ran)
              and not os.path.exists("/tmp/hello") and client_calls(a) == [],
              f"helper {args} with a script on stdin: refused, nothing ran")


def careful_caller(a):
    """What any user may add: the marker's place made a link into a root-only folder, and
    pkexec's --keep-cwd from a folder of their own. Root follows neither."""
    user, uid = "zorvyes", dict(USERS)["zorvyes"]
    home = os.path.join(a.work, "caller-home")
    os.makedirs(home)
    os.chown(home, uid, uid)
    os.makedirs("/opt/victim", mode=0o700)
    subprocess.run(["ln", "-s", "/opt/victim/nologin", "/tmp/hello"], check=True,
                   preexec_fn=as_user(user, uid))
    r = subprocess.run(["/bin/sh", "-c", '"$@"; exit $?', "sh", "/usr/bin/pkexec",
                        "--disable-internal-agent", "--keep-cwd", a.helper_path, "on"],
                       capture_output=True, text=True, timeout=60, preexec_fn=as_user(user, uid),
                       cwd=home)
    print(f"      --keep-cwd on: {r.returncode} {r.stderr.strip()!r}", flush=True)
    check(r.returncode == 0 and client_calls(a) == ["0 / zorv on"],
          f"--keep-cwd: the client ran as root in / ({client_calls(a)})")
    check(not os.path.exists("/opt/victim/nologin") and os.path.islink("/tmp/hello"),
          "a link at the marker's place: nothing made through it, the link left alone")
    os.remove("/tmp/hello")
    shutil.rmtree("/opt/victim")


def inside(a):
    prepare(a)
    server = start_server(a)
    bus, polkitd = start_services(a)
    try:
        operations(a)
        for path in ("/tmp/hello", os.path.join(a.work, "client.log")):
            if os.path.exists(path):
                os.remove(path)
        refusals(a)
        careful_caller(a)
        os.remove(os.path.join(a.work, "client.log"))
        # Any other script: pkexec /bin/sh under pkexec's generic action.
        cases = [
            # tag, user, password given to the agent (None: no agent), reaches root
            ("YES", "zorvyes", None, True),
            ("NO", "zorvno", None, False),
            ("AUTH_ADMIN, no agent", "zorvauth", None, False),
            ("AUTH_ADMIN, right password", "zorvauth", ADMIN_PASSWORD, True),
            ("AUTH_ADMIN, wrong password", "zorvauth", "wrong-password", False),
        ]
        for tag, user, password, allowed in cases:
            uid = dict(USERS)[user]
            marker = os.path.join(a.work, "ran-" + tag.split(",")[0].replace(" ", "_")
                                  + ("-right" if password == ADMIN_PASSWORD else ""))
            if os.path.exists(marker):
                os.remove(marker)
            outcome, prompt = ask(a, user, uid, marker, password)
            print(f"      {tag}: {outcome}", flush=True)
            if allowed:
                check(outcome.get("result") == "0\nroot" and "kind" not in outcome,
                      f"{tag}: the script ran as root and its stdout came back")
                st = os.stat(marker) if os.path.exists(marker) else None
                check(st is not None and st.st_uid == 0, f"{tag}: the script's file is root's")
            elif "no agent" in tag:
                check("result" not in outcome and outcome.get("kind") == NO_AGENT
                      and outcome.get("status") == 127
                      and "No authentication agent is running" in outcome["text"]
                      and "No authentication agent found" in outcome["text"],
                      f"{tag}: no authentication agent, in pkexec's words")
                check(not os.path.exists(marker), f"{tag}: nothing ran")
            else:
                check("result" not in outcome and outcome.get("kind") == NOT_AUTHORIZED
                      and outcome.get("status") == 127 and "Not authorised" in outcome["text"],
                      f"{tag}: not authorised")
                check(not os.path.exists(marker), f"{tag}: nothing ran")
            if password is not None:
                print("      agent: " + " | ".join(l.strip() for l in prompt.splitlines()
                                                  if l.strip()), flush=True)
                check(f"AUTHENTICATING FOR {GENERIC_ACTION} " in prompt
                      and "Authentication is needed to run" in prompt,
                      f"{tag}: the agent asked with pkexec's generic action and message")
                check(("AUTHENTICATION COMPLETE" in prompt) == allowed,
                      f"{tag}: the agent says the authentication "
                      + ("succeeded" if allowed else "failed"))
    finally:
        polkitd.terminate()
        polkitd.wait()
        bus.terminate()
        bus.wait()
        server.terminate()
        server.wait()
    log = open(os.path.join(a.work, "polkitd.log")).read()
    checked = [l.split("zorv-test checked ", 1)[1] for l in log.splitlines()
               if "zorv-test checked " in l]
    print("      polkitd checked: " + "; ".join(checked), flush=True)
    ours = {a.action_prefix + op for op in OPERATIONS}
    check(all(c.split(" for ")[0] in ours | {GENERIC_ACTION} for c in checked)
          and {c.split(" for ")[0] for c in checked} == ours | {GENERIC_ACTION},
          "polkit checked each operation's action, and the generic one for the rest")
    # zorvyes: three refusals that name no operation, "on extra", --keep-cwd on, then the YES
    # script.
    check([c.split(" for ")[0] for c in checked if c.endswith(" for zorvyes")]
          == [GENERIC_ACTION] * 3 + [a.action_prefix + "on"] * 2 + [GENERIC_ACTION],
          "what names no operation went by the generic action")
    print(f"{len(failures)} failed" if failures else "all checks passed")
    return 1 if failures else 0


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--inside", action="store_true")
    for arg in ("--stage", "--prefix", "--helper-path", "--action-prefix", "--probe", "--work",
                "--standin", "--keys", "--dist-url", "--conf-path"):
        p.add_argument(arg, required=True)
    a = p.parse_args()
    a.work = os.path.abspath(a.work)
    a.standin, a.keys = os.path.abspath(a.standin), os.path.abspath(a.keys)
    if a.inside:
        return inside(a)
    missing = [t for t in ("/usr/bin/pkexec", "/usr/bin/pkttyagent", "/usr/lib/polkit-1/polkitd",
                           "/usr/lib/polkit-1/polkit-agent-helper-1", GENERIC_POLICY)
               if not os.path.exists(t)] + [t for t in ("unshare", "dbus-daemon", "dbus-send")
                                            if not shutil.which(t)]
    if missing:
        print("skipped: missing " + ", ".join(missing) + " (scripts/setup installs them)")
        return SKIP
    if os.geteuid() != 0:
        print("skipped: needs root, for a mount namespace and for the setuid pkexec to matter")
        return SKIP
    # As from a clone in a home only its owner may enter (Debian 13's default): the run's files
    # and the probe in a folder of mode 0700.
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work, mode=0o700)
    os.chmod(a.work, 0o700)
    probe = os.path.join(a.work, os.path.basename(a.probe))
    shutil.copy2(a.probe, probe)
    work = os.path.join(a.work, "run")
    os.makedirs(work)
    return subprocess.run(["unshare", "--mount", "--pid", "--net", "--fork", "--mount-proc", "--",
                           sys.executable, os.path.abspath(__file__), "--inside",
                           "--stage", a.stage, "--prefix", a.prefix, "--helper-path", a.helper_path,
                           "--action-prefix", a.action_prefix, "--probe", probe, "--work", work,
                           "--standin", a.standin, "--keys", a.keys, "--dist-url", a.dist_url, "--conf-path", a.conf_path]
                          ).returncode


if __name__ == "__main__":
    sys.exit(main())
