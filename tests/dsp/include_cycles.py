#!/usr/bin/env python3
"""Fails when a source under the given folder includes a header that includes it back.

A header and the source of the same name in the same folder are one unit (Stage.h, Stage.cpp),
so Stage.cpp including Table.h that includes Stage.h counts as a cycle, as does any longer loop.
Quoted includes resolve against the including file's folder, then against each root given.

    include_cycles.py FOLDER [INCLUDE_ROOT ...]
    include_cycles.py --expect "A -> B -> A" FOLDER   (succeeds only if it finds that cycle)
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
SOURCES = (".h", ".hpp", ".cpp")


def unit(path):
    return os.path.splitext(os.path.normpath(path))[0]


def find_cycles(folder, roots):
    files = [os.path.join(d, f) for d, _, names in os.walk(folder) for f in names if f.endswith(SOURCES)]
    known = {os.path.normpath(f) for f in files}
    arrows = {}
    for f in files:
        with open(f, encoding="utf-8") as text:
            for name in INCLUDE.findall(text.read()):
                for base in [os.path.dirname(f)] + roots:
                    target = os.path.normpath(os.path.join(base, name))
                    if target in known:
                        if unit(target) != unit(f):
                            arrows.setdefault(unit(f), set()).add(unit(target))
                        break

    cycles, state = [], {}

    def visit(node, trail):
        state[node] = "open"
        for nxt in sorted(arrows.get(node, ())):
            if state.get(nxt) == "open":
                cycles.append(trail[trail.index(nxt):] + [nxt])
            elif nxt not in state:
                visit(nxt, trail + [nxt])
        state[node] = "done"

    for node in sorted(arrows):
        if node not in state:
            visit(node, [node])

    found = [" -> ".join(os.path.relpath(n, folder) for n in cycle) for cycle in cycles]
    for cycle in found:
        print("include cycle: " + cycle)
    print(f"{len(arrows)} units with includes, {sum(map(len, arrows.values()))} arrows, {len(cycles)} cycles")
    return found


if __name__ == "__main__":
    args = sys.argv[1:]
    expected = None
    if args[:1] == ["--expect"] and len(args) >= 2:
        expected, args = args[1], args[2:]
    if not args:
        sys.exit(__doc__)
    found = find_cycles(args[0], args[1:])
    sys.exit(0 if (expected in found if expected else not found) else 1)
