"""pandas frames: only imported when asked for, holding the same numbers as the arrays."""

from __future__ import annotations

import subprocess
import sys
from pathlib import Path

import numpy as np

import duzu2
from conftest import same_floats


def test_pandas_is_imported_only_when_asked_for(demo_dir: Path) -> None:
    code = ("import sys, duzu2\n"
            f"acq = duzu2.open({str(demo_dir)!r}); acq.trace(0); acq.spectra.intensities\n"
            "assert 'pandas' not in sys.modules\n"
            "acq.to_pandas()\n"
            "assert 'pandas' in sys.modules\n")
    subprocess.run([sys.executable, "-c", code], check=True)


def test_the_long_frame_holds_every_trace(demo_dir: Path) -> None:
    with duzu2.open(demo_dir) as acq:
        frame = acq.to_pandas()
        assert list(frame.columns) == ["trace_id", "description", "quantity", "unit", "time_s",
                                       "value"]
        assert len(frame) == sum(len(acq.trace(d).values) for d in acq.traces)
        assert set(frame[frame.description == "Flow"].unit) == {"µL/min"}
        for decl in acq.traces:
            rows = frame[frame.trace_id == decl.id]
            trace = acq.trace(decl)
            assert set(rows.description) == {decl.description}
            assert set(rows.quantity) == {decl.unit}  # "detector_signal"
            assert set(rows.unit) == {decl.unit_symbol}  # "mAU", as the command writes it
            assert same_floats(rows.time_s, trace.times)
            assert same_floats(rows.value, trace.values)


def test_one_frame_per_trace(demo_dir: Path) -> None:
    with duzu2.open(demo_dir) as acq:
        frames = acq.to_pandas(per_trace=True)
        assert sorted(frames) == [d.id for d in acq.traces]
        for decl in acq.traces:
            assert list(frames[decl.id].columns) == ["time_s", "value"]
            assert same_floats(frames[decl.id].value, acq.trace(decl).values)


def test_the_spectra_frame(demo_dir: Path) -> None:
    with duzu2.open(demo_dir) as acq:
        spectra = acq.spectra
        frame = spectra.to_pandas()
        assert frame.shape == (600, 206)
        assert frame.index.name == "time_s" and frame.columns.name == "wavelength_nm"
        assert same_floats(frame.index, spectra.times)
        assert same_floats(frame.columns, spectra.wavelengths)
        assert same_floats(frame.to_numpy(), spectra.intensities)
        frame.iloc[0, 0] = -1.0  # a copy: changing it leaves the library's arrays alone
        assert spectra.intensities[0, 0] != -1.0
        window = spectra.window(60, 120).to_pandas()
        assert same_floats(window.to_numpy(), spectra.intensities[60:120])
        assert np.all((window.index >= 60) & (window.index <= 120))


def test_a_trace_without_times_gets_nan_times() -> None:
    from duzu2._acquisition import _equal_length

    times, values = _equal_length(np.array([]), np.array([1.0, 2.0]))
    assert np.isnan(times).all() and list(values) == [1.0, 2.0]
