"""The peak tables of an export (--peaks) hold in every format and every host: `duzu2 export`,
`duzu2 convert`, duzu2.export and duzu2.convert write the same files, and each format holds,
read by its own reader, the table `duzu2 peaks --format json` gives for the same trace."""

from __future__ import annotations

import csv
import filecmp
import json
from pathlib import Path
from typing import Any

import numpy as np
import pytest

import duzu2
from conftest import cli_error_line, cli_json, error_line, run_cli

HOSTS = ("export", "convert", "duzu2.export", "duzu2.convert")
FORMATS = ["csv", "json", "mzml", "andi"]
CHROMATOGRAMS = [0, 1, 2, 3, 4]  # UV, UV, DAD, MS, analog input: a peak table each
PUMPS = [5, 8, 9]  # a pressure, the flow, a solvent: none

# (command options, the same for Python in seconds, --minutes, --apply-offsets, what the
# manifest's parameters then say).
CASES = [
    ([], {}, False, False, {"threshold": 3, "deconvolution": True, "windows_s": []}),
    (["--threshold", "5", "--min-area", "100", "--no-deconvolution"],
     {"threshold": 5, "min_area": 100, "deconvolve": False}, False, False,
     {"threshold": 5, "min_area": 100, "deconvolution": False}),
    (["--peak-width", "0.125", "--window", "1,6", "--dead-time", "0.5"],
     {"peak_width": 7.5, "windows": [(60, 360)], "dead_time": 30}, True, True,
     {"peak_width_min": 0.125, "windows_min": [[1, 6]], "dead_time_min": 0.5}),
]
CASE_IDS = ["defaults", "threshold-area-no-fit", "minutes-offsets-width-window"]


def time_args(minutes: bool, apply_offsets: bool) -> list[str]:
    return (["--minutes"] if minutes else []) + (["--apply-offsets"] if apply_offsets else [])


def export_with(host: str, acq: Path, out: Path, cli: list[str], parameters: dict[str, Any],
                minutes: bool, apply_offsets: bool) -> None:
    if host in ("export", "convert"):
        run_cli(host, acq, "-o", out, "--format", ",".join(FORMATS), "--peaks", *cli,
                *time_args(minutes, apply_offsets))
    elif host == "duzu2.export":
        duzu2.export(acq, out, FORMATS, minutes=minutes, apply_offsets=apply_offsets,
                     peaks=parameters or True)
    else:
        table = duzu2.convert(acq, out, FORMATS, max_workers=1, minutes=minutes,
                              apply_offsets=apply_offsets, peaks=parameters or True)
        assert list(table["status"]) == ["converted"], table


def export_dir_of(out: Path) -> Path:
    (manifest,) = out.rglob("manifest.json")
    return manifest.parent


def same_files_in_every_host(dirs: dict[str, Path]) -> Path:
    """Every host's export directory holds the files of the command's, byte for byte (the
    manifests aside: their paths differ); returns the command's."""
    first = dirs["export"]
    names = sorted(p.name for p in first.iterdir() if p.name != "manifest.json")
    for host in HOSTS[1:]:
        assert sorted(p.name for p in dirs[host].iterdir() if p.name != "manifest.json") == names
        for name in names:
            assert filecmp.cmp(first / name, dirs[host] / name, shallow=False), (host, name)
    return first


def number(text: str) -> float | None:
    return None if text == "" else float(text)


def check_csv(path: Path, expected: dict[str, Any]) -> None:
    with path.open(newline="") as f:
        rows = list(csv.DictReader(f))
    assert len(rows) == len(expected["peaks"]) > 0, path
    for row, peak in zip(rows, expected["peaks"]):
        assert row["trace_id"] == expected["trace_id"]
        assert row["baseline"] == peak["baseline"] and row["unit"] == expected["unit"]
        for name, value in peak.items():
            if name in ("baseline", "fit_cluster_peaks", "fit_converged"):
                continue
            assert number(row[name]) == value, (path, name)


def check_andi(path: Path, expected: dict[str, Any], unit: str) -> None:
    import netCDF4

    peaks = expected["peaks"]
    with netCDF4.Dataset(path) as ds:
        assert ds.dataset_completeness == "C1+C2"
        assert ds.peak_processing_method_name == "duzu2 peaks"
        assert len(ds.dimensions["peak_number"]) == len(peaks) > 0
        for variable, column in [("peak_retention_time", f"retention_{unit}"),
                                 ("peak_start_time", f"start_{unit}"),
                                 ("peak_end_time", f"end_{unit}"),
                                 ("baseline_start_time", f"start_{unit}"),
                                 ("baseline_stop_time", f"end_{unit}"),
                                 ("peak_width", f"width_half_{unit}"),
                                 ("peak_area", "area"), ("peak_area_percent", "area_percent"),
                                 ("peak_height", "height"), ("peak_asymmetry", "asymmetry")]:
            values = ds[variable][:]
            assert list(values) == [np.float32(p[column]) for p in peaks], (path, variable)
        assert ds["peak_retention_time"].units == unit
        assert ds["peak_area"].units == (expected["unit"] + "*s" if expected["unit"] else "s")
        heights = np.abs([p["height"] for p in peaks])
        assert np.allclose(ds["peak_height_percent"][:], 100 * heights / heights.sum(), rtol=1e-6)
        def texts(name: str) -> list[str]:
            return list(netCDF4.chartostring(np.ma.filled(ds[name][:], b"")))

        assert [s + e for s, e in zip(texts("peak_start_detection_code"),
                                      texts("peak_stop_detection_code"))] == [
            "TT" if p["baseline"] == "T" else p["baseline"] for p in peaks]
        assert texts("peak_name") == [""] * len(peaks)
        # The peak line sits on the trace itself: the baseline's ends lie near the trace there.
        values = ds["ordinate_values"][:]
        times = ds["actual_delay_time"][...] + np.arange(len(values)) * ds["actual_sampling_interval"][...]
        for p, start, stop in zip(peaks, ds["baseline_start_value"][:], ds["baseline_stop_value"][:]):
            span = abs(p["height"])
            assert abs(start - np.interp(p[f"start_{unit}"], times, values)) < 0.2 * span
            assert abs(stop - np.interp(p[f"end_{unit}"], times, values)) < 0.2 * span


def chromatogram_params(mzml: Path) -> dict[int, dict[str, tuple[str, str | None]]]:
    """Each chromatogram's user parameters by trace id: name -> (value, unit accession)."""
    import pymzml

    result = {}
    run = pymzml.run.Reader(str(mzml), skip_chromatogram=False)
    for item in run:
        if not item.element.tag.endswith("}chromatogram"):
            continue
        params = {p.get("name"): (p.get("value"), p.get("unitAccession"))
                  for p in item.element if p.tag.endswith("}userParam")}
        result[int(params["trace id"][0])] = params
    return result


def check_mzml(params: dict[str, tuple[str, str | None]], expected: dict[str, Any],
               unit: str) -> None:
    time_unit = "UO:0000031" if unit == "min" else "UO:0000010"
    peaks = expected["peaks"]
    assert params["peaks"] == (str(len(peaks)), None)
    assert params["peak height unit"][0] == expected["unit"]
    for p in peaks:
        n = p["peak"]
        for name, column, accession in [("retention time", f"retention_{unit}", time_unit),
                                        ("start time", f"start_{unit}", time_unit),
                                        ("end time", f"end_{unit}", time_unit),
                                        ("width at half height", f"width_half_{unit}", time_unit),
                                        ("area", "area", None),
                                        ("area percent", "area_percent", "UO:0000187"),
                                        ("height", "height", None)]:
            value, got_unit = params[f"peak {n} {name}"]
            assert (float(value), got_unit) == (p[column], accession), (n, name)
        assert params[f"peak {n} baseline"][0] == p["baseline"]


@pytest.mark.parametrize("cli,parameters,minutes,apply_offsets,manifest_says", CASES,
                         ids=CASE_IDS)
def test_every_format_and_host_holds_the_peaks_commands_table(
        demo_dir: Path, tmp_path: Path, cli: list[str], parameters: dict[str, Any],
        minutes: bool, apply_offsets: bool, manifest_says: dict[str, Any]) -> None:
    dirs = {}
    for host in HOSTS:
        export_with(host, demo_dir, tmp_path / host, cli, parameters, minutes, apply_offsets)
        dirs[host] = export_dir_of(tmp_path / host)
    first = same_files_in_every_host(dirs)

    times = time_args(minutes, apply_offsets)
    unit = "min" if minutes else "s"
    ids = [str(i) for i in CHROMATOGRAMS]
    expected = {t["trace_id"]: t for t in
                cli_json("peaks", demo_dir, *ids, "--format", "json", *cli, *times)["traces"]}
    if not cli:  # the demo's five peaks per UV trace
        assert [len(expected[i]["peaks"]) for i in ids] == [5, 5, 5, 5, 0]
    manifest = json.loads((first / "manifest.json").read_text())
    for host in HOSTS[1:]:  # every host's manifest names the same options per file
        other = json.loads((dirs[host] / "manifest.json").read_text())
        assert [(f["path"], f.get("peaks")) for f in other["files"]] == [
            (f["path"], f.get("peaks")) for f in manifest["files"]], host
    files = {(f["format"], f["content"], f.get("trace_id")): f for f in manifest["files"]}
    mzml = chromatogram_params(first / "demo.mzML")
    for trace_id in CHROMATOGRAMS:
        table = expected[str(trace_id)]
        if not table["peaks"]:
            # An empty table: a header alone, and C2 without the peak variables.
            path = first / files[("csv", "peaks", trace_id)]["path"]
            assert len(path.read_text().splitlines()) == 1
            import netCDF4
            with netCDF4.Dataset(first / files[("andi", "trace", trace_id)]["path"]) as ds:
                assert ds.dataset_completeness == "C1+C2"
                assert "peak_number" not in ds.dimensions
            assert mzml[trace_id]["peaks"] == ("0", None)
            continue
        csv_file = files[("csv", "peaks", trace_id)]
        json_file = files[("json", "peaks", trace_id)]
        assert csv_file["path"].endswith(".peaks.csv") and json_file["path"].endswith(".peaks.json")
        check_csv(first / csv_file["path"], table)
        # The JSON file is the command's document for that one trace, byte for byte.
        single = run_cli("peaks", demo_dir, str(trace_id), "--format", "json", *cli, *times)
        assert (first / json_file["path"]).read_bytes() == single.stdout
        check_andi(first / files[("andi", "trace", trace_id)]["path"], table, unit)
        check_mzml(mzml[trace_id], table, unit)
        for key in [("csv", "peaks", trace_id), ("json", "peaks", trace_id),
                    ("andi", "trace", trace_id)]:
            said = files[key]["peaks"]
            assert {k: said[k] for k in manifest_says} == manifest_says, key
            assert files[key]["time_unit"] == unit
    assert files[("mzml", "acquisition", None)]["peaks"] == files[("andi", "trace", 0)]["peaks"]
    for trace_id in PUMPS:
        assert ("csv", "peaks", trace_id) not in files
        assert "peaks" not in files[("andi", "trace", trace_id)]
        assert "peaks" not in mzml[trace_id]
        import netCDF4
        with netCDF4.Dataset(first / files[("andi", "trace", trace_id)]["path"]) as ds:
            assert ds.dataset_completeness == "C1"
            assert "peak_number" not in ds.dimensions
    for key, entry in files.items():
        if key[1] == "trace" and key[0] in ("csv", "json"):
            assert "peaks" not in entry, key


def test_without_peaks_nothing_changes(demo_dir: Path, tmp_path: Path) -> None:
    run_cli("export", demo_dir, "-o", tmp_path / "out", "--format", "csv,andi")
    manifest = json.loads((tmp_path / "out" / "manifest.json").read_text())
    assert all("peaks" not in f and f["content"] != "peaks" for f in manifest["files"])
    import netCDF4
    with netCDF4.Dataset(tmp_path / "out" / "trace-01-uv-280nm.cdf") as ds:
        assert ds.dataset_completeness == "C1"


@pytest.mark.parametrize("host", ("export", "convert"))
@pytest.mark.parametrize("args,message", [
    (["--threshold", "5"], "--threshold needs --peaks as well"),
    (["--peaks", "--skim-ratio", "2"], "the skim ratio must be from 0 to 1"),
    (["--peaks", "--window", "5"], "--window takes FROM,TO; got '5'"),
])
def test_the_command_refuses_peak_options_before_anything_is_written(
        demo_dir: Path, tmp_path: Path, host: str, args: list[str], message: str) -> None:
    out = tmp_path / "out"
    line = cli_error_line(host, demo_dir, "-o", out, *args)
    assert line.startswith("duzu2: error: usage error: "), line
    assert message in line, line
    assert not out.exists()


@pytest.mark.parametrize("host", ("duzu2.export", "duzu2.convert"))
@pytest.mark.parametrize("peaks,message", [
    ({"bogus": 1}, 'unknown peak parameter "bogus" (known: those of Acquisition.peaks)'),
    ({"skim_ratio": 2}, "the skim ratio must be from 0 to 1"),
    ({"threshold": "high"}, "the peak parameter threshold has a value of the wrong type"),
    ("yes", "peaks must be True, False, None or a dict of peak parameters"),
])
def test_python_refuses_peak_parameters_before_anything_is_written(
        demo_dir: Path, tmp_path: Path, host: str, peaks: Any, message: str) -> None:
    out = tmp_path / "out"
    with pytest.raises(duzu2.InvalidArgumentError) as e:
        if host == "duzu2.export":
            duzu2.export(demo_dir, out, ["csv"], peaks=peaks)
        else:
            duzu2.convert(demo_dir, out, ["csv"], max_workers=1, peaks=peaks)
    assert error_line(e.value) == f"duzu2: error: invalid argument: {message}"
    assert not out.exists()


# The DAD band signal as a trace of the export (--wavelength): (command options, Python's
# signal argument, --minutes, --apply-offsets, --peaks).
SIGNAL_CASES = [
    (["--wavelength", "254"], 254, False, False, True),
    (["--wavelength", "280", "--bandwidth", "8", "--reference", "360",
      "--reference-bandwidth", "100"],
     {"wavelength": 280, "bandwidth": 8, "reference": 360, "reference_bandwidth": 100},
     True, True, False),
]
SIGNAL_IDS = ["254-with-peaks", "280-reference-minutes-offsets"]


@pytest.mark.parametrize("cli,signal,minutes,apply_offsets,peaks", SIGNAL_CASES, ids=SIGNAL_IDS)
def test_the_band_signal_is_a_trace_of_every_format_and_host(
        demo_dir: Path, tmp_path: Path, cli: list[str], signal: Any, minutes: bool,
        apply_offsets: bool, peaks: bool) -> None:
    import netCDF4

    times = time_args(minutes, apply_offsets)
    dirs = {}
    for host in HOSTS:
        out = tmp_path / host
        if host in ("export", "convert"):
            run_cli(host, demo_dir, "-o", out, "--format", ",".join(FORMATS), *cli, *times,
                    *(["--peaks"] if peaks else []))
        elif host == "duzu2.export":
            duzu2.export(demo_dir, out, FORMATS, minutes=minutes, apply_offsets=apply_offsets,
                         signal=signal, peaks=peaks or None)
        else:
            table = duzu2.convert(demo_dir, out, FORMATS, max_workers=1, minutes=minutes,
                                  apply_offsets=apply_offsets, signal=signal, peaks=peaks or None)
            assert list(table["status"]) == ["converted"], table
        dirs[host] = export_dir_of(out)
    first = same_files_in_every_host(dirs)

    manifest = json.loads((first / "manifest.json").read_text())
    said = manifest["signal"]
    band = [a for a in cli if not a.startswith("--")]
    assert said["trace_id"] == 13 and said["unit"] == "mAU"
    assert said["wavelength_nm"] == float(band[0])
    assert said["description"].startswith(f"DAD signal {band[0]} nm")
    assert said["reference_nm"] == (float(band[2]) if len(band) > 2 else None)
    assert 13 not in [d["trace_id"] for d in manifest["declarations"]]
    stem = Path(said["file"]).stem
    assert said["file"] == stem + ".csv" and stem.startswith("trace-13-dad-signal-")

    # CSV: the very file `duzu2 signal` writes; JSON, mzML and ANDI: its values.
    expected = run_cli("signal", demo_dir, *cli, *times, "--format", "csv").stdout
    assert (first / said["file"]).read_bytes() == expected
    document = cli_json("signal", demo_dir, *cli, *times, "--format", "json")
    unit = "min" if minutes else "s"
    values = np.array(document["values"], dtype=np.float64)
    assert said["points"] == len(values) == 600
    trace_json = json.loads((first / (stem + ".json")).read_text())["traces"][0]
    assert trace_json["trace_id"] == 13 and trace_json["type"] == "dad_chromatogram"
    assert trace_json[f"times_{unit}"] == document[f"times_{unit}"]
    assert trace_json["values"] == document["values"]
    with netCDF4.Dataset(first / (stem + ".cdf")) as ds:
        assert list(ds["ordinate_values"][:]) == list(values.astype(np.float32))
        assert ds.detection_method_name == "diode array absorbance"
        assert ds.dataset_completeness == ("C1+C2" if peaks else "C1")
    import pymzml
    run = pymzml.run.Reader(str(first / "demo.mzML"), skip_chromatogram=False)
    chromatograms = [item for item in run if item.element.tag.endswith("}chromatogram")]
    assert len(chromatograms) == 14
    signal_chromatogram = [c for c in chromatograms if c.element.get("id") == "trace=13"][0]
    assert np.allclose(np.asarray(signal_chromatogram.i) * 1000, values, rtol=1e-12, atol=1e-12)
    assert list(signal_chromatogram.time) == document[f"times_{unit}"]

    if peaks:
        table = cli_json("peaks", demo_dir, *cli, *times, "--format", "json")["traces"][0]
        assert len(table["peaks"]) == 5
        exported = json.loads((first / (stem + ".peaks.json")).read_text())["traces"][0]
        assert exported["description"] == said["description"]
        assert exported["peaks"] == table["peaks"]
    else:
        assert not (first / (stem + ".peaks.json")).exists()


@pytest.mark.parametrize("host", ("export", "duzu2.export"))
def test_a_band_outside_the_axis_fails_the_export(demo_dir: Path, tmp_path: Path,
                                                  host: str) -> None:
    message = ("the band from 698 to 702 nm reaches outside the wavelength axis, "
               "190 to 600 nm")
    out = tmp_path / "out"
    if host == "export":
        line = cli_error_line("export", demo_dir, "-o", out, "--wavelength", "700")
        assert line == f"duzu2: error: invalid argument: {message}"
    else:
        with pytest.raises(duzu2.InvalidArgumentError) as e:
            duzu2.export(demo_dir, out, ["csv"], signal=700)
        assert error_line(e.value) == f"duzu2: error: invalid argument: {message}"
    assert not (out / "manifest.json").exists()
    assert not out.exists() or not any(out.iterdir())


@pytest.mark.parametrize("host", HOSTS)
def test_the_band_signal_is_refused_with_a_rescue(demo_dir: Path, tmp_path: Path,
                                                  host: str) -> None:
    out = tmp_path / "out"
    tail = ": a rescue's spectra may not all read, and the DAD signal is made of all of them"
    if host in ("export", "convert"):
        line = cli_error_line(host, demo_dir, "-o", out, "--wavelength", "254", "--salvage")
        assert line == (f"duzu2: error: usage error: --wavelength cannot be given with --salvage"
                        f"{tail} (see 'duzu2 {host} --help')")
    else:
        with pytest.raises(duzu2.InvalidArgumentError) as e:
            if host == "duzu2.export":
                duzu2.export(demo_dir, out, ["csv"], signal=254, salvage=True)
            else:
                duzu2.convert(demo_dir, out, ["csv"], max_workers=1, signal=254, salvage=True)
        assert error_line(e.value) == ("duzu2: error: invalid argument: signal cannot be given "
                                       f"with salvage=True{tail}")
    assert not out.exists()
