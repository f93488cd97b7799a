"""Every export option holds in every host: `duzu2 export`, `duzu2 convert`, duzu2.export and
duzu2.convert take the same options (the mzML arrays, the times) and write the same files with
them."""

from __future__ import annotations

import filecmp
import json
from pathlib import Path

import pytest

import duzu2
from conftest import cli_error_line, error_line, run_cli

HOSTS = ("export", "convert", "duzu2.export", "duzu2.convert")

# (--mzml-compression, --mzml-precision) and the accessions the arrays then carry: zlib or no
# compression, 32-bit or 64-bit floats.
MZML_OPTIONS = [
    (None, None, "MS:1000576", "MS:1000523"),
    ("zlib", None, "MS:1000574", "MS:1000523"),
    (None, 32, "MS:1000576", "MS:1000521"),
    ("zlib", 32, "MS:1000574", "MS:1000521"),
    ("none", 64, "MS:1000576", "MS:1000523"),
]


def export_with(host: str, acq: Path, out: Path, formats: list[str],
                compression: str | None, precision: int | None, minutes: bool = False,
                apply_offsets: bool = False) -> None:
    """Exports acq with the options through host; raises (or fails) as the host does."""
    if host in ("export", "convert"):
        args: list[str | Path] = [host, acq, "-o", out, "--format", ",".join(formats)]
        if compression is not None:
            args += ["--mzml-compression", compression]
        if precision is not None:
            args += ["--mzml-precision", str(precision)]
        args += ["--minutes"] if minutes else []
        args += ["--apply-offsets"] if apply_offsets else []
        run_cli(*args)
    elif host == "duzu2.export":
        duzu2.export(acq, out, formats, mzml_compression=compression, mzml_precision=precision,
                     minutes=minutes, apply_offsets=apply_offsets)
    else:
        table = duzu2.convert(acq, out, formats, max_workers=1, mzml_compression=compression,
                              mzml_precision=precision, minutes=minutes,
                              apply_offsets=apply_offsets)
        assert list(table["status"]) == ["converted"], table


def mzml_of(out: Path) -> bytes:
    (path,) = [p for p in out.rglob("*") if p.suffix.lower() == ".mzml"]
    return path.read_bytes()


@pytest.mark.parametrize("compression,precision,compressed,width", MZML_OPTIONS)
def test_the_mzml_options_write_the_same_file_in_every_host(
        demo_dir: Path, tmp_path: Path, compression, precision, compressed, width) -> None:
    files = {}
    for host in HOSTS:
        out = tmp_path / host
        export_with(host, demo_dir, out, ["mzml"], compression, precision)
        files[host] = mzml_of(out)
    first = files["export"]
    assert first.count(f'accession="{compressed}"'.encode()) > 0
    assert first.count(f'accession="{width}"'.encode()) > 0
    for other in ("MS:1000574", "MS:1000576", "MS:1000521", "MS:1000523"):
        if other not in (compressed, width):
            assert f'accession="{other}"'.encode() not in first, other
    for host in HOSTS[1:]:
        assert files[host] == first, host


def python_message(host: str, acq: Path, out: Path, formats: list[str],
                   compression: str | None, precision: int | None) -> str:
    with pytest.raises(duzu2.InvalidArgumentError) as e:
        export_with(host, acq, out, formats, compression, precision)
    return error_line(e.value)


@pytest.mark.parametrize("host", HOSTS)
@pytest.mark.parametrize("compression,precision,option", [
    ("zlib", None, "compression"),
    (None, 32, "precision"),
])
def test_an_mzml_option_without_mzml_is_refused_before_anything_is_written(
        demo_dir: Path, tmp_path: Path, host: str, compression, precision, option: str) -> None:
    out = tmp_path / "out"
    if host in ("export", "convert"):
        args: list[str | Path] = [host, demo_dir, "-o", out, "--format", "csv,andi"]
        args += ["--mzml-compression", compression] if compression else ["--mzml-precision", "32"]
        line = cli_error_line(*args)
        assert line.startswith(f"duzu2: error: usage error: --mzml-{option} applies to the mzml "
                               f"format only, which --format does not name"), line
    else:
        line = python_message(host, demo_dir, out, ["csv", "andi"], compression, precision)
        assert line == (f"duzu2: error: invalid argument: mzml_{option} applies to the mzml "
                        f"format only, which formats does not name")
    assert not out.exists()


@pytest.mark.parametrize("host", ("duzu2.export", "duzu2.convert"))
@pytest.mark.parametrize("compression,precision,message", [
    ("gzip", None, 'mzml_compression must be "none" or "zlib", not "gzip"'),
    (None, 16, "mzml_precision must be 64 or 32, not 16"),
])
def test_an_mzml_option_outside_its_values_is_refused_in_python(
        demo_dir: Path, tmp_path: Path, host: str, compression, precision, message: str) -> None:
    out = tmp_path / "out"
    line = python_message(host, demo_dir, out, ["mzml"], compression, precision)
    assert line == f"duzu2: error: invalid argument: {message}"
    assert not out.exists()


def export_dir_of(out: Path) -> Path:
    (manifest,) = out.rglob("manifest.json")
    return manifest.parent


@pytest.mark.parametrize("minutes,apply_offsets,unit", [
    (False, False, "s"),
    (True, False, "min"),
    (False, True, "s"),
    (True, True, "min"),
])
def test_the_time_options_write_the_same_files_in_every_host(
        demo_dir: Path, tmp_path: Path, minutes: bool, apply_offsets: bool, unit: str) -> None:
    dirs = {}
    for host in HOSTS:
        export_with(host, demo_dir, tmp_path / host, ["csv", "json", "mzml"], None, None,
                    minutes, apply_offsets)
        dirs[host] = export_dir_of(tmp_path / host)
    first = dirs["export"]
    manifest = json.loads((first / "manifest.json").read_text())
    by_format = {f["format"]: f for f in manifest["files"] if f.get("time_unit")}
    assert by_format["csv"]["time_unit"] == unit
    assert by_format["csv"]["time_offsets_applied"] == apply_offsets
    names = sorted(p.name for p in first.iterdir() if p.name != "manifest.json")
    for host in HOSTS[1:]:
        assert sorted(p.name for p in dirs[host].iterdir() if p.name != "manifest.json") == names
        for name in names:
            assert filecmp.cmp(first / name, dirs[host] / name, shallow=False), (host, name)
        other = json.loads((dirs[host] / "manifest.json").read_text())
        assert [(f["path"], f.get("time_unit"), f.get("time_offsets_applied"))
                for f in other["files"]] == [
                   (f["path"], f.get("time_unit"), f.get("time_offsets_applied"))
                   for f in manifest["files"]], host



@pytest.fixture(scope="module")
def blocks_dir(tmp_path_factory: pytest.TempPathFactory) -> Path:
    """A demo acquisition whose CSV files are each formatted in several blocks of rows."""
    acq = tmp_path_factory.mktemp("blocks") / "acq"
    run_cli("demo", acq, "--points", "20000", "--spectra", "700")
    return acq


def export_with_jobs(host: str, acq: Path, out: Path, formats: list[str], jobs: int) -> None:
    if host in ("export", "convert"):
        run_cli(host, acq, "-o", out, "--format", ",".join(formats), "-j", str(jobs))
    elif host == "duzu2.export":
        duzu2.export(acq, out, formats, jobs=jobs)
    else:
        table = duzu2.convert(acq, out, formats, max_workers=jobs)
        assert list(table["status"]) == ["converted"], table


@pytest.mark.parametrize("formats", [["csv"], ["csv", "json", "mzml", "andi"]])
def test_the_jobs_write_the_same_files_in_every_host(blocks_dir: Path, tmp_path: Path,
                                                     formats: list[str]) -> None:
    dirs = {}
    for host in HOSTS:
        for jobs in (1, 8):
            export_with_jobs(host, blocks_dir, tmp_path / f"{host}-{jobs}", formats, jobs)
            dirs[host, jobs] = export_dir_of(tmp_path / f"{host}-{jobs}")
    first = dirs["export", 1]
    names = sorted(p.name for p in first.iterdir())
    manifest = json.loads((first / "manifest.json").read_text())
    for key, directory in dirs.items():
        assert sorted(p.name for p in directory.iterdir()) == names, key
        for name in names:
            if name != "manifest.json":
                assert filecmp.cmp(first / name, directory / name, shallow=False), (key, name)
        other = json.loads((directory / "manifest.json").read_text())
        assert other["files"] == manifest["files"], key


@pytest.mark.parametrize("jobs", [0, -1, True])
def test_jobs_below_one_are_refused_in_python(demo_dir: Path, tmp_path: Path, jobs) -> None:
    with pytest.raises(duzu2.InvalidArgumentError, match="jobs must be at least 1"):
        duzu2.export(demo_dir, tmp_path / "out", jobs=jobs)
    assert not (tmp_path / "out").exists()
