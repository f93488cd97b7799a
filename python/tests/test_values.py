"""What the package hands out equals what the library gives the duzu2 command."""

from __future__ import annotations

import os
import shutil
from pathlib import Path

import numpy as np
import pytest

import duzu2
from conftest import cli_json, run_cli, same_floats


@pytest.fixture
def acq(demo_dir: Path):
    with duzu2.open(demo_dir) as a:
        yield a


def test_declarations_equal_the_commands(acq: duzu2.Acquisition, demo_dir: Path) -> None:
    expected = cli_json("traces", demo_dir, "--json")["declarations"]
    assert len(acq.traces) == len(expected) == 13
    for decl, want in zip(acq.traces, expected):
        assert (decl.id, decl.description, decl.instrument, decl.instrument_id) == (
            want["trace_id"], want["description"], want["instrument"], want["instrument_id"])
        assert (decl.kind, decl.kind_code, decl.unit, decl.unit_code) == (
            want["type"], want["type_code"], want["unit"], want["unit_code"])
        assert decl.time_offset == want["time_offset"]
        assert want["time_offset_unit"] == "min" and decl.time_offset_min == decl.time_offset
        assert decl.unit_symbol == want["unit_symbol"], decl.description
        assert (decl.column, decl.pump, decl.solvent) == (
            want.get("column"), want.get("pump"), want.get("solvent"))
    symbols = {d.description: d.unit_symbol for d in acq.traces}
    assert (symbols["UV (254nm)"], symbols["MS (TIC)"], symbols["LC Pump 1 Pressure"],
            symbols["Flow"], symbols["Solvent A"], symbols["Analog Only"]) == (
        "mAU", "counts", "bar", "µL/min", "%", "")


TIME_OPTIONS = [(False, False), (True, False), (False, True), (True, True)]


@pytest.mark.parametrize("minutes,apply_offsets", TIME_OPTIONS)
def test_times_as_the_command_shows_them(acq: duzu2.Acquisition, demo_dir: Path, minutes: bool,
                                         apply_offsets: bool) -> None:
    """times_as and to_pandas follow the command's --minutes and --apply-offsets, bit for bit,
    for traces and spectra."""
    flags = [f for f, on in (("--minutes", minutes), ("--apply-offsets", apply_offsets)) if on]
    unit = "min" if minutes else "s"
    ids = [str(d.id) for d in acq.traces]
    expected = cli_json("trace", demo_dir, *ids, "--json", *flags)
    assert expected["time_unit"] == unit
    frame = acq.to_pandas(minutes=minutes, apply_offsets=apply_offsets)
    frames = acq.to_pandas(per_trace=True, minutes=minutes, apply_offsets=apply_offsets)
    assert f"time_{unit}" in frame.columns and f"time_{'s' if minutes else 'min'}" not in frame.columns
    for decl, want in zip(acq.traces, expected["traces"]):
        trace = acq.trace(decl)
        times = trace.times_as(minutes=minutes, apply_offsets=apply_offsets)
        assert same_floats(times, want[f"times_{unit}"]), decl.description
        assert not times.flags.writeable
        assert same_floats(frame[frame.trace_id == decl.id][f"time_{unit}"], times)
        assert same_floats(frames[decl.id][f"time_{unit}"], times)
        assert trace.times_as() is trace.times  # seconds as read: the library's array itself
    ms = acq.trace(3)  # the MS trace's offset is -0.1 min: applying it moves its times earlier
    assert ms.times_as(apply_offsets=True)[0] == ms.times[0] + 60 * ms.declaration.time_offset < -5.9
    spectra = acq.spectra
    want = cli_json("spectra", demo_dir, "--json", *flags)
    assert same_floats(spectra.times_as(minutes=minutes, apply_offsets=apply_offsets),
                       [row[f"time_{unit}"] for row in want["spectra"]])
    spectra_frame = spectra.to_pandas(minutes=minutes, apply_offsets=apply_offsets)
    assert spectra_frame.index.name == f"time_{unit}"
    assert same_floats(spectra_frame.index, [row[f"time_{unit}"] for row in want["spectra"]])
    assert spectra.time_offset_min == spectra.time_offset == want["source"]["time_offset"]


def test_the_method_equals_the_commands(acq: duzu2.Acquisition, demo_dir: Path) -> None:
    want = cli_json("info", demo_dir, "--json")["method"]
    method = acq.method
    assert (method.flow_rate, method.flow_rate_unit) == (want["flow_rate"], want["flow_rate_unit"])
    assert len(method.detectors) == len(want["detectors"]) == 5
    for detector, expected in zip(method.detectors, want["detectors"]):
        assert (detector.entry, detector.kind, detector.kind_code, detector.name,
                detector.instrument, detector.wavelength_nm) == (
            expected["entry"], expected["kind"], expected["kind_code"], expected["name"],
            expected["instrument"], expected.get("wavelength_nm"))
    # Each chromatogram names the entry it comes from, and that entry names it back.
    described = {d.description: d.detector for d in acq.traces}
    assert [(described[name].name, described[name].wavelength_nm) for name in
            ("UV (254nm)", "UV (280nm)", "DAD (DAD1)", "MS (TIC)", "Analog Only")] == [
        ("VWD1", 254), ("VWD2", 280), ("DAD1", 230), ("TIC", None), ("AIN1", None)]
    for decl in acq.traces:
        if decl.detector is None:
            assert decl.kind in ("pressure", "flow", "solvent_composition"), decl.description
            assert all(decl.id not in d.trace_ids for d in method.detectors)
        else:
            assert decl.detector in method.detectors and decl.detector.trace_ids == (decl.id,)


def test_every_trace_equals_the_commands(acq: duzu2.Acquisition, demo_dir: Path) -> None:
    ids = [str(d.id) for d in acq.traces]
    expected = cli_json("trace", demo_dir, *ids, "--format", "json")["traces"]
    for decl, want in zip(acq.traces, expected):
        trace = acq.trace(decl.id)
        assert trace.declaration == decl
        assert same_floats(trace.times, want["times_s"]), decl.description
        assert same_floats(trace.values, want["values"]), decl.description
        times, values = trace  # unpacks as a pair
        assert times is trace.times and values is trace.values


def test_trace_accepts_a_declaration(acq: duzu2.Acquisition) -> None:
    decl = acq.traces[5]
    assert same_floats(acq.trace(decl).values, acq.trace(5).values)


def test_arrays_are_read_only_float64(acq: duzu2.Acquisition) -> None:
    trace = acq.trace(0)
    spectra = acq.spectra
    assert spectra is not None
    for arr in (trace.times, trace.values, spectra.wavelengths, spectra.times,
                spectra.intensities, spectra[3].intensities):
        assert arr.dtype == np.float64
        assert not arr.flags.writeable
        with pytest.raises(ValueError, match="read-only"):
            arr[0] = 1.0
        with pytest.raises(ValueError):
            arr.setflags(write=True)  # the base is no array numpy may write through


def test_each_request_reads_anew(acq: duzu2.Acquisition) -> None:
    first, second = acq.trace(1), acq.trace(1)
    assert first.values.base is not second.values.base
    assert not np.shares_memory(first.values, second.values)
    assert same_floats(first.values, second.values)


def test_spectra_equal_the_commands(acq: duzu2.Acquisition, demo_dir: Path) -> None:
    want = cli_json("spectra", demo_dir, "--format", "json")
    spectra = acq.spectra
    assert spectra is not None
    assert (spectra.instrument, spectra.instrument_id, spectra.description) == (
        want["source"]["instrument"], want["source"]["instrument_id"], want["source"]["description"])
    assert spectra.time_offset == want["source"]["time_offset"]
    assert spectra.wavelength_unit == want["source"]["x_axis_unit"]
    assert same_floats(spectra.wavelengths, want["wavelengths_nm"])
    rows = want["spectra"]
    assert len(spectra) == len(rows) == 600
    assert spectra.intensities.shape == (600, 206)
    assert spectra.intensities.flags.c_contiguous
    assert same_floats(spectra.times, [r["time_s"] for r in rows])
    assert same_floats(spectra.intensities, [r["intensities"] for r in rows])
    for i in (0, 1, 337, 599, -1):
        one = spectra[i]
        row = rows[i]
        assert one.index == row["index"]
        assert one.time == row["time_s"]
        assert same_floats(one.intensities, row["intensities"])


@pytest.mark.parametrize("window", [(60.0, 120.0), (None, 30.0), (590.0, None), (1e9, None),
                                    (5.008347245409015, 5.008347245409015)])
def test_window_equals_the_commands(acq: duzu2.Acquisition, demo_dir: Path, window) -> None:
    lo, hi = window
    args = []
    if lo is not None:
        args += ["--from", repr(lo)]
    if hi is not None:
        args += ["--to", repr(hi)]
    want = cli_json("spectra", demo_dir, "--format", "json", *args)["spectra"]
    spectra = acq.spectra
    assert spectra is not None
    got = spectra.window(lo, hi)
    assert list(got.indices) == [r["index"] for r in want]
    assert same_floats(got.times, [r["time_s"] for r in want])
    assert got.intensities.shape == (len(want), 206)
    if want:
        assert same_floats(got.intensities, [r["intensities"] for r in want])
        assert same_floats(got.intensities, spectra.intensities[got.indices])


def test_iterating_spectra_gives_the_matrix_rows(acq: duzu2.Acquisition) -> None:
    spectra = acq.spectra
    assert spectra is not None
    rows = list(spectra)
    assert [s.index for s in rows] == list(range(600))
    assert same_floats(np.stack([s.intensities for s in rows]), spectra.intensities)


def test_sample_info_is_the_files_bytes(acq: duzu2.Acquisition, demo_dir: Path) -> None:
    raw = (demo_dir / "sampleinfo.xml").read_bytes()
    assert acq.sample_info == raw == run_cli("sampleinfo", demo_dir).stdout
    fields = acq.sample_fields
    assert fields["SampleName"] == "DuzU2 demo mix"
    assert fields["Vial"] == "P1-A-01"
    assert fields["InjectionVolume"] == "2"
    assert fields["InjectionVolume@unit"] == "µL"


def test_sample_fields_are_the_fields_the_mzml_export_writes(demo_copy, tmp_path: Path) -> None:
    """One flattening of the sample information for Python and every export: the root's
    attributes are kept by the root's name and a repeated field is numbered in both."""
    import xml.etree.ElementTree as ET

    path = demo_copy()
    (path / "sampleinfo.xml").write_bytes(
        '<?xml version="1.0" encoding="utf-8"?>\n<SampleInfo version="2">'
        '<SampleName>mix</SampleName><Vial>P1</Vial><Vial>P2</Vial>'
        '<InjectionVolume unit="µL">2</InjectionVolume></SampleInfo>'.encode())
    with duzu2.open(path) as acq:
        fields = acq.sample_fields
    assert fields == {"SampleInfo@version": "2", "SampleName": "mix", "Vial": "P1",
                      "Vial[2]": "P2", "InjectionVolume@unit": "µL", "InjectionVolume": "2"}
    duzu2.export(path, tmp_path / "out", formats="mzml")
    ns = {"m": "http://psi.hupo.org/ms/mzml"}
    sample = ET.parse(tmp_path / "out" / "demo.mzML").getroot().find(".//m:sample", ns)
    assert sample is not None
    written = {p.get("name"): p.get("value") for p in sample.findall("m:userParam", ns)}
    assert {k: v for k, v in written.items() if not k.startswith("sampleinfo.xml")} == fields


def test_repeated_sample_fields_are_numbered_in_linear_time() -> None:
    """Each repeat is named at once: 150,000 repeats take well under a second, where naming by
    trying [2], [3], ... in turn takes quadratic time (some 14 minutes for this case, more than
    the test is given)."""
    repeats = 150_000
    data = ("<SampleInfo>" + "<Peak at='1'>x</Peak>" * repeats + "<Other>y</Other>"
            "<Peak>last</Peak></SampleInfo>").encode()
    fields = duzu2.parse_sample_fields(data, "sampleinfo.xml")
    assert len(fields) == 2 * repeats + 2
    assert list(fields)[:5] == ["Peak@at", "Peak", "Peak@at[2]", "Peak[2]", "Peak@at[3]"]
    assert fields[f"Peak[{repeats}]"] == "x" and fields[f"Peak[{repeats + 1}]"] == "last"
    assert fields["Other"] == "y" and f"Peak@at[{repeats + 1}]" not in fields


@pytest.mark.parametrize("form", ["directory", "unt", "pathlib", "bytes", "upper-case unt"])
def test_open_accepts_each_form_of_path(demo_copy, form: str) -> None:
    path = demo_copy()
    if form == "upper-case unt":
        (path / "demo.unt").rename(path / "DEMO.UNT")
        for name in ("demo.u2", "demo.kws"):
            (path / name).rename(path / name.upper())
        arg: object = str(path)
    else:
        arg = {"directory": str(path), "unt": str(path / "demo.unt"), "pathlib": path,
               "bytes": os.fsencode(path)}[form]
    with duzu2.open(arg) as acq:  # type: ignore[arg-type]
        assert acq.path.lower().endswith(".unt")
        assert len(acq.traces) == 13
        assert acq.spectra is not None


def test_without_spectra_or_sample_info(demo_copy) -> None:
    path = demo_copy()
    (path / "demo.u2").unlink()
    (path / "sampleinfo.xml").unlink()
    with duzu2.open(path) as acq:
        assert acq.spectra is None
        assert acq.sample_info == b""
        assert acq.sample_fields == {}
        assert len(acq.trace(0).values) == 1200


def test_context_manager_closes(demo_dir: Path) -> None:
    with duzu2.open(demo_dir) as acq:
        assert not acq.closed
    assert acq.closed
    assert "closed" in repr(acq)


def test_module_exports_its_version() -> None:
    assert duzu2.__version__ == run_cli("--version").stdout.decode().split()[-1]


def test_larger_acquisition(tmp_path: Path) -> None:
    """A trace above the library's large-array size and a matrix of many spectra."""
    path = tmp_path / "big"
    run_cli("demo", path, "--points", "150000", "--spectra", "3000", "--spectrum-points", "64")
    with duzu2.open(path) as acq:
        trace = acq.trace(0)
        assert len(trace.values) == 150000
        want = cli_json("trace", path, "0", "--format", "json")["traces"][0]
        assert same_floats(trace.values, want["values"])
        assert same_floats(trace.times, want["times_s"])
        spectra = acq.spectra
        assert spectra is not None
        assert spectra.intensities.shape == (3000, 64)
        assert same_floats(spectra.intensities[2999], spectra[2999].intensities)
    shutil.rmtree(path)


def test_a_matrix_larger_than_the_caches(tmp_path: Path) -> None:
    """Above 8 MiB the matrix is written with streaming stores; rows of an odd number of
    wavelengths start on every other 16-byte boundary."""
    path = tmp_path / "wide"
    run_cli("demo", path, "--points", "1000", "--spectra", "17000", "--spectrum-points", "63")
    with duzu2.open(path) as acq:
        spectra = acq.spectra
        assert spectra is not None
        matrix = spectra.intensities
        assert matrix.shape == (17000, 63) and matrix.nbytes > 8 << 20
        rows = np.stack([s.intensities for s in spectra])
        assert same_floats(matrix, rows)
        window = spectra.window(100.0, 400.0)
        assert same_floats(window.intensities, rows[window.indices])
    shutil.rmtree(path)
