#!/usr/bin/env python3
"""Runs lupdate over the code into a copy of each catalogue and fails on any key left without a
translation, and on any translation whose key the code no longer has."""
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

os.makedirs(a.work, exist_ok=True)
failed = 0
for catalogue in a.catalogues:
    copy = os.path.join(a.work, os.path.basename(catalogue))
    shutil.copyfile(catalogue, copy)
    subprocess.run([a.lupdate, "-silent", "-locations", "none", "-I", a.include, "@" + a.sources,
                    "-ts", copy], check=True)
    for context in ET.parse(copy).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            kind = translation.get("type")
            if kind or not (translation.text or "").strip():
                print(f"{os.path.basename(catalogue)}: {name}: {message.findtext('source')!r} "
                      f"is {kind or 'empty'}")
                failed += 1
print(f"{failed} key(s) to look at" if failed else "every key has its translation")
sys.exit(1 if failed else 0)
