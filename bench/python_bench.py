#!/usr/bin/python3
"""The duzu2 Python package beside the C++ library and beside h5py, on the same data.

    /usr/bin/python3 bench/python_bench.py [--build build] [--scratch DIR] [--runs N]
                                           [--points N]

Writes a large demo acquisition with the duzu2 command (a trace of 2,000,000 points or
--points, 30,000 spectra of 300 points), then measures, in N rounds each taking the package
and the library in turn, the best and the median of the rounds' ratios:

  (a) acq.trace(i) against the library's own trace request on the same trace, timed in C++
      inside the extension (target: the package at >= 0.9x the library's speed);
  (b) the spectra matrix (spectra.intensities, one pass in C++) against the library's own
      per-spectrum loop, Item + Time + Intensity (target: >= 0.8x);
  (c) both against h5py reading the same arrays from an HDF5 file this script writes.

The package's figures include making the numpy arrays; the matrix also includes writing every
spectrum into it, which the library's loop never does (its spectra stay in the cache), so the
script also times a C++ loop that copies each spectrum into a matrix made beforehand. Not
run in CI, whose figures would depend on the machine; a test runs it with --quick to show it
works.
"""

from __future__ import annotations

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from typing import Callable

ROOT = Path(__file__).resolve().parents[1]

TRACE_POINTS = 2_000_000
SPECTRA = 30_000
SPECTRUM_POINTS = 300
TARGET_TRACE = 0.9
TARGET_SPECTRA = 0.8


def best_of(runs: int, work: Callable[[], object]) -> float:
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        work()
        best = min(best, time.perf_counter() - start)
    return best


def verdict(ratio: float, target: float) -> str:
    return "meets" if ratio >= target else "MISSES"


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, default=ROOT / "build",
                        help="the build directory (holds tools/duzu2 and python/duzu2)")
    parser.add_argument("--scratch", type=Path, help="where to write the files (default: a "
                        "temporary directory, removed at the end)")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--points", type=int, default=TRACE_POINTS,
                        help="points of the largest trace (default: %(default)s)")
    parser.add_argument("--quick", action="store_true",
                        help="small data and one run: only shows the script works")
    args = parser.parse_args(argv)

    sys.path.insert(0, str(args.build / "python"))
    import h5py
    import numpy as np

    import duzu2

    points, spectra_n, spectrum_points, runs = args.points, SPECTRA, SPECTRUM_POINTS, args.runs
    if args.quick:
        points, spectra_n, spectrum_points, runs = 20_000, 500, 50, 1

    scratch = args.scratch or Path(tempfile.mkdtemp(prefix="duzu2-python-bench-"))
    acq_dir = scratch / "acquisition"
    try:
        if acq_dir.exists():
            shutil.rmtree(acq_dir)
        subprocess.run([str(args.build / "tools" / "duzu2"), "demo", str(acq_dir),
                        "--points", str(points), "--spectra", str(spectra_n),
                        "--spectrum-points", str(spectrum_points)],
                       check=True, stdout=subprocess.DEVNULL)
        with duzu2.open(acq_dir) as acq:
            trace_id = max(acq.traces, key=lambda d: len(acq.trace(d).values)).id
            spectra = acq.spectra
            assert spectra is not None
            collection = spectra._collection_id
            handle = acq._handle

            # (a) one trace, and (b) the spectra matrix against the library's per-spectrum
            # loop; the package and the library take turns, so that both see the same machine.
            n_points = len(acq.trace(trace_id).values)
            py_traces, cpp_traces, py_matrices, cpp_loops, cpp_intos = [], [], [], [], []
            for _ in range(runs):
                py_traces.append(best_of(1, lambda: acq.trace(trace_id)))
                cpp_traces.append(handle.time_trace_request(trace_id, 1))
            for _ in range(runs):
                py_matrices.append(best_of(1, lambda: handle.spectra_matrix(collection)))
                cpp_loops.append(handle.time_spectrum_loop(collection, 1))
                cpp_intos.append(handle.time_spectrum_loop(collection, 1, True))
            py_trace, cpp_trace = min(py_traces), min(cpp_traces)
            py_matrix, cpp_loop, cpp_into = min(py_matrices), min(cpp_loops), min(cpp_intos)

            # (c) h5py on the same arrays, from a file this script writes
            trace = acq.trace(trace_id)
            _, times, matrix = handle.spectra_matrix(collection)
            h5 = scratch / "same.h5"
            with h5py.File(h5, "w") as f:
                f["trace/times"] = trace.times
                f["trace/values"] = trace.values
                f["spectra/times"] = times
                f["spectra/intensities"] = matrix
            del trace, times, matrix

            def h5_trace() -> None:
                with h5py.File(h5, "r") as f:
                    f["trace/times"][...]
                    f["trace/values"][...]

            def h5_matrix() -> None:
                with h5py.File(h5, "r") as f:
                    f["spectra/times"][...]
                    f["spectra/intensities"][...]

            h5_trace_s = best_of(runs, h5_trace)
            h5_matrix_s = best_of(runs, h5_matrix)

        trace_ratio = cpp_trace / py_trace
        matrix_ratio = cpp_loop / py_matrix
        # The median of the rounds' own ratios: each round takes the package and the library
        # one right after the other, so a busy spell of the machine weighs on both alike.
        trace_median = statistics.median(c / p for c, p in zip(cpp_traces, py_traces))
        matrix_median = statistics.median(c / p for c, p in zip(cpp_loops, py_matrices))
        print(f"duzu2 {duzu2.__version__}, Python {sys.version.split()[0]}, numpy "
              f"{np.__version__}, h5py {h5py.__version__}; {runs} rounds, best (ratios: best "
              f"and the median of the rounds)")
        print(f"\n(a) trace {trace_id}, {n_points} points")
        print(f"    C++ request        {cpp_trace * 1e3:9.3f} ms")
        print(f"    acq.trace(i)       {py_trace * 1e3:9.3f} ms   {trace_ratio:.2f}x the "
              f"library's speed (target >= {TARGET_TRACE}x: {verdict(trace_ratio, TARGET_TRACE)}); "
              f"median {trace_median:.2f}x")
        print(f"    h5py, same arrays  {h5_trace_s * 1e3:9.3f} ms   {h5_trace_s / py_trace:.2f}x "
              f"the package's time")
        print(f"\n(b) spectra matrix, {spectra_n} spectra x {spectrum_points} wavelengths")
        print(f"    C++ per-spectrum   {cpp_loop * 1e3:9.3f} ms")
        print(f"    spectra matrix     {py_matrix * 1e3:9.3f} ms   {matrix_ratio:.2f}x the "
              f"library's speed (target >= {TARGET_SPECTRA}x: "
              f"{verdict(matrix_ratio, TARGET_SPECTRA)}); median {matrix_median:.2f}x")
        print(f"    C++ into a matrix  {cpp_into * 1e3:9.3f} ms   the package at "
              f"{cpp_into / py_matrix:.2f}x the speed of a C++ host filling a matrix")
        print(f"    h5py, same arrays  {h5_matrix_s * 1e3:9.3f} ms   "
              f"{h5_matrix_s / py_matrix:.2f}x the package's time")
    finally:
        if args.scratch is None:
            shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
