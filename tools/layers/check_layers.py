#!/usr/bin/env python3
"""Names every include that runs against the tree's layers.

    check_layers.py [--known FILE] [ROOT]     (default: the source root this script lives in)

The tree is layered platform/ -> framework/ -> host/ and components/. Under ROOT
it reads the C++ sources (headers, sources, .inc and .in files) of platform/,
framework/, host/ and components/ and names, one line each as
"file:line: what: the include":

  - an include of framework/, host/ or components/ from a folder of platform/;
  - an include of host/ or components/ from framework/;
  - every include that closes a cycle between folders of host/ (host/pages,
    host/design, ...) or between groups of components/ (components/controls,
    components/indicators, ...), with the cycle it closes. A folder's common/
    and testing/ code belongs to it; its tests/ and bench/ programs stand on
    top of the tree (they may include whatever they drive), so they make no
    edge of a cycle, though the rules of platform/ and framework/ hold for them.

An include is read by the path it names ("host/pages/x.h", from the source
root) or, failing that, by the file it names beside the including one
("../common/x.h"). Includes inside comments do not count.

With --known, FILE lists offences that are being taken down, one a line as
"file: #include ..." (as the check names them, without the line number;
blank lines and lines starting with "#" left out): those are not named, but a
listed one the tree no longer has is ("strike it from FILE"), so the list only
shrinks.

It exits with 1 when it named anything, 0 when the tree keeps its layers, 2 on
a wrong argument.
"""

import collections
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx", ".inc", ".ipp", ".in")
TOPS = ("platform", "framework", "host", "components")
PROGRAM_DIRS = ("tests", "bench")
LEFT_OUT_DIRS = {".git", "node_modules"}

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^">\n]+)[">]', re.M)


def strip_comments(text):
    """The text with comments blanked (line breaks kept) and string literals left as they are."""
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
        elif c == '"':
            # A string (the path of an include among them) is kept whole, so that
            # "//" or "/*" inside one is not taken for a comment.
            j = i + 1
            while j < n and text[j] not in '"\n':
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(text[i:j])
            i = j
        elif c == "'":
            j = i + 1
            while j < n and text[j] not in "'\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(text[i:j])
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def unit_of(rel):
    """The layer unit a path from the root belongs to: ("platform", layer),
    ("framework",), ("host", part), ("components", group); None outside them."""
    parts = rel.replace(os.sep, "/").split("/")
    if not parts or parts[0] not in TOPS:
        return None
    if parts[0] == "framework":
        return ("framework",)
    if len(parts) < 3:
        # A file straight under platform/, host/ or components/.
        return (parts[0],)
    return (parts[0], parts[1])


def name(unit):
    return "/".join(unit)


def sources(root):
    for top in TOPS:
        base = os.path.join(root, top)
        for folder, dirs, files in os.walk(base):
            dirs[:] = sorted(d for d in dirs if d not in LEFT_OUT_DIRS and not d.startswith("build"))
            for f in sorted(files):
                if f.endswith(SOURCE_SUFFIXES):
                    path = os.path.join(folder, f)
                    if os.path.isfile(path) and not os.path.islink(path):
                        yield os.path.relpath(path, root)


def includes(root, rel):
    """(line, the include as written, the included path from the root or None) of a source."""
    try:
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            text = strip_comments(f.read())
    except OSError:
        return
    here = os.path.dirname(rel)
    for m in INCLUDE.finditer(text):
        written = m.group(2).strip()
        line = text.count("\n", 0, m.start()) + 1
        target = None
        first = written.split("/", 1)[0]
        if first in TOPS:
            target = os.path.normpath(written)
        elif m.group(1) == '"':
            beside = os.path.normpath(os.path.join(here, written))
            if not beside.startswith("..") and os.path.exists(os.path.join(root, beside)):
                target = beside
        yield line, f'#include {m.group(1)}{written}{">" if m.group(1) == "<" else chr(34)}', target


def in_program(rel):
    """True for a file of a tests/ or bench/ folder."""
    return any(part in PROGRAM_DIRS for part in rel.replace(os.sep, "/").split("/")[:-1])


def layer_breach(src, dst):
    """What is wrong with unit src including unit dst, or None."""
    if src[0] == "platform" and dst[0] in ("framework", "host", "components"):
        return "a layer of platform/ includes only platform/"
    if src[0] == "framework" and dst[0] in ("host", "components"):
        return "framework/ includes only platform/ and framework/"
    return None


def strongly_connected(graph):
    """The strongly connected parts of a graph {node: set of nodes} (Tarjan's, without recursion)."""
    index, low, on_stack, stack, parts = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                part = set()
                while True:
                    top = stack.pop()
                    on_stack.discard(top)
                    part.add(top)
                    if top == node:
                        break
                parts.append(part)
    return parts


def shortest_path(graph, start, goal, within):
    """The shortest path start .. goal through nodes of within (breadth first), as a list."""
    previous = {start: None}
    queue = collections.deque([start])
    while queue:
        node = queue.popleft()
        if node == goal:
            path = []
            while node is not None:
                path.append(node)
                node = previous[node]
            return path[::-1]
        for child in sorted(graph.get(node, ())):
            if child in within and child not in previous:
                previous[child] = node
                queue.append(child)
    return None


def check(root):
    """The offences of the tree at root, as (file, line, what, include), in file order."""
    found = []
    # Between folders of host/ and between groups of components/: the includes of each edge.
    edges = collections.defaultdict(list)
    for rel in sources(root):
        src = unit_of(rel)
        if src is None:
            continue
        for line, written, target in includes(root, rel):
            if target is None:
                continue
            dst = unit_of(target)
            if dst is None or dst == src:
                continue
            breach = layer_breach(src, dst)
            if breach:
                found.append((rel, line, breach, written))
            elif (src[0] == dst[0] and src[0] in ("host", "components") and len(src) == 2 and len(dst) == 2
                  and not in_program(rel)):
                edges[(src, dst)].append((rel, line, written))
    graph = collections.defaultdict(set)
    for src, dst in edges:
        graph[src].add(dst)
    for part in strongly_connected(graph):
        if len(part) < 2:
            continue
        for (src, dst), places in sorted(edges.items()):
            if src not in part or dst not in part:
                continue
            back = shortest_path(graph, dst, src, part)
            cycle = " -> ".join(name(u) for u in [src] + back)
            for rel, line, written in places:
                found.append((rel, line, f"closes the cycle {cycle}", written))
    found.sort(key=lambda f: (f[0], f[1]))
    return found


def read_known(path):
    """The entries of a list of known offences, as {"file: #include ...": its line in the list}."""
    known = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            entry = line.strip()
            if entry and not entry.startswith("#"):
                known[entry] = number
    return known


def main(argv):
    args = argv[1:]
    known_path = None
    if args[:1] == ["--known"]:
        if len(args) < 2:
            print("usage: check_layers.py [--known FILE] [ROOT]", file=sys.stderr)
            return 2
        known_path = args[1]
        args = args[2:]
    if len(args) > 1 or any(a.startswith("-") for a in args):
        print("usage: check_layers.py [--known FILE] [ROOT]", file=sys.stderr)
        return 2
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    root = os.path.abspath(root)
    if not os.path.isdir(root) or not any(os.path.isdir(os.path.join(root, t)) for t in TOPS):
        print(f"check_layers.py: {root} holds none of {', '.join(t + '/' for t in TOPS)}", file=sys.stderr)
        return 2
    try:
        known = read_known(known_path) if known_path else {}
    except OSError as e:
        print(f"check_layers.py: cannot read {known_path}: {e.strerror}", file=sys.stderr)
        return 2
    named = False
    seen = set()
    for rel, line, what, written in check(root):
        entry = f"{rel}: {written}"
        if entry in known:
            seen.add(entry)
            continue
        print(f"{rel}:{line}: {what}: {written}")
        named = True
    for entry, number in sorted(known.items(), key=lambda e: e[1]):
        if entry not in seen:
            print(f"{known_path}:{number}: no longer offends, strike it from the list: {entry}")
            named = True
    return 1 if named else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
