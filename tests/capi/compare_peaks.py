#!/usr/bin/python3
"""Holds the peak tables and band signals the C test wrote (SCRATCH/peaks/<label>.tsv) against
what `duzu2 peaks --format json` and `duzu2 signal --format json` print for the same trace and
options: every figure equal, to the last bit (the command writes the shortest text that reads
back to its double; the C test wrote 17 digits), the absent ones null.

    /usr/bin/python3 tests/capi/compare_peaks.py --cli duzu2 --fixtures F --scratch S
"""

import argparse
import json
import math
import os
import subprocess
import sys

OPTIONS_0 = ["--dead-time", "30", "--threshold", "5", "--window", "50,400", "--window",
             "450,600", "--negative", "--no-deconvolution", "--noise-window", "500,600",
             "--min-area", "1", "--skim-ratio", "0.2", "--peak-width", "6", "--min-height", "2",
             "--noise", "0.05"]
SIGNAL_280_REF = ["--wavelength", "280", "--bandwidth", "8", "--reference", "360",
                  "--reference-bandwidth", "50"]

# label: (the command's arguments after the acquisition, what it is)
ROWS = {f"trace_{i}": (["peaks", str(i)], "peaks") for i in range(13)}
ROWS["options_0"] = (["peaks", "0"] + OPTIONS_0, "peaks")
ROWS["signal_254_peaks"] = (["peaks", "--wavelength", "254"], "peaks")
ROWS["signal_254"] = (["signal", "--wavelength", "254"], "signal")
ROWS["signal_280_ref"] = (["signal"] + SIGNAL_280_REF, "signal")
ROWS["signal_280_ref_min"] = (["signal"] + SIGNAL_280_REF + ["--minutes", "--apply-offsets"],
                              "signal")


def number(text):
    return float(text)


def same(want, got_text):
    """The command's value (None for null) against the C test's text."""
    if want is None:
        return got_text in ("nan", "-")
    if isinstance(want, bool):
        return got_text == ("true" if want else "false")
    if isinstance(want, str):
        return got_text == want
    got = number(got_text)
    return not math.isnan(got) and got == float(want)


def compare_peaks(label, document, lines, problems):
    traces = document["traces"]
    if len(traces) != 1:
        problems.append(f"{label}: the command gave {len(traces)} traces")
        return
    trace = traces[0]
    rows = [line.split("\t") for line in lines]
    table_names, table_values = rows[0][1:], rows[1][1:]
    for name, text in zip(table_names, table_values):
        if not same(trace[name], text):
            problems.append(f"{label}: {name} is {text}, the command's {trace[name]}")
    names = rows[2][1:]
    peaks = rows[3:]
    if len(peaks) != len(trace["peaks"]):
        problems.append(f"{label}: {len(peaks)} peaks, the command's {len(trace['peaks'])}")
        return
    for want, got in zip(trace["peaks"], peaks):
        for name, text in zip(names, got[1:]):
            if not same(want.get(name), text):
                problems.append(f"{label}: peak {want['peak']}: {name} is {text}, "
                                f"the command's {want.get(name)}")
        extra = set(want) - set(names)
        if extra:
            problems.append(f"{label}: the C interface lacks {sorted(extra)}")


def compare_signal(label, document, lines, problems):
    times_key = "times_min" if document["time_unit"] == "min" else "times_s"
    for key, line in ((times_key, lines[0]), ("values", lines[1])):
        got = [number(t) for t in line.split("\t")[1:]]
        want = [float(v) for v in document[key]]
        if got != want:
            problems.append(f"{label}: the {key} differ from the command's")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--scratch", required=True)
    args = parser.parse_args()
    demo = os.path.join(args.fixtures, "demo")
    problems = []
    for label, (command, kind) in ROWS.items():
        path = os.path.join(args.scratch, "peaks", label + ".tsv")
        if not os.path.exists(path):
            problems.append(f"{label}: the C test wrote no {path}")
            continue
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
        out = subprocess.run([args.cli, command[0], demo] + command[1:] + ["--format", "json"],
                             capture_output=True, text=True, check=False)
        if out.returncode != 0:
            problems.append(f"{label}: duzu2 {' '.join(command)} failed: {out.stderr.strip()}")
            continue
        document = json.loads(out.stdout)
        if kind == "peaks":
            compare_peaks(label, document, lines, problems)
        else:
            compare_signal(label, document, lines, problems)
    for problem in problems:
        print(f"compare_peaks: {problem}", file=sys.stderr)
    if problems:
        return 1
    print(f"compare_peaks: {len(ROWS)} tables and signals are the command's")
    return 0


if __name__ == "__main__":
    sys.exit(main())
