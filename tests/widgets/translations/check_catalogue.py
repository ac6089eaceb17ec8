#!/usr/bin/env python3
"""Runs lupdate over the code into a copy of each catalogue and fails on whatever lupdate reports
would reach the person untranslated: a key the code has and the catalogue lacks, a key left
without a translation, a translation whose key the code no longer has, and any warning of
lupdate's (a tr() in a class without Q_OBJECT, say, is looked up under another context at run
time than the one the catalogue holds it under)."""
import argparse
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

p = argparse.ArgumentParser()
p.add_argument("--lupdate", required=True)
p.add_argument("--sources", required=True)
p.add_argument("--include", required=True, help="the folder project includes are written from")
p.add_argument("--work", required=True)
p.add_argument("catalogues", nargs="+")
a = p.parse_args()


def messages(path):
    """Each message of a catalogue under its key (context, source, comment)."""
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            yield (name, message.findtext("source"), message.findtext("comment")), message


def translated(translation):
    forms = translation.findall("numerusform") or [translation]
    return all((form.text or "").strip() for form in forms)


def where(message, ts_dir):
    """Where the code holds a message, as file:line from the project's root."""
    places = []
    for location in message.iter("location"):
        path = os.path.normpath(os.path.join(ts_dir, location.get("filename")))
        places.append(f"{os.path.relpath(path, a.include)}:{location.get('line')}")
    return f" [{', '.join(places)}]" if places else ""


os.makedirs(a.work, exist_ok=True)
failed = 0
for catalogue in a.catalogues:
    label = os.path.basename(catalogue)
    copy = os.path.join(a.work, label)
    shutil.copyfile(catalogue, copy)
    known = {key for key, _ in messages(catalogue)}
    # Absolute locations (in the copy only), so that each finding names its file and line.
    r = subprocess.run([a.lupdate, "-locations", "absolute", "-I", a.include, "@" + a.sources,
                        "-ts", copy], capture_output=True, text=True)
    print(r.stdout.strip())
    if r.returncode != 0:
        print(f"{label}: lupdate failed ({r.returncode}): {r.stderr.strip()}")
        failed += 1
        continue
    for line in r.stderr.splitlines():
        if line.strip():
            print(f"{label}: lupdate warns: {line.strip()}")
            failed += 1
    for key, message in messages(copy):
        translation = message.find("translation")
        kind = translation.get("type")
        if key not in known:
            problem = "is in the code but not in the catalogue"
        elif kind in ("vanished", "obsolete"):
            problem = "is in the catalogue but no longer in the code"
        elif kind or not translated(translation):
            problem = f"has no finished translation ({kind or 'empty'})"
        else:
            continue
        context, source, _comment = key
        print(f"{label}: {context}: {source!r} {problem}{where(message, a.work)}")
        failed += 1
print(f"{failed} finding(s) to look at" if failed else "every key has its translation")
sys.exit(1 if failed else 0)
