#!/usr/bin/python3
"""Checks an mzML export made with --minutes --apply-offsets against the acquisition in seconds
without offsets (`duzu2 trace ... --format json`, `duzu2 spectra --format json`), with
arithmetic of its own rather than the library's time scale: every chromatogram's times are
(t + 60 * offset) / 60 minutes, the spectra's scan start times likewise with the source's
offset, to within 1e-12 min, and every unit says minute.

  check_minutes.py FILE.mzML TRACES_S.json SPECTRA_S.json|-

Exit status 0 when all holds; each problem is printed.
"""
import json
import sys

import numpy as np
import pymzml


def main():
    path, traces_path, spectra_path = sys.argv[1:4]
    with open(traces_path, encoding="utf-8") as f:
        traces = json.load(f)["traces"]
    problems = []
    chromatograms = [c for c in pymzml.run.Reader(path, skip_chromatogram=False)
                     if c.element.tag.endswith("}chromatogram")]
    for chrom, trace in zip(chromatograms, traces):
        seconds = np.array([float(t) for t in trace["times_s"]])
        want = (seconds + 60.0 * float(trace["time_offset"])) / 60.0
        got = np.asarray(chrom.time, dtype=np.float64)
        if got.shape != want.shape or not np.allclose(got, want, rtol=0, atol=1e-12, equal_nan=True):
            problems.append("trace %s: times %r..., want %r..." % (trace["trace_id"], got[:2], want[:2]))
    if len(chromatograms) != len(traces):
        problems.append("%d chromatograms for %d traces" % (len(chromatograms), len(traces)))
    if spectra_path != "-":
        with open(spectra_path, encoding="utf-8") as f:
            spectra = json.load(f)
        offset = float(spectra["source"]["time_offset"])
        got = [s.scan_time for s in pymzml.run.Reader(path)]
        for (value, unit), want in zip(got, spectra["spectra"]):
            minutes = (float(want["time_s"]) + 60.0 * offset) / 60.0
            if unit != "minute" or abs(value - minutes) > 1e-12:
                problems.append("spectrum %s: %r %s, want %r minute" % (want["index"], value, unit, minutes))
        if len(got) != len(spectra["spectra"]):
            problems.append("%d spectra, want %d" % (len(got), len(spectra["spectra"])))
    for problem in problems[:50]:
        print(problem)
    print("check_minutes: %d chromatograms, %d problems" % (len(chromatograms), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
