#!/usr/bin/python3
"""The peak library against a peer: SciPy on the same synthetic chromatograms.

duzu2_peaks_truth writes the truth table's chromatograms (tests/peaks/TruthTable.h) on a number
of seeds, their analytic figures and what FindPeaks reports; this script runs SciPy on the very
same traces, as a SciPy user would (below), and prints the errors of both against the truth per
class of the set (resolved, riders, clusters, low S/N, drifting baselines, sampling rates,
negative peaks): area (relative), apex (in sample intervals) and width at half height
(relative), each the mean over the class's peaks. A true peak that a method does not find
counts as an error of 100 % in area and width and of its width at half height in apex.

Ours must be smaller than or equal to SciPy's on every class and figure (equal within 0.1 %):
the script says which are not and exits with 1 if any is not.

SciPy, as a user would use it:
- peaks: scipy.signal.find_peaks on the values (on the negated values too when the case looks
  for negative peaks) with a prominence of 10 noise deviations (the noise from the median
  absolute first difference) and a width of at least 3 points;
- apex: the time of the highest point;
- width at half height: scipy.signal.peak_widths at rel_height 0.5;
- area: the trapezoid sum above the straight line between where the peak falls to 1 % of its
  prominence (peak_widths at rel_height 0.99; at 1 the ends wander off with the noise);
- overlapping peaks (their bases, peak_widths at rel_height 1, overlap) are fitted together with a sum of exponentially
  modified Gaussians by scipy.optimize.curve_fit above a straight baseline, started from the
  figures above; area, apex and width at half height are then the fitted curve's.

    /usr/bin/python3 bench/peaks_peer.py --truth build/bench/duzu2_peaks_truth --seeds 20
"""

import argparse
import json
import pathlib
import subprocess
import sys
import tempfile

import numpy as np
from scipy.optimize import brentq, curve_fit, minimize_scalar
from scipy.signal import find_peaks, peak_widths
from scipy.special import erfc, erfcx

PROMINENCE_NOISE = 10.0  # prominence of a peak, in noise deviations
MIN_WIDTH_POINTS = 3
AREA_REL_HEIGHT = 0.99  # an isolated peak is integrated down to 1 % of its prominence
EQUAL_WITHIN = 1e-3  # relative: ours "equal" to SciPy's
CLASSES = ["resolved", "riders", "clusters", "low S/N", "drifting baselines",
           "sampling rates", "negative peaks"]


def emg(t, area, mu, sigma, tau):
    """The exponentially modified Gaussian, stable on both sides (erfcx where erfc underflows)."""
    x = t - mu
    z = (sigma / tau - x / sigma) / np.sqrt(2.0)
    with np.errstate(over="ignore", under="ignore", invalid="ignore"):
        direct = area / (2 * tau) * np.exp(sigma**2 / (2 * tau**2) - x / tau) * erfc(z)
        scaled = area / (2 * tau) * np.exp(-x**2 / (2 * sigma**2)) * erfcx(z)
    return np.where(z < 0, direct, scaled)


def emg_sum(t, *p):
    return sum(emg(t, *p[4 * k:4 * k + 4]) for k in range(len(p) // 4))


def curve_figures(area, mu, sigma, tau):
    """Apex and width at half height of one fitted EMG."""
    span = 10 * sigma + 40 * tau
    f = lambda t: emg(np.asarray(t, dtype=float), area, mu, sigma, tau)
    apex = minimize_scalar(lambda t: -f(t), bounds=(mu - sigma, mu + tau + sigma),
                           method="bounded", options={"xatol": 1e-9}).x
    half = f(apex) / 2
    front = brentq(lambda t: f(t) - half, apex - span, apex)
    back = brentq(lambda t: f(t) - half, apex, apex + span)
    return apex, back - front


def noise_deviation(y):
    d = np.diff(y)
    return np.median(np.abs(d - np.median(d))) * 1.4826 / np.sqrt(2.0)


def scipy_peaks(t, y, sign):
    """SciPy's peaks of sign*y: a list of (area, apex, width at half height), sign applied."""
    v = sign * y
    dt = (t[-1] - t[0]) / (len(t) - 1)
    peaks, _ = find_peaks(v, prominence=PROMINENCE_NOISE * noise_deviation(y),
                          width=MIN_WIDTH_POINTS)
    if len(peaks) == 0:
        return []
    half = peak_widths(v, peaks, rel_height=0.5)
    base = peak_widths(v, peaks, rel_height=1.0)
    foot = peak_widths(v, peaks, rel_height=AREA_REL_HEIGHT)
    left = np.floor(foot[2]).astype(int)
    right = np.minimum(np.ceil(foot[3]).astype(int), len(t) - 1)
    found = []
    for k, p in enumerate(peaks):
        a, b = left[k], right[k]
        line = v[a] + (v[b] - v[a]) * (t[a:b + 1] - t[a]) / (t[b] - t[a])
        found.append([np.trapz(v[a:b + 1] - line, t[a:b + 1]), t[p], half[0][k] * dt])
    # Peaks whose bases overlap: one fit of a sum of EMGs over the group, above the straight
    # line between the means of five points at either end of the group's span widened by two
    # widths at half height.
    k = 0
    while k < len(peaks):
        j = k
        while j + 1 < len(peaks) and base[2][j + 1] < base[3][j]:
            j += 1
        if j > k:
            widen = int(2 * max(half[0][k:j + 1]))
            a = max(0, left[k] - widen)
            b = min(len(t) - 1, right[j] + widen)
            ta, ya = t[a:a + 5].mean(), v[a:a + 5].mean()
            tb, yb = t[b - 4:b + 1].mean(), v[b - 4:b + 1].mean()
            tt = t[a:b + 1]
            r = v[a:b + 1] - (ya + (yb - ya) * (tt - ta) / (tb - ta))
            start, low, high = [], [], []
            for m in range(k, j + 1):
                sigma = max(found[m][2] / 2.35482, dt)
                height = v[peaks[m]] - np.interp(t[peaks[m]], [ta, tb], [ya, yb])
                start += [max(height, 1e-9) * sigma * 2.5066, found[m][1] - sigma / 2, sigma,
                          sigma / 2]
                low += [0, tt[0], dt / 10, dt / 100]
                high += [np.inf, tt[-1], tt[-1] - tt[0], tt[-1] - tt[0]]
            try:
                p, _ = curve_fit(emg_sum, tt, r, p0=start, bounds=(low, high), maxfev=20000)
                for m in range(k, j + 1):
                    area, mu, sigma, tau = p[4 * (m - k):4 * (m - k) + 4]
                    apex, width = curve_figures(area, mu, sigma, tau)
                    found[m] = [area, apex, width]
            except (RuntimeError, ValueError):
                pass  # the integrated figures stay
        k = j + 1
    return [[sign * area, apex, width] for area, apex, width in found]


def errors(found, truth, rate):
    """Per true peak, the (area, apex in samples, width) errors of the nearest found peak."""
    out = []
    used = set()
    for peak in truth:
        best = None
        for i, f in enumerate(found):
            if i in used or (f[0] > 0) != (peak["area"] > 0):
                continue
            d = abs(f[1] - peak["apex"])
            if d <= max(peak["width_half"], 2 / rate) and (best is None or d < best[0]):
                best = (d, i)
        if best is None:
            out.append((1.0, peak["width_half"] * rate, 1.0, True))
            continue
        used.add(best[1])
        f = found[best[1]]
        out.append((abs(f[0] / peak["area"] - 1), abs(f[1] - peak["apex"]) * rate,
                    abs(f[2] / peak["width_half"] - 1), False))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--truth", required=True, help="the duzu2_peaks_truth program")
    parser.add_argument("--seeds", type=int, default=20)
    parser.add_argument("--dir", help="where the traces are written (a temporary folder if unset)")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        folder = pathlib.Path(args.dir or scratch)
        subprocess.run([args.truth, str(folder), "--seeds", str(args.seeds)], check=True)
        cases = json.loads((folder / "truth.json").read_text())
        by_class = {}
        for case in cases:
            raw = np.fromfile(folder / case["trace"], dtype="<f8")
            t, y = raw[:case["points"]], raw[case["points"]:]
            ours = [[p["area"], p["apex"], p["width_half"]] for p in case["ours"]]
            theirs = scipy_peaks(t, y, 1.0)
            if case["negative"]:
                theirs += scipy_peaks(t, y, -1.0)
            entry = by_class.setdefault(case["class"], {"ours": [], "scipy": []})
            entry["ours"] += errors(ours, case["truth"], case["rate"])
            entry["scipy"] += errors(theirs, case["truth"], case["rate"])

    print(f"\n(l) peak figures against the truth, DuzU2 / SciPy {__import__('scipy').__version__}"
          f" on the same traces ({args.seeds} seed{'s' if args.seeds > 1 else ''} of each case):"
          " mean error per class, ours must be <= SciPy's")
    print(f"  {'class':<20}{'peaks':>6}  {'area %':>17}  {'apex, samples':>17}  "
          f"{'W0.5 %':>17}  {'missed':>7}  verdict")
    failed = []
    for name in [c for c in CLASSES if c in by_class] + sorted(set(by_class) - set(CLASSES)):
        ours = np.array(by_class[name]["ours"], dtype=float)
        theirs = np.array(by_class[name]["scipy"], dtype=float)
        mean_ours, mean_theirs = ours[:, :3].mean(axis=0), theirs[:, :3].mean(axis=0)
        scale = np.array([100.0, 1.0, 100.0])
        worse = [label for label, a, b in zip(["area", "apex", "width"], mean_ours, mean_theirs)
                 if a > b * (1 + EQUAL_WITHIN) + 1e-12]
        cells = "  ".join(f"{a * s:>7.3f} / {b * s:>7.3f}"
                          for a, b, s in zip(mean_ours, mean_theirs, scale))
        missed = f"{int(ours[:, 3].sum())}/{int(theirs[:, 3].sum())}"
        verdict = "ours <= SciPy" if not worse else "ours worse: " + ", ".join(worse)
        print(f"  {name:<20}{len(ours):>6}  {cells}  {missed:>7}  {verdict}")
        failed += [f"{name} {w}" for w in worse]
    if failed:
        print("  NOT met: " + "; ".join(failed))
        return 1
    print("  met on every class")
    return 0


if __name__ == "__main__":
    sys.exit(main())
