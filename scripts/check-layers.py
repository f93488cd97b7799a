#!/usr/bin/python3
"""Checks the include arrows between the tree's folders against the layer table.

The table is the one in docs/architecture.md, between the `layer-table` markers: one row per
top-level folder, with the folders it may include; a folder inside one (`export/mzml/`) may have
a row of its own, and then its sources are checked by that row and not by its parent's (a row
that may include `export/` may include the folders inside it too). The
arrows the table opens may not run in a circle (`a/` including `b/` including `a/`). The known exceptions sit below it, between
the `layer-exceptions` markers: an include that breaks the table but is allowed for the reason
given, until the code moves. Every `#include "..."` line of every C and C++ source outside
tests/ is read; an include of a folder the table does not allow fails the check, naming the
file, the line and the arrow. A folder holding sources that the table does not name fails too.

    /usr/bin/python3 scripts/check-layers.py [--root DIR] [--table FILE]

Exit status 0 when every arrow is allowed, 1 when one is not, 2 when the table is unreadable.
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".inl", ".c", ".cc", ".cpp")
# Folders whose sources the check does not read: the tests may include any layer.
UNCHECKED = {"tests"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


class TableError(Exception):
    pass


def _rows(text, marker):
    begin = f"<!-- {marker}: begin -->"
    end = f"<!-- {marker}: end -->"
    if begin not in text or end not in text:
        raise TableError(f'no "{begin}" ... "{end}" section')
    body = text.split(begin, 1)[1].split(end, 1)[0]
    rows = []
    for line in body.splitlines():
        line = line.strip()
        if not line.startswith("|"):
            continue
        cells = [c.strip() for c in line.strip("|").split("|")]
        if all(set(c) <= set("-: ") for c in cells):
            continue  # the header's rule
        rows.append(cells)
    return rows[1:]  # without the header row


def _names(cell):
    """The folder or file names in a cell: the `quoted` ones, without a trailing slash."""
    return [n.rstrip("/") for n in re.findall(r"`([^`]+)`", cell)]


def read_table(path):
    """Returns ({folder: set of folders it may include}, [(from, includes, why)])."""
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        raise TableError(f"cannot read {path}: {e.strerror}") from e
    allowed = {}
    ranks = {}
    for cells in _rows(text, "layer-table"):
        if len(cells) < 4:
            raise TableError(f"layer row with fewer than 4 columns: {cells}")
        folders = _names(cells[0])
        if len(folders) != 1:
            raise TableError(f"layer row must name one folder: {cells[0]}")
        layer = re.match(r"\s*(\d+)", cells[1])
        if not layer:
            raise TableError(f"layer row without a layer number: {cells[1]}")
        allowed[folders[0]] = set(_names(cells[3]))
        ranks[folders[0]] = int(layer.group(1))
    exceptions = []
    for cells in _rows(text, "layer-exceptions"):
        if len(cells) < 3 or not cells[2]:
            raise TableError(f"exception row without a reason: {cells}")
        for source in _names(cells[0]):
            for target in _names(cells[1]):
                exceptions.append((source, target, cells[2]))
    for folder, targets in allowed.items():
        unknown = targets - set(allowed)
        if unknown:
            raise TableError(f"{folder}/ may include unknown folders: {sorted(unknown)}")
        higher = sorted(t for t in targets - unknown if ranks[t] > ranks[folder])
        if higher:
            # The table itself keeps the arrows downward: no row may open one up a layer.
            raise TableError(f"{folder}/ (layer {ranks[folder]}) may include folders of a "
                             f"higher layer: {higher}")
    # A name covers its folder and the folders inside it that have rows of their own.
    allowed = {folder: {row for name in names for row in allowed if _covers(name, row)} - {folder}
               for folder, names in allowed.items()}
    circle = _circle(allowed)
    if circle:
        raise TableError("the rows run in a circle: " + " -> ".join(f"{f}/" for f in circle))
    return allowed, exceptions


def _circle(allowed):
    """A list of folders that include each other round (first one repeated last), or None."""
    state = {}

    def visit(folder, path):
        state[folder] = "open"
        for target in sorted(allowed.get(folder, ())):
            if state.get(target) == "open":
                return path[path.index(target):] + [target]
            if target not in state:
                found = visit(target, path + [target])
                if found:
                    return found
        state[folder] = "done"
        return None

    for folder in sorted(allowed):
        if folder not in state:
            found = visit(folder, [folder])
            if found:
                return found
    return None


def folder_of(path, allowed):
    """The table's row a path belongs to: the longest row name covering it, else its
    top-level folder (or None for a file in the root)."""
    rows = [name for name in allowed if _covers(name, path)]
    if rows:
        return max(rows, key=len)
    return path.split("/", 1)[0] if "/" in path else None


def _covers(pattern, path):
    """A table name covers itself and, for a folder, everything under it."""
    return path == pattern or path.startswith(pattern + "/")


def sources(root):
    for here, dirs, files in os.walk(root):
        # Hidden folders and build trees (anything CMake configured) are not sources.
        dirs[:] = sorted(d for d in dirs if not d.startswith(".")
                         and not os.path.exists(os.path.join(here, d, "CMakeCache.txt")))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                rel = os.path.relpath(os.path.join(here, name), root).replace(os.sep, "/")
                if "/" in rel and rel.split("/", 1)[0] not in UNCHECKED:
                    yield rel


def resolve(root, source, included):
    """The included file as a path from the root: beside the source first, as the compiler
    looks, then from the root (the include path every target has)."""
    beside = os.path.normpath(os.path.join(os.path.dirname(source), included))
    if os.path.isfile(os.path.join(root, beside)):
        return beside.replace(os.sep, "/")
    return os.path.normpath(included).replace(os.sep, "/")


def check(root, allowed, exceptions):
    """Returns (the broken arrows as messages, the exceptions no include uses)."""
    broken = []
    used = set()
    unnamed = set()
    for source in sources(root):
        folder = folder_of(source, allowed)
        if folder not in allowed:
            unnamed.add(folder)
            continue
        with open(os.path.join(root, source), encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = resolve(root, source, match.group(1))
            to = folder_of(target, allowed)
            if to is None or to == folder or to in allowed[folder]:
                continue  # beside the source, in its own folder, or allowed
            if to not in allowed and not os.path.isdir(os.path.join(root, to)):
                continue  # not one of our folders (a library's header)
            excused = [e for e in exceptions if _covers(e[0], source) and _covers(e[1], target)]
            if excused:
                used.update(excused)
                continue
            broken.append(f"{source}:{number}: {folder}/ may not include {target} "
                          f"({to}/ is not in what {folder}/ may include)")
    for folder in sorted(unnamed):
        broken.append(f"{folder}/: holds sources but is not in the layer table")
    return broken, [e for e in exceptions if e not in used]


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(here), help="the tree to check")
    parser.add_argument("--table", help="the page holding the table "
                        "(default: ROOT/docs/architecture.md)")
    args = parser.parse_args(argv)
    table = args.table or os.path.join(args.root, "docs", "architecture.md")
    try:
        allowed, exceptions = read_table(table)
    except TableError as e:
        print(f"check-layers: the layer table in {table}: {e}", file=sys.stderr)
        return 2
    broken, unused = check(args.root, allowed, exceptions)
    for source, target, _ in unused:
        # Not a failure: the code it excused has moved; the row can go.
        print(f"check-layers: note: the exception {source} -> {target} is no longer needed",
              file=sys.stderr)
    for message in broken:
        print(message, file=sys.stderr)
    if broken:
        print(f"check-layers: {len(broken)} include(s) break the layer table in {table}",
              file=sys.stderr)
        return 1
    print(f"check-layers: every include follows the layer table ({len(allowed)} folders)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
