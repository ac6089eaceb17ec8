#!/usr/bin/env python3
"""Checks what `cmake --install` and the Debian package put on a machine.

  check_install.py tree --stage DIR --prefix P --helper-path PATH --action-prefix ID.
  check_install.py validate --stage DIR --prefix P
  check_install.py deb --deb FILE --helper-path PATH --action-prefix ID. --work DIR
"""
import argparse
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ICON = "org.zorv.desktop"
MARKER = b"\x1ezorv-root\x1e"
# The helper's operations (its first argument, polkit's exec.argv1) and what each dialog says.
ACTIONS = {
    "on": "Authentication is required to switch the ZORV client on",
    "off": "Authentication is required to switch the ZORV client off",
    "reload": "Authentication is required to reload the ZORV client",
    "install-arm64": "Authentication is required to install or update the ZORV client for arm64",
    "install-x86_64":
        "Authentication is required to install or update the ZORV client for x86_64",
    "set-address": "Authentication is required to set the ZORV client's address",
}
# executable -> desktop file id
PROGRAMS = {
    "zorvinfo": "org.zorv.desktop.statuswindow",
    "ZORVApp-arm64": "org.zorv.desktop.controlpanel_arm64",
    "ZORVApp-x86_64": "org.zorv.desktop.controlpanel_x86_64",
    "zorvAlert": "org.zorv.desktop.alertpanel",
    "zorvAlert-compact": "org.zorv.desktop.alertpanel_compact",
}
# The language of our catalogue, which every menu entry and store listing speaks too.
LANGUAGE = "de"
DESKTOP_TRANSLATED = ("Name", "GenericName", "Comment", "Keywords")
METAINFO_TRANSLATED = ("name", "summary")
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"
PNG_SIZES = (48, 128, 256)
LICENSE = "Apache-2.0"
METADATA_LICENSE = "CC0-1.0"
DEP5_FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
# What the package must name itself: the programs it starts and the Qt parts it loads at run time.
# Library packages by the name that Qt gives them: a release may ship one under another name that
# provides it (Debian 13's libqt6core6t64), as apt resolves it.
REQUIRED_DEPENDS = ("pkexec", "polkitd", "zsh", "ca-certificates",
                    "libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6svg6", "qt6-qpa-plugins")

failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)
    return ok


def expected_files(helper_rel):
    """Every file installed, relative to the prefix, with its mode."""
    files = {f"bin/{exe}": 0o755 for exe in PROGRAMS}
    files[helper_rel] = 0o755
    files[f"share/polkit-1/actions/{ICON}.policy"] = 0o644
    for exe, app in PROGRAMS.items():
        files[f"share/applications/{app}.desktop"] = 0o644
        files[f"share/metainfo/{app}.metainfo.xml"] = 0o644
        files[f"share/man/man1/{exe}.1.gz"] = 0o644
    files[f"share/icons/hicolor/scalable/apps/{ICON}.svg"] = 0o644
    for size in PNG_SIZES:
        files[f"share/icons/hicolor/{size}x{size}/apps/{ICON}.png"] = 0o644
    files["share/doc/zorv-desktop/copyright"] = 0o644
    files["share/doc/zorv-desktop/changelog.gz"] = 0o644
    return files


def helper_relative(prefix, helper_path):
    if not check(helper_path.startswith(prefix.rstrip("/") + "/"),
                 f"the helper path {helper_path} lies under the prefix {prefix}"):
        sys.exit(1)
    return os.path.relpath(helper_path, prefix)


def check_file_set(root, prefix, helper_rel, owner_root, extra=()):
    base = os.path.join(root, prefix.lstrip("/"))
    found = {}
    for top, _dirs, names in os.walk(root):
        for name in names:
            path = os.path.join(top, name)
            found[os.path.relpath(path, base)] = os.lstat(path)
    expected = expected_files(helper_rel)
    expected.update({os.path.relpath(path, prefix): mode for path, mode in extra})
    check(set(found) == set(expected),
          "exactly the expected files: missing %s, unexpected %s"
          % (sorted(set(expected) - set(found)), sorted(set(found) - set(expected))))
    for rel, mode in sorted(expected.items()):
        st = found.get(rel)
        if st is None:
            continue
        check(stat.S_ISREG(st.st_mode) and stat.S_IMODE(st.st_mode) == mode,
              f"{rel} is a plain file with mode {mode:o} (has {stat.S_IMODE(st.st_mode):o})")
        if owner_root:
            check(st.st_uid == 0 and st.st_gid == 0, f"{rel} is owned by root")
    return base


def deb_conffiles(deb):
    listed = subprocess.run(["dpkg-deb", "--info", deb, "conffiles"], capture_output=True,
                            text=True).stdout
    return [line.strip().lstrip("/") for line in listed.splitlines() if line.strip()]


def desktop_entries(path):
    entries = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                entries[key] = value
    return entries


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def check_policy(path, helper_path, prefix):
    root = ET.parse(path).getroot()
    actions = {a.get("id"): a for a in root.findall("action")}
    check(sorted(actions) == sorted(prefix + op for op in ACTIONS),
          f"the policy holds one action per operation: {sorted(actions)}")
    for op, expected in ACTIONS.items():
        action = actions.get(prefix + op)
        if action is None:
            continue
        messages = {m.get(XML_LANG): m.text for m in action.findall("message")}
        check(messages.get(None) == expected, f"{op}: the message says what it does")
        check(bool(messages.get(LANGUAGE)) and messages[LANGUAGE] != expected,
              f"{op}: the message in German: {messages.get(LANGUAGE)}")
        check(action.findtext("icon_name") == ICON, f"{op}: the action shows our icon")
        for key in ("allow_any", "allow_inactive", "allow_active"):
            check(action.findtext(f"defaults/{key}") == "auth_admin", f"{op}: {key} is auth_admin")
        annotations = {a.get("key"): a.text for a in action.findall("annotate")}
        check(annotations.get("org.freedesktop.policykit.exec.path") == helper_path,
              f"{op}: exec.path is the helper's installed path {helper_path}")
        check(annotations.get("org.freedesktop.policykit.exec.argv1") == op,
              f"{op}: exec.argv1 is the operation's name")
        check(annotations.get("org.freedesktop.policykit.exec.allow_gui") == "true",
              f"{op}: exec.allow_gui is true")


def dep5_paragraphs(path):
    """The paragraphs of a machine-readable copyright file as lists of (field, first line, rest
    lines), or None when a line is neither a field nor a continuation."""
    paragraphs, current = [], []
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if not line.strip():
                if current:
                    paragraphs.append(current)
                current = []
            elif line[0] in " \t":
                if not current:
                    return None
                current[-1][2].append(line.strip())
            elif ":" in line and " " not in line.split(":", 1)[0]:
                field, value = line.split(":", 1)
                current.append((field, value.strip(), []))
            else:
                return None
    if current:
        paragraphs.append(current)
    return paragraphs


def check_licence(base):
    """The package's copyright file in the machine-readable format, Apache-2.0 for every file and
    the licence's text by reference to Debian's copy; the metainfo says the same."""
    path = os.path.join(base, "share/doc/zorv-desktop/copyright")
    paragraphs = dep5_paragraphs(path)
    if not check(paragraphs, "the copyright file is made of deb822 paragraphs"):
        return
    fields = [{name.lower(): (first, rest) for name, first, rest in p} for p in paragraphs]
    check(fields[0].get("format", ("",))[0] == DEP5_FORMAT,
          f"the copyright file's header says Format: {DEP5_FORMAT}")
    files = [p for p in fields if "files" in p]
    check(files and files[0]["files"] == ("*", []),
          "the copyright file's first Files paragraph is Files: *")
    check(files and all(p.get("license", ("", []))[0] == LICENSE and "copyright" in p
                        for p in files),
          f"every Files paragraph has a Copyright and says License: {LICENSE}")
    standalone = [p for p in fields[1:] if "files" not in p and "license" in p]
    check(len(standalone) == 1 and standalone[0]["license"][0] == LICENSE
          and f"/usr/share/common-licenses/{LICENSE}" in " ".join(standalone[0]["license"][1]),
          f"one standalone License: {LICENSE} paragraph refers to "
          f"/usr/share/common-licenses/{LICENSE}")
    for app in PROGRAMS.values():
        meta = ET.parse(os.path.join(base, f"share/metainfo/{app}.metainfo.xml")).getroot()
        check(meta.findtext("project_license") == LICENSE
              and meta.findtext("metadata_license") == METADATA_LICENSE,
              f"{app}.metainfo.xml: project_license {LICENSE}, metadata_license "
              f"{METADATA_LICENSE}")


def check_integration(base, helper_rel, helper_path, prefix):
    """The parts point at each other: desktop files at programs and icon, the policy at the
    helper (the path the programs are compiled with, which packaging/ takes from the core)."""
    check_policy(os.path.join(base, f"share/polkit-1/actions/{ICON}.policy"), helper_path,
                 prefix)
    for exe, app in PROGRAMS.items():
        entries = desktop_entries(os.path.join(base, f"share/applications/{app}.desktop"))
        check(entries.get("Exec") == exe and os.access(os.path.join(base, "bin", exe), os.X_OK),
              f"{app}.desktop starts the installed {exe}")
        check(entries.get("StartupWMClass") == exe, f"{app}.desktop: StartupWMClass={exe}")
        check(entries.get("Categories") == "Network;", f"{app}.desktop: Categories=Network;")
        check(entries.get("Icon") == ICON, f"{app}.desktop shows our icon")
        meta = ET.parse(os.path.join(base, f"share/metainfo/{app}.metainfo.xml")).getroot()
        check(meta.findtext("id") == app and meta.findtext("launchable") == f"{app}.desktop"
              and meta.findtext("provides/binary") == exe,
              f"{app}.metainfo.xml describes {app}.desktop and {exe}")
    for size in PNG_SIZES:
        got = png_size(os.path.join(base, f"share/icons/hicolor/{size}x{size}/apps/{ICON}.png"))
        check(got == (size, size), f"the {size}x{size} icon is a {size}x{size} PNG (is {got})")
    check_licence(base)


def check_helper_refuses(helper):
    """The helper as pkexec runs it under the generic action: anything that is not one of its
    operations is refused before anything runs, and a script piped in is never read. (The
    operations themselves run in the stand-in world, tests/standin/tst_helper.)"""
    with tempfile.TemporaryDirectory() as scratch:
        ran = os.path.join(scratch, "ran")
        script = f"touch {ran}"
        for args, stdin in (([], script), ([script], ""), (["uninstall"], script),
                            (["install"], ""), (["install-arm64", "x"], ""),
                            (["set-address"], script)):
            r = subprocess.run([helper, *args], input=stdin.encode(), capture_output=True,
                               timeout=30)
            check(r.returncode == 64 and r.stdout == b""
                  and r.stderr.startswith(MARKER + b"zorv-admin-helper: refused: ")
                  and not os.path.exists(ran),
                  f"helper refuses {args} with {stdin!r} on stdin: got {r.returncode} "
                  f"{r.stdout!r} {r.stderr!r}")


def cmd_tree(a):
    helper_rel = helper_relative(a.prefix, a.helper_path)
    base = check_file_set(a.stage, a.prefix, helper_rel, owner_root=os.geteuid() == 0)
    check_integration(base, helper_rel, a.helper_path, a.action_prefix)
    check_helper_refuses(os.path.join(base, helper_rel))


def run_quiet(argv):
    r = subprocess.run(argv, capture_output=True, text=True, timeout=120)
    return r.returncode, (r.stdout + r.stderr).strip()


def check_translated(base):
    """Each menu entry and metainfo file has its texts in our catalogue's language as well, each
    differing from the English it stands beside, and one translated paragraph per paragraph."""
    for app in PROGRAMS.values():
        desktop = os.path.join(base, f"share/applications/{app}.desktop")
        entries = desktop_entries(desktop) if os.path.exists(desktop) else {}
        for key in DESKTOP_TRANSLATED:
            english, local = entries.get(key), entries.get(f"{key}[{LANGUAGE}]")
            check(bool(english) and bool(local) and local != english,
                  f"{app}.desktop: {key}[{LANGUAGE}]={local} beside {key}={english}")
        path = os.path.join(base, f"share/metainfo/{app}.metainfo.xml")
        if not os.path.exists(path):
            check(False, f"{app}.metainfo.xml is installed")
            continue
        meta = ET.parse(path).getroot()
        for tag in METAINFO_TRANSLATED:
            texts = {e.get(XML_LANG): (e.text or "").strip() for e in meta.findall(tag)}
            check(bool(texts.get(None)) and bool(texts.get(LANGUAGE))
                  and texts[LANGUAGE] != texts[None],
                  f"{app}.metainfo.xml: <{tag} xml:lang=\"{LANGUAGE}\"> {texts.get(LANGUAGE)!r} "
                  f"beside {texts.get(None)!r}")
        paragraphs = [p.get(XML_LANG) for p in meta.findall("description/p")]
        check(paragraphs.count(None) > 0 and paragraphs.count(LANGUAGE) == paragraphs.count(None),
              f"{app}.metainfo.xml: one description paragraph in {LANGUAGE} per paragraph "
              f"({paragraphs.count(LANGUAGE)} for {paragraphs.count(None)})")


def cmd_validate(a):
    base = os.path.join(a.stage, a.prefix.lstrip("/"))
    apps = os.path.join(base, "share/applications")
    for name in sorted(os.listdir(apps)):
        rc, out = run_quiet(["desktop-file-validate", os.path.join(apps, name)])
        check(rc == 0 and out == "", f"desktop-file-validate {name}: {out or 'clean'}")
    meta = os.path.join(base, "share/metainfo")
    for name in sorted(os.listdir(meta)):
        rc, out = run_quiet(["appstreamcli", "validate", "--no-net", "--pedantic", "--strict",
                             os.path.join(meta, name)])
        check(rc == 0 and "Validation was successful." in out and "\n" not in out,
              f"appstreamcli validate {name}: {out}")
    policy = os.path.join(base, f"share/polkit-1/actions/{ICON}.policy")
    rc, out = run_quiet(["xmllint", "--noout", "--dtdvalid",
                         "/usr/share/polkit-1/policyconfig-1.dtd", policy])
    check(rc == 0 and out == "", f"the policy is valid by polkit's DTD: {out or 'clean'}")
    check_translated(base)


def provides(package):
    """The names the package provides, from apt's view of this release."""
    shown = subprocess.run(["apt-cache", "show", "--no-all-versions", package],
                           capture_output=True, text=True).stdout
    found = re.search(r"^Provides: (.*)$", shown, re.M)
    return [p.split()[0] for p in found[1].split(",")] if found else []


def cmd_deb(a):
    fields = {}
    for field in ("Package", "Depends", "Recommends", "Architecture", "Description"):
        fields[field] = subprocess.run(["dpkg-deb", "-f", a.deb, field], capture_output=True,
                                       text=True, check=True).stdout.strip()
    depends = {d.strip().split(" ")[0] for alt in fields["Depends"].split(",")
               for d in alt.split("|")}
    provided = {}
    for name in depends:
        provided[name] = name
        for other in provides(name):
            provided.setdefault(other, name)
    for name in REQUIRED_DEPENDS:
        check(name in provided, f"the package depends on {name}"
              + (f" (through {provided[name]})" if provided.get(name, name) != name else ""))
    named = [d.strip().split(" ")[0] for d in fields["Depends"].split(",")]
    check(len(named) == len(set(named)), f"each dependency is named once ({fields['Depends']})")
    recommends = [d.strip().split(" ")[0] for d in fields["Recommends"].split(",")]
    # Debian's virtual package for a polkit authentication agent: something to ask with.
    check("polkit-1-auth-agent" in recommends,
          f"the package recommends an authentication agent ({fields['Recommends']})")
    check("not included" in fields["Description"] and "downloads" in fields["Description"],
          "the description says the client is not included and is downloaded")

    listing = subprocess.run(["dpkg-deb", "-c", a.deb], capture_output=True, text=True,
                             check=True).stdout
    for line in listing.splitlines():
        perms, owner = line.split()[:2]
        check(owner == "root/root", f"owned by root in the package: {line.split()[-1]}")
    tree = os.path.join(a.work, "unpacked")
    shutil.rmtree(tree, ignore_errors=True)
    os.makedirs(tree)
    subprocess.run(["dpkg-deb", "-x", a.deb, tree], check=True)
    helper_rel = helper_relative("/usr", a.helper_path)
    # The package's conffile: root's distribution settings, the build's values.
    conf = "/etc/zorv-desktop/distribution.conf"
    base = check_file_set(tree, "/usr", helper_rel, owner_root=False, extra=[(conf, 0o644)])
    check(os.path.join(conf.lstrip("/")) in deb_conffiles(a.deb), f"{conf} is a conffile")
    check_integration(base, helper_rel, a.helper_path, a.action_prefix)

    env = dict(os.environ, HOME=a.work, XDG_CACHE_HOME=os.path.join(a.work, "cache"))
    r = subprocess.run(["lintian", "--tag-display-limit", "0", a.deb], capture_output=True,
                       text=True, env=env, timeout=600)
    tags = [line for line in r.stdout.splitlines() if line[:2] in ("E:", "W:", "I:")]
    for tag in tags:
        print("      lintian " + tag)
    errors = [line for line in tags if line.startswith("E:")]
    check(not errors and "zorv-desktop" == fields["Package"],
          f"lintian shows no error ({len(errors)})")


def main():
    p = argparse.ArgumentParser()
    sub = p.add_subparsers(dest="cmd", required=True)
    t = sub.add_parser("tree")
    t.add_argument("--stage", required=True)
    t.add_argument("--prefix", required=True)
    t.add_argument("--helper-path", required=True)
    t.add_argument("--action-prefix", required=True)
    v = sub.add_parser("validate")
    v.add_argument("--stage", required=True)
    v.add_argument("--prefix", required=True)
    d = sub.add_parser("deb")
    d.add_argument("--deb", required=True)
    d.add_argument("--helper-path", required=True)
    d.add_argument("--action-prefix", required=True)
    d.add_argument("--work", required=True)
    a = p.parse_args()
    {"tree": cmd_tree, "validate": cmd_validate, "deb": cmd_deb}[a.cmd](a)
    print(f"{len(failures)} failed" if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
