#!/usr/bin/python3
"""Checks that libduzu2_c exports exactly the functions of the C interface's header.

The header's functions are its `DUZU2_API` declarations; the library's are its defined dynamic
symbols (`nm -D --defined-only`). A function of the header that the library lacks, a symbol the
library exports that the header does not declare (a C++ symbol of the libraries linked in, say),
a symbol at another version than the one the version script (--map) puts it in, a function in
another node than the header's section says ("(since 1.1)" in its banner: DUZU2_1.1; else
DUZU2_<major>), a version node other than DUZU2_<major> or DUZU2_<major>.<minor> up to the
header's minor version, or a SONAME without the header's major version fails the check, naming
each.

    /usr/bin/python3 scripts/check-c-exports.py --header include/duzu2/duzu2.h \
        --library build/capi/libduzu2_c.so --map capi/duzu2_c.map

Exit status 0 when the sets agree, 1 when they do not, 2 when a file cannot be read.
"""

import argparse
import re
import subprocess
import sys

DECLARATION = re.compile(r"\bDUZU2_API\b[^;{]*?\b(duzu2_\w+)\s*\(", re.S)
MAJOR = re.compile(r"^#define DUZU2_ABI_MAJOR (\d+)$", re.M)
MINOR = re.compile(r"^#define DUZU2_ABI_MINOR (\d+)$", re.M)
NODE = re.compile(r"^(DUZU2_[0-9.]+)\s*\{(.*?)\}", re.M | re.S)
NAME = re.compile(r"^\s*(duzu2_\w+)\s*;", re.M)


BANNER = re.compile(r"^/\* -{20,}\n \* (.*?)\n \* -{20,} \*/$", re.M)
SINCE = re.compile(r"\(since (\d+)\.(\d+)\)")


def blank(match):
    """A comment as spaces, its line breaks kept, so that positions stay put."""
    return re.sub(r"[^\n]", " ", match.group(0))


def header_functions(text):
    """The declared functions, each with the version node it belongs in: DUZU2_<major> but
    below a section banner that says "(since <major>.<minor>)"."""
    banners = [(m.start(), SINCE.search(m.group(1))) for m in BANNER.finditer(text)]
    # Comments go first: a name mentioned in one is no declaration.
    code = re.sub(r"/\*.*?\*/", blank, text, flags=re.S)
    code = re.sub(r"//[^\n]*", blank, code)
    major = MAJOR.search(text).group(1)
    functions = {}
    for m in DECLARATION.finditer(code):
        since = None
        for start, found in banners:
            if start < m.start():
                since = found
        functions[m.group(1)] = (f"DUZU2_{since.group(1)}.{since.group(2)}" if since
                                 else f"DUZU2_{major}")
    return functions


def library_symbols(path):
    out = subprocess.run(["nm", "-D", "--defined-only", path], check=True, capture_output=True,
                         text=True).stdout
    symbols = {}
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 3 or fields[1] in ("A",):  # the version node itself
            continue
        name, _, version = fields[2].partition("@")
        symbols[name] = version.lstrip("@")
    return symbols


def map_versions(text):
    """The version node of each function the version script names."""
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    versions = {}
    for node, body in NODE.findall(text):
        for name in NAME.findall(body):
            versions[name] = node
    return versions


def soname(path):
    out = subprocess.run(["readelf", "-d", path], check=True, capture_output=True,
                         text=True).stdout
    found = re.search(r"\(SONAME\)\s+Library soname: \[(.*)\]", out)
    return found.group(1) if found else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--header", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--map", required=True)
    args = parser.parse_args()
    try:
        with open(args.header, encoding="utf-8") as f:
            text = f.read()
        with open(args.map, encoding="utf-8") as f:
            mapped = map_versions(f.read())
        symbols = library_symbols(args.library)
        name = soname(args.library)
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"check-c-exports: {e}", file=sys.stderr)
        return 2
    major = MAJOR.search(text)
    minor = MINOR.search(text)
    if not major or not minor:
        print(f"check-c-exports: {args.header} defines no DUZU2_ABI_MAJOR and _MINOR",
              file=sys.stderr)
        return 2
    version = f"DUZU2_{major.group(1)}"
    allowed = {version} | {f"{version}.{m}" for m in range(1, int(minor.group(1)) + 1)}
    nodes = header_functions(text)
    declared = set(nodes)
    problems = []
    for missing in sorted(declared - symbols.keys()):
        problems.append(f"{missing}: declared in the header but not exported")
    for extra in sorted(symbols.keys() - declared):
        problems.append(f"{extra}: exported but not declared in the header")
    for symbol in sorted(declared - mapped.keys()):
        problems.append(f"{symbol}: declared in the header but in no node of {args.map}")
    for symbol, node in sorted(mapped.items()):
        if node not in allowed:
            problems.append(f"{symbol}: in node {node}, not one of {sorted(allowed)}")
        elif symbol in nodes and nodes[symbol] != node:
            problems.append(f"{symbol}: in node {node} of {args.map}, but the header's section "
                            f"puts it in {nodes[symbol]}")
    for symbol in sorted(declared & symbols.keys() & mapped.keys()):
        if symbols[symbol] != mapped[symbol]:
            problems.append(f"{symbol}: exported at version '{symbols[symbol]}', "
                            f"not {mapped[symbol]}")
    if not name or not name.endswith(f".so.{major.group(1)}"):
        problems.append(f"SONAME {name!r} does not end in .so.{major.group(1)}")
    for problem in problems:
        print(f"check-c-exports: {problem}", file=sys.stderr)
    if problems:
        return 1
    print(f"check-c-exports: {len(declared)} functions, each exported at its version "
          f"({', '.join(sorted(set(mapped.values())))}), nothing else")
    return 0


if __name__ == "__main__":
    sys.exit(main())
