"""acq.signal and acq.peaks: the same numbers as `duzu2 signal` and `duzu2 peaks`, one table of
options across both hosts, and the library's errors."""

from __future__ import annotations

import math
from pathlib import Path
from typing import Any

import pytest

import duzu2
from conftest import cli_json, same_floats

# (command options, Python parameters): each row must give the same table in both hosts.
OPTIONS: list[tuple[list[str], dict[str, Any]]] = [
    ([], {}),
    (["--dead-time", "30"], {"dead_time": 30.0}),
    (["--window", "100,300", "--window", "400,500"], {"windows": [(100.0, 300.0), (400.0, 500.0)]}),
    (["--threshold", "5", "--min-height", "20"], {"threshold": 5.0, "min_height": 20.0}),
    (["--peak-width", "8", "--noise-window", "500,590"],
     {"peak_width": 8.0, "noise_window": (500.0, 590.0)}),
    (["--negative", "--no-deconvolution", "--skim-ratio", "0.2", "--min-area", "50"],
     {"negative": True, "deconvolve": False, "skim_ratio": 0.2, "min_area": 50.0}),
]


def same_table(frame: Any, peaks: list[dict[str, Any]]) -> None:
    assert len(frame) == len(peaks)
    for column in frame.columns:
        got = list(frame[column])
        want = [peak[column] for peak in peaks]
        if column == "baseline":
            assert got == want
            continue
        for g, w in zip(got, want):
            if w is None:
                assert g is None or (isinstance(g, float) and math.isnan(g)), column
            else:
                assert g == w, column


@pytest.mark.parametrize("cli_options,parameters", OPTIONS)
def test_peaks_are_the_commands_table(demo_dir: Path, cli_options: list[str],
                                      parameters: dict[str, Any]) -> None:
    doc = cli_json("peaks", demo_dir, "1", "--wavelength", "254", "--json", *cli_options)
    with duzu2.open(demo_dir) as acq:
        traces = {"1": acq.trace(1), "signal": acq.signal(254.0)}
        for trace in doc["traces"]:
            frame = acq.peaks(traces[trace["trace_id"]], **parameters)
            same_table(frame, trace["peaks"])
            assert frame.attrs["peak_to_peak_noise"] == trace["peak_to_peak_noise"]
            assert frame.attrs["noise_window_s"] == (trace["noise_window_from_s"],
                                                     trace["noise_window_to_s"])


def test_the_demos_five_compounds_at_their_times(demo_dir: Path) -> None:
    with duzu2.open(demo_dir) as acq:
        for trace_id in (0, 1, 2):
            frame = acq.peaks(trace_id)
            assert list(frame.peak) == [1, 2, 3, 4, 5]
            # uracil, caffeine, acetophenone, the azo dye, naphthalene; 2 points per second
            for got, minutes in zip(frame.retention_s, (1.05, 2.40, 4.30, 5.60, 7.20)):
                assert abs(got - 60.0 * minutes) <= 0.5


def test_signal_is_the_commands(demo_dir: Path) -> None:
    doc = cli_json("signal", demo_dir, "--wavelength", "253.3", "--bandwidth", "3",
                   "--reference", "400", "--reference-bandwidth", "50", "--json")
    with duzu2.open(demo_dir) as acq:
        trace = acq.signal(253.3, bandwidth=3, reference=400, reference_bandwidth=50)
        assert trace.declaration is None
        assert same_floats(trace.times, doc["times_s"])
        assert same_floats(trace.values, doc["values"])
        assert not trace.values.flags.writeable


def test_bad_input_raises_the_librarys_error(demo_dir: Path) -> None:
    with duzu2.open(demo_dir) as acq:
        with pytest.raises(duzu2.InvalidArgumentError, match="190 to 600 nm"):
            acq.signal(599.0)
        with pytest.raises(duzu2.InvalidArgumentError, match="the peak width must be"):
            acq.peaks(1, peak_width=0.0)
        bad = duzu2.Trace(None, acq.trace(1).times[::-1].copy(), acq.trace(1).values.copy())
        with pytest.raises(duzu2.InvalidArgumentError, match="do not increase at point 1"):
            acq.peaks(bad)
