#!/usr/bin/env python3
"""Fails when code that must not see Qt reads a Qt header.

    check_no_qt.py --db compile_commands.json [--list FILE] [SOURCE...]

Each source (named on the command line, or one per line in the list file) is
preprocessed with its own command from the compile database (the compiler
itself, not a launcher in front of it) and the headers it reads are looked
at. Code that does not draw -- every component that links neither Qt nor the
drawing base, the database and archive clients, the OPC transports -- reads
no Qt header.

Prints one line per source that reads Qt (with the first such header) and
exits 1; exits 0 when none does, 2 on a wrong argument or a source that is not
in the database or does not preprocess.
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

QT_HEADER = re.compile(r"/(qt6|Qt[A-Za-z]+)/")


def preprocess_command(entry):
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    if os.path.basename(args[0]) == "ccache":
        args = args[1:]
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        if a == "-c" or a.startswith("-MF") or a in ("-MD", "-MMD", "-MT", "-MQ"):
            if a in ("-MT", "-MQ"):
                skip = True
            continue
        out.append(a)
    return out + ["-E", "-H", "-o", os.devnull]


def qt_header_of(entry):
    """(first Qt header read or None, error text or None)."""
    r = subprocess.run(preprocess_command(entry), cwd=entry["directory"], capture_output=True, text=True)
    if r.returncode != 0:
        return None, r.stderr.strip()[-2000:]
    for line in r.stderr.splitlines():
        if line.startswith(".") and QT_HEADER.search(line):
            return line.lstrip(". "), None
    return None, None


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("--db", required=True)
    ap.add_argument("--list")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("sources", nargs="*")
    a = ap.parse_args(argv)
    with open(a.db, encoding="utf-8") as f:
        db = json.load(f)
    sources = list(a.sources)
    if a.list:
        with open(a.list, encoding="utf-8") as f:
            sources += [line.strip() for line in f if line.strip()]
    entries = []
    by_file = {os.path.normpath(e["file"]): e for e in db}
    for s in sources:
        e = by_file.get(os.path.normpath(os.path.abspath(s)))
        if e is None:
            print(f"{s} is not in {a.db}")
            return 2
        entries.append(e)
    failed = False
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.jobs)) as pool:
        for entry, (qt, error) in zip(entries, pool.map(qt_header_of, entries)):
            if error:
                print(f"{entry['file']} does not preprocess:\n{error}")
                return 2
            if qt:
                print(f"{entry['file']} reads Qt headers, for one: {qt}")
                failed = True
    print(f"{len(entries)} sources looked at")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
