#!/usr/bin/env python3
"""Names every line of component code that still speaks of pins by number.

    check_pins.py [folder or file ...]     (default: components)

Under each folder it reads the C++ sources of the component libraries (tests,
benchmarks and the conformance test's doubles left out) and names, one line
each as "file:line: what: the line":

  - a test of a pin id ("pinId ==", "== ownPinId", ...) or a switch over one;
  - a send, a record or a look-up whose pin is a literal number (or a
    constant named ...Pin): SendFloat(3, v), RecordInt(1, ...), Holds(2),
    PullEmptyInputs({1, 2}), m_pins[2], ...;
  - a RefreshData override whose whole body forwards to another RefreshData.

It exits with 1 when it named anything, 0 when the code is clean, 2 on a
wrong argument. A component declares its pins as handles of the kit
(framework/kit.h) and sends, records and looks up through them.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".cpp", ".h")
LEFT_OUT = ("tests", "bench", "doubles")

PIN_TEST = re.compile(r"\b\w*[pP]inId\s*[!=]=|[!=]=\s*\w*[pP]inId\b")
PIN_SWITCH = re.compile(r"\bswitch\s*\(\s*\w*[pP]inId\s*\)")
BY_NUMBER = re.compile(
    r"\b(SendFloat|SendInt|SendText|SendValueToLinks|SendArrayToLinks|RecordFloat|RecordInt|RecordText|"
    r"SetPinValue|Holds|Linked|Pull|PullPin|Pin|PullEmptyInputs|InputsReady)\s*\(\s*\{?\s*"
    r"(\d|k\w*Pin\b)")
PINS_BY_INDEX = re.compile(r"\bm_pins\s*\[\s*\d")
FORWARDING = re.compile(
    r"\bRefreshData\w*\s*\((?P<params>[^()]*)\)\s*(?:override\s*)?\{\s*"
    r"return\s+[\w:]*::RefreshData\w*\s*\([^()]*\)\s*;\s*\}",
    re.S)


def strip_comments(text):
    """The text with comments and string literals blanked, lines kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + "".join(ch if ch == "\n" else " " for ch in text[i + 1:j - 1]) + (c if j - 1 > i else ""))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def findings(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        original = f.read()
    code = strip_comments(original)
    lines = original.split("\n")
    found = []
    for number, line in enumerate(code.split("\n"), 1):
        for what, pattern in (("a test of a pin id", PIN_TEST), ("a switch over a pin id", PIN_SWITCH),
                              ("a pin by its number", BY_NUMBER), ("a pin by its place in m_pins", PINS_BY_INDEX)):
            if pattern.search(line):
                found.append((number, what))
    for m in FORWARDING.finditer(code):
        number = code.count("\n", 0, m.start()) + 1
        found.append((number, "a RefreshData override that only forwards"))
    return [(path, number, what, lines[number - 1].strip()) for number, what in sorted(set(found))]


def sources(root):
    if os.path.isfile(root):
        yield root
        return
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if d not in LEFT_OUT and not
                               (d == "conformance" and os.path.basename(folder) == "components"))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(folder, name)


def main(argv):
    roots = argv[1:] or ["components"]
    for root in roots:
        if not os.path.exists(root):
            print(f"check_pins.py: no such file or folder: {root}", file=sys.stderr)
            return 2
    named = 0
    for root in roots:
        for path in sources(root):
            for file, number, what, line in findings(path):
                print(f"{file}:{number}: {what}: {line}")
                named += 1
    if named:
        print(f"check_pins.py: {named} line(s) speak of pins by number; declare the pins as handles "
              "(framework/kit.h) and send, record and look up through them", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
