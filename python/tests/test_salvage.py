"""Rescuing a damaged acquisition: one table of damage across every host (``duzu2 export`` and
``duzu2 convert`` with ``--salvage``, :func:`duzu2.export` and :func:`duzu2.convert` with
``salvage=True``) and every format, and an acquisition that reads whole exported as without it."""

from __future__ import annotations

import filecmp
import json
import re
import shutil
import struct
import subprocess
from pathlib import Path
from typing import Any, Callable

import numpy as np
import pytest

import duzu2
from conftest import run_cli

FORMATS = ["csv", "json", "mzml", "andi"]
METHOD_BLOCK, TRACE_BLOCK, SPECTRUM_BLOCK = 1, 3, 2


def damage_block(path: Path, block_type: int, k: int) -> None:
    """Flips the last byte of the k-th block of block_type (k < 0 counts from the end), so that its
    checksum fails; the directory is read as docs/file-format.md lays it out."""
    data = bytearray(path.read_bytes())
    count, directory = struct.unpack_from("<IQ", data, 20)
    entries = [struct.unpack_from("<IIQQQ", data, directory + 32 * i) for i in range(count)]
    _, _, offset, size, _ = [e for e in entries if e[0] == block_type][k]
    data[offset + size - 1] ^= 0x40
    path.write_bytes(bytes(data))


def damage(acq: Path, case: str) -> None:
    if case == "last trace block":
        damage_block(acq / "demo.unt", TRACE_BLOCK, -1)
    elif case == "last spectrum":
        damage_block(acq / "demo.u2", SPECTRUM_BLOCK, -1)
    elif case == "method block":
        damage_block(acq / "demo.unt", METHOD_BLOCK, 0)
    elif case == "kws":
        (acq / "demo.kws").write_text("<SystemTimeInfo><Offset_LC2 Value=")


# What each rescue of the demo holds: the summary, what its manifest lists as lost, the trace
# ids written and those whose description it cannot tell.
CASES = {
    "last trace block": ("rescued 12 of 13 traces and 600 of 600 spectra", ["trace block"],
                         list(range(12)), []),
    "last spectrum": ("rescued 13 of 13 traces and 599 of 600 spectra", ["spectrum"],
                      list(range(13)), []),
    "method block": ("rescued 13 of 13 traces and 600 of 600 spectra", ["method record"],
                     list(range(13)), [0, 1, 2, 3, 4]),
    "kws": ("rescued 13 of 13 traces and 600 of 600 spectra", ["sample file"], list(range(13)),
            []),
}


def export_cli(acq: Path, out: Path) -> tuple[bool, str, Path]:
    result = run_cli("export", acq, "-o", out, "--format", ",".join(FORMATS), "--salvage",
                     check=False)
    line = result.stdout.decode()
    return result.returncode == 1, line.split(" to ", 1)[0], out


def convert_cli(acq: Path, out: Path) -> tuple[bool, str, Path]:
    result = run_cli("convert", acq, "-o", out, "--format", ",".join(FORMATS), "--salvage",
                     check=False)
    lines = result.stdout.decode().splitlines()
    salvaged = [line for line in lines if line.startswith("salvaged: ")]
    report = json.loads((out / "convert-report.json").read_text())
    assert report["acquisitions"][0]["status"] == "salvaged"
    assert report["summary"]["salvaged"] == 1
    summary = salvaged[0].split(": ", 2)[2].split("; ", 1)[0] if salvaged else ""
    return result.returncode == 1 and "salvaged 1," in lines[0], summary, \
        next(out.rglob("manifest.json")).parent


def export_py(acq: Path, out: Path) -> tuple[bool, str, Path]:
    result = duzu2.export(acq, out, FORMATS, salvage=True)
    assert len(result["lost"]) > 0 or result["partial"]
    return result["partial"], result["rescued"] or "", out


def convert_py(acq: Path, out: Path) -> tuple[bool, str, Path]:
    table = duzu2.convert([acq], out, FORMATS, salvage=True, max_workers=1)
    row = table.iloc[0]
    return row.status == "salvaged", row.error_message.split("; ", 1)[0], \
        next(out.rglob("manifest.json")).parent


HOSTS: dict[str, Callable[[Path, Path], tuple[bool, str, Path]]] = {
    "duzu2 export": export_cli, "duzu2 convert": convert_cli, "duzu2.export": export_py,
    "duzu2.convert": convert_py}


@pytest.fixture(scope="module")
def whole(demo_dir: Path, tmp_path_factory: pytest.TempPathFactory) -> Path:
    """The intact demo exported in every format, to compare the rescues with."""
    out = tmp_path_factory.mktemp("whole") / "out"
    run_cli("export", demo_dir, "-o", out, "--format", ",".join(FORMATS))
    return out


def manifest(directory: Path) -> dict[str, Any]:
    return json.loads((directory / "manifest.json").read_text())


@pytest.mark.parametrize("case", list(CASES))
def test_every_host_rescues_the_same(case: str, demo_copy, tmp_path: Path, whole: Path) -> None:
    summary, lost, written, undescribed = CASES[case]
    acq = demo_copy("demo")
    damage(acq, case)
    outs = {}
    for host, rescue in HOSTS.items():
        partial, said, out = rescue(acq, tmp_path / host.replace(" ", "-"))
        assert partial, host
        assert said == summary, host
        doc = manifest(out)
        assert doc["partial"] is True, host
        assert doc["salvage"]["summary"] == summary, host
        assert [item["what"] for item in doc["salvage"]["lost"]] == lost, host
        assert all(item["message"] for item in doc["salvage"]["lost"]), host
        assert [d["trace_id"] for d in doc["declarations"]] == written, host
        assert [d["trace_id"] for d in doc["declarations"]
                if "description" in d.get("unknown", [])] == undescribed, host
        outs[host] = out
    # Every host wrote the same files with the same bytes (the manifests name the paths as given).
    names = {host: sorted(p.name for p in out.iterdir()) for host, out in outs.items()}
    first = next(iter(outs.values()))
    for host, out in outs.items():
        assert names[host] == names["duzu2 export"], host
        for name in names[host]:
            if name != "manifest.json":
                assert filecmp.cmp(out / name, first / name, shallow=False), (host, name)
    # A trace file of a trace known in full holds what the whole export holds.
    out = outs["duzu2 export"]
    known = {d["trace_id"] for d in manifest(out)["declarations"] if "unknown" not in d}
    for entry in manifest(out)["files"]:
        if entry["content"] == "trace" and entry["trace_id"] in known \
                and entry["format"] in ("csv", "json"):
            assert filecmp.cmp(out / entry["path"], whole / entry["path"], shallow=False), entry


@pytest.mark.parametrize("case", list(CASES))
def test_the_formats_of_a_rescue_read_back_in_their_own_software(case: str, demo_copy,
                                                                 tmp_path: Path,
                                                                 whole: Path) -> None:
    pymzml = pytest.importorskip("pymzml")
    netCDF4 = pytest.importorskip("netCDF4")
    summary, _, written, undescribed = CASES[case]
    acq = demo_copy("demo")
    damage(acq, case)
    out = tmp_path / "out"
    export_cli(acq, out)
    n_spectra = int(summary.split(" and ")[1].split(" of ")[0])

    def counts(path: Path) -> tuple[int, int]:
        spectra = chromatograms = 0
        for item in pymzml.run.Reader(str(path), skip_chromatogram=False):
            if item.element.tag.endswith("}chromatogram"):  # told by the element it came from
                chromatograms += 1
            else:
                spectra += 1
        return spectra, chromatograms

    rescued_spectra, rescued_chromatograms = counts(out / "demo.mzML")
    _, whole_chromatograms = counts(whole / "demo.mzML")
    assert rescued_spectra == n_spectra
    assert rescued_chromatograms == whole_chromatograms - (13 - len(written)) > 0

    # The schema passes, and OpenMS finds nothing it does not find in the whole export.
    def findings(path: Path) -> set[str]:
        schema = "/usr/share/openms/SCHEMAS/mzML_idx_1_10.xsd"
        checked = subprocess.run(["xmllint", "--noout", "--schema", schema, str(path)],
                                 capture_output=True, text=True)
        assert checked.returncode == 0, checked.stderr
        info = subprocess.run(["FileInfo", "-in", str(path), "-v"], capture_output=True, text=True)
        assert "Success - the file is valid!" in info.stdout, info.stdout + info.stderr
        return {re.sub(r"^<(.*)> occurred \d+ times$", r"\1", line)
                for line in (info.stdout + info.stderr).splitlines()
                if "Error" in line or "Warning" in line}

    if shutil.which("FileInfo") and shutil.which("xmllint"):
        assert findings(out / "demo.mzML") <= findings(whole / "demo.mzML")

    cdfs = sorted(p.name for p in out.glob("*.cdf"))
    assert len(cdfs) == len(written)
    for name in cdfs:
        with netCDF4.Dataset(out / name) as rescued:
            values = np.asarray(rescued.variables["ordinate_values"][:])
            trace_id = int(name.split("-")[1])
            match = [p for p in whole.glob(f"trace-{trace_id:02d}-*.cdf")]
            with netCDF4.Dataset(match[0]) as intact:
                assert np.array_equal(values, np.asarray(intact.variables["ordinate_values"][:])), name


def test_a_rescue_with_times_shifted_by_an_unknown_offset_leaves_those_traces_out(
        demo_copy, tmp_path: Path) -> None:
    acq = demo_copy("demo")
    damage(acq, "kws")
    result = run_cli("export", acq, "-o", tmp_path / "out", "--salvage", "--apply-offsets",
                     check=False)
    assert result.returncode == 1
    doc = manifest(tmp_path / "out")
    lost = [item for item in doc["salvage"]["lost"] if item["what"] in ("trace", "spectra")]
    assert lost and all("time offset is unknown" in item["message"] for item in lost)
    assert all(isinstance(d["time_offset"], (int, float)) for d in doc["declarations"])


@pytest.mark.parametrize("formats", [["csv"], FORMATS])
def test_an_acquisition_that_reads_whole_is_exported_as_without_salvage(
        demo_dir: Path, tmp_path: Path, formats: list[str]) -> None:
    plain, cli, py = tmp_path / "plain", tmp_path / "cli", tmp_path / "py"
    said = run_cli("export", demo_dir, "-o", plain, "--format", ",".join(formats)).stdout
    assert run_cli("export", demo_dir, "-o", cli, "--format", ",".join(formats),
                   "--salvage").stdout.replace(b"/cli\n", b"/plain\n") == said
    result = duzu2.export(demo_dir, py, formats, salvage=True)
    assert (result["partial"], result["rescued"], result["lost"]) == (False, None, [])
    for out in (cli, py):
        assert sorted(p.name for p in out.iterdir()) == sorted(p.name for p in plain.iterdir())
        for path in plain.iterdir():
            assert filecmp.cmp(path, out / path.name, shallow=False), (out, path.name)
    table = duzu2.convert([demo_dir], tmp_path / "converted", formats, salvage=True,
                          max_workers=1)
    assert list(table.status) == ["converted"]


def test_a_salvaged_acquisition_is_converted_again_and_nothing_is_rescued_from_no_acquisition(
        demo_copy, tmp_path: Path) -> None:
    acq = demo_copy("demo")
    damage(acq, "last spectrum")
    for _ in range(2):  # a partial export is no complete one: --skip-existing tries it again
        result = run_cli("convert", acq, "-o", tmp_path / "out", "--salvage", "--skip-existing",
                         check=False)
        assert result.returncode == 1
        assert result.stdout.decode().startswith("converted 0, salvaged 1, skipped 0, failed 0")
    other = tmp_path / "other"
    other.mkdir()
    (other / "run.unt").write_text("not an acquisition")
    result = run_cli("export", other, "-o", tmp_path / "none", "--salvage", check=False)
    assert result.stderr.decode().startswith("duzu2: error: not supported: Unknown file type")
    assert not (tmp_path / "none" / "manifest.json").exists()


def test_a_rescue_never_replaces_a_complete_earlier_export(demo_copy, tmp_path: Path) -> None:
    acq = demo_copy("demo")
    run_cli("convert", acq, "-o", tmp_path / "cli")
    duzu2.convert([acq], tmp_path / "py", max_workers=1)
    earlier = {p: p.read_bytes() for out in ("cli", "py") for p in (tmp_path / out).rglob("*")
               if p.is_file() and p.name not in ("convert-report.json", ".duzu2-convert.lock")}
    damage(acq, "last trace block")
    result = run_cli("convert", acq, "-o", tmp_path / "cli", "--salvage", check=False)
    lines = result.stdout.decode().splitlines()
    assert result.returncode == 1 and lines[0].startswith("converted 0, salvaged 0, skipped 0, failed 1")
    assert "holds a complete export, which a partial rescue (rescued 12 of 13 traces" in lines[1]
    table = duzu2.convert([acq], tmp_path / "py", salvage=True, max_workers=1)
    assert list(table.status) == ["failed"]
    assert table.error_kind[0] == "file system error"
    assert "which a partial rescue (rescued 12 of 13 traces" in table.error_message[0]
    assert {p: p.read_bytes() for p in earlier} == earlier


def test_without_salvage_a_damaged_acquisition_still_fails(demo_copy, tmp_path: Path) -> None:
    acq = demo_copy("demo")
    damage(acq, "last trace block")
    with pytest.raises(duzu2.ComponentError):
        duzu2.export(acq, tmp_path / "out")
    assert run_cli("export", acq, "-o", tmp_path / "cli", check=False).returncode == 1
    table = duzu2.convert([acq], tmp_path / "converted", max_workers=1)
    assert list(table.status) == ["failed"]
