"""The layer check (scripts/check-layers.py) on small trees of its own: each case builds a
temporary tree with a layer table and a few sources and says whether the check must pass."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "check-layers.py")

# Three layers: base/ at the bottom, low/ and side/ above it (low/ may include side/), then two
# hosts, one/ and two/, which may not include each other.
TABLE = """\
<!-- layer-table: begin -->
| folder | layer | what it holds | may include |
|---|---|---|---|
| `base/` | 1 base | the bottom | |
| `side/` | 2 middle | beside low | `base/` |
| `low/` | 2 middle | above base | `base/` `side/` |
| `one/` | 3 hosts | a host | `low/` `base/` |
| `two/` | 3 hosts | another host | `low/` `side/` `base/` |
| `tests/` | 4 top | not checked | |
<!-- layer-table: end -->

<!-- layer-exceptions: begin -->
| from | includes | why |
|---|---|---|
{exceptions}
<!-- layer-exceptions: end -->
"""

BASE = {"base/Base.h": "", "side/Side.h": "", "low/Low.h": "", "one/One.h": "", "two/Two.h": ""}

# name, the files beside BASE, exception rows, the exit status expected, a text the output holds
CASES = [
    ("the base tree passes", {}, "", 0, "every include follows"),
    ("a lateral include the table allows passes",
     {"low/Low.cpp": '#include "side/Side.h"\n'}, "", 0, ""),
    ("a downward include passes", {"one/One.cpp": '#include "base/Base.h"\n'}, "", 0, ""),
    ("an include up a layer fails",
     {"low/Low.cpp": '#include "low/Low.h"\n#include "one/One.h"\n'}, "", 1,
     "low/Low.cpp:2: low/ may not include one/One.h"),
    ("an include up from a header fails", {"base/Base.h": '#include "side/Side.h"\n'}, "", 1,
     "base/Base.h:1"),
    ("a lateral include the table does not name fails",
     {"side/Side.cpp": '#include "low/Low.h"\n'}, "", 1, "side/ may not include low/Low.h"),
    ("an include across the hosts fails", {"one/One.cpp": '#include "two/Two.h"\n'}, "", 1,
     "one/ may not include two/Two.h"),
    ("a spaced include directive is read",
     {"base/Base.cpp": '  #  include   "low/Low.h"  // why\n'}, "", 1, "base/Base.cpp:1"),
    ("a header beside the source is its own folder's",
     {"one/sub/A.cpp": '#include "B.h"\n', "one/sub/B.h": ""}, "", 0, ""),
    ("a header beside the source that climbs out is checked",
     {"base/A.cpp": '#include "../one/One.h"\n'}, "", 1, "base/ may not include one/One.h"),
    ("a library's header is not ours", {"base/A.cpp": '#include "fmt/format.h"\n'}, "", 0, ""),
    ("a system include is not read", {"base/A.cpp": "#include <one/One.h>\n"}, "", 0, ""),
    ("a folder with sources and no row fails", {"extra/X.cpp": '#include "base/Base.h"\n'}, "",
     1, "extra/: holds sources but is not in the layer table"),
    ("an include of a folder with no row fails", {"base/A.cpp": '#include "extra/X.h"\n',
                                                  "extra/X.h": ""}, "", 1, "extra/"),
    ("tests are not checked", {"tests/T.cpp": '#include "one/One.h"\n#include "two/Two.h"\n'},
     "", 0, ""),
    ("a build tree is not read",
     {"out/CMakeCache.txt": "", "out/gen/G.cpp": '#include "one/One.h"\n'}, "", 0, ""),
    ("an exception allows the file it names",
     {"one/One.cpp": '#include "two/Two.h"\n'},
     "| `one/One.cpp` | `two/Two.h` | the reason |", 0, ""),
    ("an exception of a folder allows every file under it",
     {"one/sub/A.cpp": '#include "two/Two.h"\n'}, "| `one/` | `two/` | the reason |", 0, ""),
    ("an exception allows nothing beyond what it names",
     {"one/One.cpp": '#include "two/Two.h"\n', "one/Other.cpp": '#include "two/Two.h"\n',
      "two/More.h": "", "one/Third.cpp": '#include "two/More.h"\n'},
     "| `one/One.cpp` `one/Third.cpp` | `two/Two.h` | the reason |", 1,
     "one/Other.cpp:1"),
    ("an exception of a file is not one of a longer name",
     {"two/Two.hpp": "", "one/One.cpp": '#include "two/Two.hpp"\n'},
     "| `one/` | `two/Two.h` | the reason |", 1, "one/ may not include two/Two.hpp"),
    ("an exception no include uses is noted, not failed", {},
     "| `one/One.cpp` | `two/Two.h` | the reason |", 0, "no longer needed"),
    ("an exception without a reason is refused", {}, "| `one/One.cpp` | `two/Two.h` | |", 2,
     "without a reason"),
]


def write_tree(root, files, table):
    for path, text in {**BASE, **files}.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)
    os.makedirs(os.path.join(root, "docs"), exist_ok=True)
    with open(os.path.join(root, "docs", "architecture.md"), "w", encoding="utf-8") as f:
        f.write(table)


def run_check(root, *extra):
    return subprocess.run([sys.executable, SCRIPT, "--root", root, *extra],
                          capture_output=True, text=True, check=False)


class LayerCheck(unittest.TestCase):
    def test_cases(self):
        for name, files, exceptions, status, text in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write_tree(root, files, TABLE.format(exceptions=exceptions))
                result = run_check(root)
                output = result.stdout + result.stderr
                self.assertEqual(result.returncode, status, output)
                self.assertIn(text, output)

    def test_broken_tables_are_refused(self):
        # name, the table's text turned broken, a text the refusal holds
        plain = TABLE.format(exceptions="")
        tables = [
            ("a row opening an arrow upward",
             plain.replace("| the bottom | |", "| the bottom | `one/` |"), "higher layer: ['one']"),
            ("a row naming an unknown folder",
             plain.replace("`base/` `side/` |", "`base/` `nowhere/` |"),
             "unknown folders: ['nowhere']"),
            ("a row without a layer number", plain.replace("| 1 base |", "| base |"),
             "without a layer number"),
            ("a page without the table", "# Architecture\n", "layer-table: begin"),
        ]
        for name, table, text in tables:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write_tree(root, {}, table)
                result = run_check(root)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(text, result.stderr)

    def test_rows_of_inner_folders(self):
        # low/inner/ has a row of its own: low/ may include it, not the other way round, and a
        # row that may include low/ may include what is inside it.
        table = TABLE.format(exceptions="").replace(
            "| `low/` | 2 middle | above base | `base/` `side/` |",
            "| `low/inner/` | 2 middle | inside low | `base/` |\n"
            "| `low/` | 2 middle | above base | `low/inner/` `base/` `side/` |")
        inner = {"low/inner/I.h": ""}
        cases = [
            ("the parent includes the inner folder", {"low/Low.cpp": '#include "low/inner/I.h"\n'},
             table, 0, ""),
            ("the inner folder includes its parent",
             {"low/inner/I.cpp": '#include "low/Low.h"\n'}, table, 1,
             "low/inner/I.cpp:1: low/inner/ may not include low/Low.h"),
            ("the inner folder is checked by its own row",
             {"low/inner/I.cpp": '#include "side/Side.h"\n'}, table, 1,
             "low/inner/ may not include side/Side.h"),
            ("a row naming the parent covers the inner folder",
             {"one/One.cpp": '#include "low/inner/I.h"\n'}, table, 0, ""),
            ("rows that run in a circle are refused", {},
             table.replace("| inside low | `base/` |", "| inside low | `low/` `base/` |"), 2,
             "circle: low/ -> low/inner/ -> low/"),
        ]
        for name, files, page, status, text in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write_tree(root, {**inner, **files}, page)
                result = run_check(root)
                output = result.stdout + result.stderr
                self.assertEqual(result.returncode, status, output)
                self.assertIn(text, output)

    def test_table_given_elsewhere(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {"base/A.cpp": '#include "one/One.h"\n'}, "")
            page = os.path.join(root, "table.md")
            with open(page, "w", encoding="utf-8") as f:
                f.write(TABLE.format(exceptions="| `base/A.cpp` | `one/One.h` | the reason |"))
            self.assertEqual(run_check(root, "--table", page).returncode, 0)
            self.assertEqual(run_check(root).returncode, 2)


if __name__ == "__main__":
    unittest.main()
