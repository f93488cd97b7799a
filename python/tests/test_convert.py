"""duzu2.convert converts a tree as `duzu2 convert` does, on a Dask cluster and on local processes.

The tree holds demo acquisitions the command writes, two of them damaged, a directory with two
acquisitions, a linked directory (not followed) and the output of an earlier run inside it (not
searched). Every run is compared with the command's on the same tree: the same rows, the same
failures with the library's kind and message, the same export files byte for byte.
"""

from __future__ import annotations

import errno
import filecmp
import json
import logging
import os
import shutil
import signal
import threading
import time
from pathlib import Path
from typing import Any, Iterator

import pytest

import duzu2
from conftest import flip_byte, run_cli, truncate

FORMATS = ["csv", "json"]
# The Debian tornado that dask.distributed runs on warns of its own deprecated calls.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")


@pytest.fixture(scope="module")
def archive(tmp_path_factory: pytest.TempPathFactory) -> Path:
    """A tree of acquisitions, with damaged ones among them."""
    root = tmp_path_factory.mktemp("archive")
    demo = root / "made" / "demo"
    run_cli("demo", demo)
    tree = root / "tree"
    for name in ("2024/run1", "2024/q1/run2", "run3", "bad/truncated", "bad/flipped"):
        shutil.copytree(demo, tree / name)
    truncate(tree / "bad/truncated/demo.unt", 3000)
    unt = tree / "bad/flipped/demo.unt"
    flip_byte(unt, unt.stat().st_size // 2)
    pair = tree / "2025/pair"  # two acquisitions in one directory: a subdirectory each
    shutil.copytree(demo, pair)
    for suffix in ("unt", "u2"):  # one .kws file per directory
        shutil.copyfile(pair / f"demo.{suffix}", pair / f"second.{suffix}")
    (tree / "2025/empty").mkdir()
    os.symlink(tree / "2024", tree / "linked")  # a linked directory is not followed
    return tree


def command_convert(archive: Path, out: Path, *options: str) -> dict[str, Any]:
    """Runs `duzu2 convert` on the tree; its report."""
    result = run_cli("convert", archive, "-r", "-o", out, "--format", ",".join(FORMATS), "-j", "2",
                     *options, check=False)
    assert result.returncode in (0, 1), result.stderr
    return json.loads((out / "convert-report.json").read_text())


@pytest.fixture(scope="module")
def reference(archive: Path, tmp_path_factory: pytest.TempPathFactory) -> tuple[Path, dict[str, Any]]:
    out = tmp_path_factory.mktemp("command") / "out"
    return out, command_convert(archive, out)


@pytest.fixture(scope="module")
def client() -> Iterator[Any]:
    """A Dask cluster of two worker processes on this machine, reached over loopback only."""
    import dask
    import distributed

    with dask.config.set({"distributed.worker.daemon": False,
                          "distributed.admin.tick.limit": "60s"}):
        cluster = distributed.LocalCluster(
            n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
            scheduler_port=0, protocol="tcp://", silence_logs=logging.CRITICAL,
            # The scheduler's and the workers' HTTP servers (which always start) on loopback
            # too, on free ports, without a dashboard.
            dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0",
            scheduler_kwargs={"dashboard": False})
        with cluster, distributed.Client(cluster) as c:
            yield c


def rows_of(report: dict[str, Any]) -> list[tuple[Any, ...]]:
    """What a report says about each acquisition, without the time it took."""
    return [(a["source"], a["unt"], a["export"], a["status"],
             a["error"] and (a["error"]["kind"], a["error"]["message"]))
            for a in report["acquisitions"]]


def table_rows(table: Any) -> list[tuple[Any, ...]]:
    return [(r.source, r.unt, r.export, r.status,
             None if r.error_kind is None else (r.error_kind, r.error_message))
            for r in table.itertuples()]


def assert_same_exports(ours: Path, theirs: Path, report: dict[str, Any]) -> None:
    """The same manifests and the same bytes in every file the manifests list."""
    for acq in report["acquisitions"]:
        a, b = ours / acq["export"], theirs / acq["export"]
        if acq["status"] != "converted":
            assert not a.exists(), acq
            continue
        manifest = json.loads((a / "manifest.json").read_text())
        assert manifest == json.loads((b / "manifest.json").read_text())
        listed = sorted(f["path"] for f in manifest["files"]) + ["manifest.json"]
        assert sorted(p.name for p in a.iterdir()) == sorted(listed)
        for name in listed:
            assert filecmp.cmp(a / name, b / name, shallow=False), (acq["export"], name)
    leftovers = [p for p in ours.rglob(".*") if ".converting-" in p.name]
    assert leftovers == []


def assert_matches_command(table: Any, out: Path, reference: tuple[Path, dict[str, Any]]) -> None:
    ref_out, ref_report = reference
    report = json.loads((out / "convert-report.json").read_text())
    mode = (out / "convert-report.json").stat().st_mode
    assert mode == (ref_out / "convert-report.json").stat().st_mode
    assert table_rows(table) == rows_of(ref_report)
    assert rows_of(report) == rows_of(ref_report)
    # The same schema: the same keys at every level, the same summary.
    assert list(report) == list(ref_report)
    assert [list(a) for a in report["acquisitions"]] == [list(a) for a in ref_report["acquisitions"]]
    for key in ("schema_version", "kind", "generator", "formats", "summary"):
        assert report[key] == ref_report[key], key
    assert list(table.columns) == ["source", "unt", "export", "status", "error_kind",
                                   "error_message", "seconds", "files"]
    assert_same_exports(out, ref_out, ref_report)


def test_the_reference_run_has_what_the_tree_was_made_for(reference) -> None:
    _, report = reference
    statuses = {a["export"]: a["status"] for a in report["acquisitions"]}
    assert statuses == {
        "tree/2024/q1/run2": "converted", "tree/2024/run1": "converted",
        "tree/2025/pair/demo": "converted", "tree/2025/pair/second": "converted",
        "tree/bad/flipped": "failed", "tree/bad/truncated": "failed", "tree/run3": "converted"}


def test_on_a_dask_cluster_as_the_command_converts(archive: Path, tmp_path: Path, client,
                                                    reference) -> None:
    from distributed import get_task_stream

    out = tmp_path / "out"
    with get_task_stream(client=client) as stream:
        table = duzu2.convert([str(archive)], out, FORMATS, client=client)
    assert_matches_command(table, out, reference)
    tasks = [t for t in stream.data if "_convert_one" in t["key"]]
    assert len(tasks) == len(table)  # one task per acquisition, on both workers
    assert len({t["worker"] for t in tasks}) == 2
    failed = table[table.status == "failed"]
    assert len(failed) == 2
    assert set(failed.error_kind) <= {"component error", "invalid argument", "file system error"}
    assert all(failed.error_message.str.len() > 0)
    converted = table[table.status == "converted"]
    assert all(len(files) > 0 for files in converted.files)
    assert all(table.seconds > 0)

    # A nightly run: nothing new, so nothing is converted; the damaged ones fail again.
    mtimes = {p: p.stat().st_mtime_ns for p in out.rglob("manifest.json")}
    again = duzu2.convert(str(archive), out, ",".join(FORMATS), client=client, skip_existing=True)
    assert list(again.status) == ["skipped" if s == "converted" else s for s in table.status]
    assert table_rows(again[again.status == "failed"]) == table_rows(failed)
    assert {p: p.stat().st_mtime_ns for p in out.rglob("manifest.json")} == mtimes
    report = json.loads((out / "convert-report.json").read_text())
    assert report["summary"] == {"converted": 0, "skipped": 5, "failed": 2, "not_started": 0}


def test_on_local_processes_as_the_command_converts(archive: Path, tmp_path: Path,
                                                    reference) -> None:
    out = tmp_path / "out"
    table = duzu2.convert([archive], out, tuple(FORMATS), max_workers=2)
    assert_matches_command(table, out, reference)
    again = duzu2.convert([archive], out, FORMATS, skip_existing=True, max_workers=2)
    assert (again.status == "converted").sum() == 0
    # The command agrees that nothing is left to convert.
    report = command_convert(archive, out, "--skip-existing")
    assert report["summary"] == {"converted": 0, "skipped": 5, "failed": 2, "not_started": 0}


def test_the_output_inside_the_tree_is_not_searched(archive: Path, tmp_path: Path) -> None:
    tree = tmp_path / "tree"
    shutil.copytree(archive / "2024", tree, symlinks=True)
    first = duzu2.convert(tree, tree / "exports", max_workers=1)
    again = duzu2.convert(tree, tree / "exports", max_workers=1)  # finds the same two, no more
    assert list(first.unt) == list(again.unt) == [str(tree / "q1/run2/demo.unt"),
                                                  str(tree / "run1/demo.unt")]
    assert list(again.status) == ["converted", "converted"]  # earlier exports are replaced


def test_a_place_taken_by_something_else_fails_as_in_the_command(archive: Path,
                                                                  tmp_path: Path) -> None:
    source = archive / "run3/demo.unt"
    ours, theirs = tmp_path / "ours", tmp_path / "theirs"
    for out in (ours, theirs):
        (out / "run3").mkdir(parents=True)
        (out / "run3" / "notes.txt").write_text("mine")
    run_cli("convert", source, "-o", theirs, check=False)
    ref = json.loads((theirs / "convert-report.json").read_text())["acquisitions"][0]
    row = duzu2.convert(source, ours, max_workers=1).iloc[0]
    expected = ref["error"]["message"].replace(str(theirs), str(ours))
    assert (row.status, row.error_message) == ("failed", expected)
    assert row.error_kind == "file system error"
    assert (ours / "run3" / "notes.txt").read_text() == "mine"
    assert sorted(p.name for p in (ours / "run3").iterdir()) == ["notes.txt"]


@pytest.mark.parametrize("case", ["two sources of the same name",
                                  "an acquisition inside another's directory"])
def test_an_export_that_would_replace_or_hold_another_is_refused_as_in_the_command(
        tmp_path: Path, case: str) -> None:
    demo = tmp_path / "made" / "demo"
    run_cli("demo", demo)
    if case == "two sources of the same name":
        sources = [tmp_path / "x1/run", tmp_path / "x2/run"]
        for source in sources:
            shutil.copytree(demo, source)
    else:
        sources = [tmp_path / "nest"]
        shutil.copytree(demo, sources[0])
        shutil.copytree(demo, sources[0] / "inner")
    ours, theirs = tmp_path / "ours", tmp_path / "theirs"
    run_cli("convert", *sources, "-r", "-o", theirs, check=False)
    ref = json.loads((theirs / "convert-report.json").read_text())
    table = duzu2.convert(sources, ours, max_workers=1)
    expected = [row[:4] + (row[4] and (row[4][0], row[4][1].replace(str(theirs.resolve()),
                                                                      str(ours.resolve()))),)
                for row in rows_of(ref)]
    assert table_rows(table) == expected
    assert list(table.status) == ["converted", "failed"]
    assert table.error_kind[1] == "usage error"
    # Nothing of the refused one reached the other's export.
    manifest = json.loads((ours / table.export[0] / "manifest.json").read_text())
    assert manifest["acquisition"]["unt"] == table.unt[0]
    assert all(p.is_file() for p in (ours / table.export[0]).iterdir())


def test_one_batch_at_a_time_in_an_output_and_no_staging_of_a_dead_run_kept(
        archive: Path, tmp_path: Path) -> None:
    import subprocess
    import sys

    out = tmp_path / "out"
    out.mkdir()
    dead = out / ".run3.converting-999999999-0"  # left by a run that was killed
    dead.mkdir()
    (dead / "stray.csv").write_text("not ours")
    # Another process holds the output directory's lock, as a running `duzu2 convert` does.
    holder = subprocess.Popen(
        [sys.executable, "-c",
         "import fcntl, os, sys, time\n"
         f"fd = os.open({str(out / '.duzu2-convert.lock')!r}, os.O_RDWR | os.O_CREAT)\n"
         "fcntl.flock(fd, fcntl.LOCK_EX)\nprint('held', flush=True)\ntime.sleep(120)\n"],
        stdout=subprocess.PIPE, text=True)
    try:
        assert holder.stdout is not None and holder.stdout.readline() == "held\n"
        with pytest.raises(duzu2.FileSystemError, match="is in use by another duzu2 convert") as info:
            duzu2.convert(archive / "run3", out, max_workers=1)
        assert info.value.errno == errno.EBUSY
        assert not (out / "run3").exists() and not (out / "convert-report.json").exists()
        assert dead.exists()  # nothing was touched
    finally:
        holder.kill()
        holder.wait()
    table = duzu2.convert(archive / "run3", out, max_workers=1)
    assert list(table.status) == ["converted"]
    assert not dead.exists()
    assert sorted(p.name for p in (out / "run3").iterdir()) == sorted(
        [f["path"] for f in json.loads((out / "run3/manifest.json").read_text())["files"]]
        + ["manifest.json"])


def test_a_directory_that_cannot_be_made_fails_with_the_commands_words(archive: Path,
                                                                         tmp_path: Path) -> None:
    # out/2024 is a file: the exports below it cannot get their directories.
    ours, theirs = tmp_path / "ours", tmp_path / "theirs"
    for out in (ours, theirs):
        out.mkdir()
        (out / "2024").write_text("mine")
    run_cli("convert", archive / "2024", "-r", "-o", theirs, check=False)
    expected = sorted((a["unt"], a["error"]["kind"], a["error"]["message"].replace(str(theirs), str(ours)))
                      for a in json.loads((theirs / "convert-report.json").read_text())["acquisitions"])
    table = duzu2.convert(archive / "2024", ours, max_workers=1)
    rows = sorted((r.unt, r.error_kind, r.error_message) for r in table.itertuples())
    assert rows == expected
    assert [kind for _, kind, _ in rows] == ["file system error"] * 2
    # The path first, as every message of the command; not the library's own wording.
    assert all(message.startswith(f"{ours / '2024'}") and "filesystem error" not in message
               and message.endswith(": Not a directory") for _, _, message in rows), rows
    assert (ours / "2024").read_text() == "mine"


@pytest.mark.parametrize("case, message", [
    ("missing source", "does not exist"),
    ("not a .unt file", "is not a .unt file"),
    ("no acquisition", "holds no .unt file"),
    ("output in an acquisition", "refusing to write into the acquisition directory"),
    ("output is the acquisition", "it is the output directory"),
    ("source inside the output", "lies inside the output directory"),
    ("unknown format", 'unknown export format "xls"'),
])
def test_a_batch_that_cannot_run_is_refused_before_anything_is_written(
        archive: Path, tmp_path: Path, case: str, message: str) -> None:
    out, formats, source = tmp_path / "out", ["csv"], archive
    if case == "missing source":
        source = tmp_path / "nowhere"
    elif case == "not a .unt file":
        source = archive / "run3/demo.kws"
    elif case == "no acquisition":
        source = archive / "2025/empty"
    elif case == "output in an acquisition":
        source, out = archive / "run3", archive / "run3/exports"
    elif case == "output is the acquisition":
        source = out = tmp_path / "acq"
        shutil.copytree(archive / "run3", out)
    elif case == "source inside the output":
        out = tmp_path / "outside"
        source = out / "run3"
        shutil.copytree(archive / "run3", source)
    else:
        formats = ["csv", "xls"]
    with pytest.raises(duzu2.InvalidArgumentError, match=message):
        duzu2.convert(source, out, formats, max_workers=1)
    if case in ("output is the acquisition", "source inside the output"):  # made by the test
        assert not (out / "convert-report.json").exists()
    else:
        assert not out.exists()


def test_workers_elsewhere_get_absolute_paths(archive: Path, tmp_path: Path, client,
                                              monkeypatch: pytest.MonkeyPatch) -> None:
    client.run(os.chdir, "/")  # the workers' working directory is not the caller's
    monkeypatch.chdir(archive)
    table = duzu2.convert(["run3", "2024/run1/demo.unt"], tmp_path / "out", client=client)
    assert list(table.status) == ["converted", "converted"]
    assert list(table.unt) == ["run3/demo.unt", "2024/run1/demo.unt"]  # as given
    assert list(table.export) == ["run3", "run1"]


def test_an_interrupted_batch_leaves_only_complete_exports(demo_dir: Path, tmp_path: Path) -> None:
    tree, out = tmp_path / "tree", tmp_path / "out"
    for k in range(20):
        shutil.copytree(demo_dir, tree / f"run{k:02}")

    def interrupt_after_the_first_export() -> None:
        deadline = time.monotonic() + 60
        while not list(out.glob("*/*/manifest.json")) and time.monotonic() < deadline:
            time.sleep(0.002)
        os.kill(os.getpid(), signal.SIGINT)

    watcher = threading.Thread(target=interrupt_after_the_first_export)
    watcher.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            duzu2.convert(tree, out, max_workers=1)
    finally:
        watcher.join()
    report = json.loads((out / "convert-report.json").read_text())
    summary = report["summary"]
    assert summary["converted"] >= 1 and summary["not_started"] >= 1, summary
    assert summary["converted"] + summary["not_started"] == 20, summary
    for acq in report["acquisitions"]:
        export = out / acq["export"]
        assert (export / "manifest.json").exists() == (acq["status"] == "converted"), acq
        assert export.exists() == (acq["status"] == "converted"), acq
    assert [p for p in out.rglob(".*") if ".converting-" in p.name] == []



# Each script body (after two lines that import duzu2 and name SOURCE and OUT), and the line of
# the statement that is refused, or None where the call is guarded and converts.
SCRIPTS = {
    "a call at the top": ("table = duzu2.convert([SOURCE], OUT)\n", 3),
    "a call in a function the top calls": (
        "def main():\n    duzu2.convert([SOURCE], OUT)\n\n\nmain()\n", 7),
    "a guard of another name": (
        'if __name__ == "other":\n    pass\nduzu2.convert([SOURCE], OUT)\n', 5),
    "a call in a block at the top": (
        'import os\nif os.sep:\n    for _ in [1]:\n        duzu2.convert([SOURCE], OUT)\n', 6),
    "the guard": ('def main():\n    print(duzu2.convert([SOURCE], OUT).status[0])\n\n\n'
                  'if __name__ == "__main__":\n    main()\n', None),
    "the guard reversed, inside a try": (
        'try:\n    if "__main__" == __name__:\n'
        '        print(duzu2.convert([SOURCE], OUT).status[0])\nfinally:\n    pass\n', None),
}


@pytest.mark.parametrize("name", sorted(SCRIPTS))
def test_a_script_without_the_main_guard_is_told_what_to_add(demo_dir: Path, tmp_path: Path,
                                                              name: str) -> None:
    """Local workers import the main script afresh: an unguarded call would kill every one of
    them ("terminated abruptly"); it is refused before any work, naming its line."""
    import subprocess
    import sys

    body, refused_line = SCRIPTS[name]
    out = tmp_path / "out"
    script = tmp_path / "convert_script.py"
    script.write_text(f"import duzu2\nSOURCE, OUT = {str(demo_dir)!r}, {str(out)!r}\n" + body)
    result = subprocess.run([sys.executable, str(script)], capture_output=True, text=True,
                            timeout=120, cwd=tmp_path)
    if refused_line is None:
        assert result.returncode == 0, result.stderr
        assert result.stdout.strip() == "converted"
        return
    assert result.returncode == 1
    assert "terminated abruptly" not in result.stderr
    assert result.stderr.strip().splitlines()[-1] == (
        "duzu2.exceptions.InvalidOperationError: duzu2.convert runs its tasks on worker "
        "processes that import the main script afresh, and convert_script.py line "
        f'{refused_line} would call it again in each of them: put that call under '
        'if __name__ == "__main__": (or pass a Dask client)')
    assert not out.exists()  # refused before any work
