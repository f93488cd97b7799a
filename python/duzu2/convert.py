"""Converting many acquisitions at once: on local processes, or on a Dask cluster.

:func:`convert` finds the acquisitions exactly as ``duzu2 convert`` finds them, converts each
as one task into its own export directory under ``out`` (the export appears in one step or not
at all) and returns a table with one row per acquisition, failures included::

    import duzu2
    table = duzu2.convert(["archive"], "archive-csv")          # all local cores

    from dask.distributed import Client
    with Client("tcp://scheduler:8786") as client:              # every worker has duzu2
        table = duzu2.convert(["/data/archive"], "/data/archive-csv", ("csv", "mzml"),
                              client=client)

``out/convert-report.json`` records the same rows, in the command's report schema. A script
that converts on local processes starts its worker processes anew (they import the script's
main module): keep the call under ``if __name__ == "__main__":``, or the call is refused with
:class:`~duzu2.InvalidOperationError` before any work starts.
"""

from __future__ import annotations

import ast
import multiprocessing
import os
import signal
import sys
import time
from concurrent.futures import Future, ProcessPoolExecutor
from typing import TYPE_CHECKING, Any, Iterable, Mapping, Sequence, Union

from . import _core
from ._acquisition import band_parameters, peak_parameters
from .exceptions import ComponentError, Error, InvalidArgumentError, InvalidOperationError

if TYPE_CHECKING:
    import pandas

__all__ = ["convert", "REPORT_NAME", "COLUMNS"]

PathLike = Union[str, "os.PathLike[str]"]

#: The report written into the output directory.
REPORT_NAME = "convert-report.json"
#: The columns of the table :func:`convert` returns, in order.
COLUMNS = ("source", "unt", "export", "status", "error_kind", "error_message", "seconds", "files")

def _one_line(text: str) -> str:
    return text.replace("\n", " ").replace("\r", " ").rstrip(" ")


def _describe(error: BaseException) -> tuple[str, str]:
    """The kind and the one-line message of a failure, worded as the duzu2 command words them."""
    if isinstance(error, Error):
        message = error.message
        if isinstance(error, ComponentError) and error.description:
            # The command names a component error by the component's own description.
            message = error.description
        return error.kind, _one_line(message)
    if isinstance(error, MemoryError):
        return "out of memory", "the acquisition does not fit in memory"
    return "internal error", _one_line(str(error) or type(error).__name__)


def _convert_one(task: dict[str, Any]) -> dict[str, Any]:
    """Converts one acquisition; never raises for its failure but describes it in the row.

    Runs in a worker process (local or a Dask worker); the task and the row are plain data.
    """
    start = time.perf_counter()
    row: dict[str, Any] = {"status": "failed", "error_kind": None, "error_message": None,
                           "files": []}
    unt, export_dir, formats = (os.fsencode(task["unt"]), os.fsencode(task["export_dir"]),
                                list(task["formats"]))
    try:
        if task["skip_existing"] and _core.is_export_up_to_date(unt, export_dir, formats):
            row["status"] = "skipped"
        else:
            # A Dask worker is taken to keep its machine's cores busy with tasks.
            jobs_at_once = task.get("jobs_at_once") or os.cpu_count() or 1
            record = _core.export_into_place(unt, export_dir, formats, jobs_at_once,
                                             bool(task.get("salvage")),
                                             bool(task.get("minutes")),
                                             bool(task.get("apply_offsets")),
                                             task.get("mzml_compression"),
                                             task.get("mzml_precision"),
                                             task.get("peaks"), task.get("signal"),
                                             int(task.get("jobs") or 0))
            row["status"] = "converted"
            row["files"] = [f["name"] for f in record["files"]]
            if record["partial"]:
                # As the command words it: how much was rescued; the manifest lists the rest.
                row["status"] = "salvaged"
                row["error_kind"] = "data error"
                row["error_message"] = f"{record['rescued']}; manifest.json lists what was lost"
    except Exception as e:  # noqa: BLE001 - every failure becomes the row's
        row["error_kind"], row["error_message"] = _describe(e)
    row["seconds"] = time.perf_counter() - start
    return row


_GUARD = 'if __name__ == "__main__":'


def _check_main_guard() -> None:
    """Refuses, before any work, a call that local worker processes would run again.

    Each worker process starts afresh and imports the main script (as ``__mp_main__``); a call
    that the script makes outside ``if __name__ == "__main__":`` would then run in every worker
    and kill it, and every acquisition would fail. The script's own statement that leads to this
    call is looked up in its source; in a worker itself the call is refused at once.
    """
    main = sys.modules.get("__main__")
    if main is None:
        return
    if getattr(main, "__name__", None) == "__mp_main__":
        raise InvalidOperationError(
            f"duzu2.convert was called while a worker process imported the main script: put "
            f"the call under {_GUARD}")
    path = getattr(main, "__file__", None)
    frame = sys._getframe(1)
    line = None
    while frame is not None:  # the outermost statement of the script that leads here
        if frame.f_globals is vars(main) and frame.f_code.co_name == "<module>":
            line = frame.f_lineno
        frame = frame.f_back
    if not path or line is None:
        return  # an interactive session, python -c, a notebook: the workers do not re-run it
    try:
        with open(path, "rb") as f:
            tree = ast.parse(f.read(), path)
    except (OSError, SyntaxError, ValueError):
        return
    if not _under_main_guard(tree.body, line):
        raise InvalidOperationError(
            f"duzu2.convert runs its tasks on worker processes that import the main script "
            f"afresh, and {os.path.basename(path)} line {line} would call it again in each of "
            f"them: put that call under {_GUARD} (or pass a Dask client)")


def _is_main_test(test: ast.expr) -> bool:
    if not (isinstance(test, ast.Compare) and len(test.ops) == 1
            and isinstance(test.ops[0], ast.Eq)):
        return False
    sides = [test.left, test.comparators[0]]
    names = [s.id for s in sides if isinstance(s, ast.Name)]
    texts = [s.value for s in sides if isinstance(s, ast.Constant)]
    return names == ["__name__"] and texts == ["__main__"]


def _under_main_guard(body: list[Any], line: int) -> bool:
    """Whether ``line`` lies in the body of an ``if __name__ == "__main__":`` among the
    statements ``body`` (at any depth)."""
    for node in body:
        if not node.lineno <= line <= (node.end_lineno or node.lineno):
            continue
        if isinstance(node, ast.If) and _is_main_test(node.test):
            return any(s.lineno <= line <= (s.end_lineno or s.lineno) for s in node.body)
        for field in ("body", "orelse", "finalbody", "handlers"):
            children = getattr(node, field, None)
            if isinstance(children, list) and _under_main_guard(children, line):
                return True
        return False
    return False


def _failed_row(error: BaseException) -> dict[str, Any]:
    kind, message = _describe(error)
    return {"status": "failed", "error_kind": kind, "error_message": f"the task failed: {message}",
            "files": [], "seconds": 0.0}


def _run_local(tasks: list[dict[str, Any]], max_workers: int) -> list[dict[str, Any] | None]:
    methods = multiprocessing.get_all_start_methods()
    context = multiprocessing.get_context("forkserver" if "forkserver" in methods else "spawn")
    rows: list[dict[str, Any] | None] = [None] * len(tasks)
    executor = ProcessPoolExecutor(max_workers=max_workers, mp_context=context,
                                   initializer=_ignore_interrupts)
    futures: list[Future[dict[str, Any]]] = []
    try:
        futures = [executor.submit(_convert_one, task) for task in tasks]
        for i, future in enumerate(futures):
            try:
                rows[i] = future.result()
            except Exception as e:  # noqa: BLE001 - a worker died: the broken pool fails the rest
                rows[i] = _failed_row(e)
    except KeyboardInterrupt:
        # The tasks not started are dropped; those running finish, and their rows count.
        executor.shutdown(wait=True, cancel_futures=True)
        _collect_finished(futures, rows)
        raise _Stopped(rows) from None
    executor.shutdown(wait=True)
    return rows


def _ignore_interrupts() -> None:
    """In a local worker: Ctrl-C is the caller's to handle; the task at hand finishes."""
    signal.signal(signal.SIGINT, signal.SIG_IGN)


def _run_dask(tasks: list[dict[str, Any]], client: Any) -> list[dict[str, Any] | None]:
    rows: list[dict[str, Any] | None] = [None] * len(tasks)
    futures = client.map(_convert_one, tasks, pure=False)
    try:
        for i, future in enumerate(futures):
            try:
                rows[i] = future.result()
            except Exception as e:  # noqa: BLE001 - a lost worker takes only its task
                rows[i] = _failed_row(e)
    except KeyboardInterrupt:
        unfinished = [f for f in futures if not f.done()]
        _collect_finished(futures, rows)
        client.cancel(unfinished)
        raise _Stopped(rows) from None
    return rows


def _collect_finished(futures: Sequence[Any], rows: list[dict[str, Any] | None]) -> None:
    for i, future in enumerate(futures):
        if rows[i] is None and future.done() and not future.cancelled():
            try:
                rows[i] = future.result()
            except BaseException:  # noqa: BLE001 - left as not started
                pass


class _Stopped(Exception):
    """The batch was interrupted; carries the rows finished so far."""

    def __init__(self, rows: list[dict[str, Any] | None]) -> None:
        super().__init__("stopped")
        self.rows = rows


def _format_list(formats: str | Iterable[str]) -> list[str]:
    names = formats.split(",") if isinstance(formats, str) else [str(f) for f in formats]
    names = [n.strip() for n in names]
    known = _core.export_formats()
    if not names:
        raise InvalidArgumentError("no export format given")
    for name in names:
        if name not in known:
            raise InvalidArgumentError(f'unknown export format "{name}" (known: {", ".join(known)})')
    return names


def _source_list(paths: PathLike | Iterable[PathLike]) -> list[str]:
    if isinstance(paths, (str, bytes, os.PathLike)):
        paths = [paths]
    sources = [os.fsdecode(os.fspath(p)) for p in paths]
    if not sources:
        raise InvalidArgumentError("no source given")
    for source in sources:
        if "\0" in source:
            raise InvalidArgumentError("the path contains a NUL character")
    return sources


def convert(paths: PathLike | Iterable[PathLike], out: PathLike,
            formats: str | Sequence[str] = ("csv",), client: Any = None, recursive: bool = True,
            skip_existing: bool = False, max_workers: int | None = None,
            salvage: bool = False, minutes: bool = False, apply_offsets: bool = False,
            mzml_compression: str | None = None,
            mzml_precision: int | None = None,
            peaks: bool | Mapping[str, Any] | None = None,
            signal: float | Mapping[str, Any] | None = None) -> "pandas.DataFrame":
    """Convert many acquisitions, one export directory each, as ``duzu2 convert`` does.

    Each path is an acquisition (a ``.unt`` file, or a directory holding one or several) or a
    tree searched for them. The exports mirror the sources under ``out``:
    ``out/<source name>/<directory below the source>``, with a subdirectory named after each
    ``.unt`` file where a directory holds several; ``out`` is not searched when it lies inside
    a source, linked directories are not followed, and an ``out`` that would put an export
    inside an acquisition's directory is refused. Each acquisition is one task with its own
    analysis; one's failure is recorded and the others go on. Each export appears in its
    directory in one step or not at all; a place taken by something other than an earlier
    export is left alone (that acquisition fails).

    Parameters
    ----------
    paths : str, os.PathLike or an iterable of them
        The sources.
    out : str or os.PathLike
        The output directory, created when missing.
    formats : str or sequence of str
        The formats to write (``"csv"``, ``"json"``, ``"mzml"``, ``"andi"``); a string may
        name several separated by commas.
    client : dask.distributed.Client, optional
        Run the tasks on this Dask cluster (``client.map``, one task per acquisition). Every
        worker needs the duzu2 package and must see the sources and ``out`` under the same
        absolute paths (a shared file system); relative paths are made absolute here. Without
        a client the tasks run on local processes.
    recursive : bool
        Search the directories below each source directory too.
    skip_existing : bool
        Skip an acquisition whose complete export of these formats is newer than its files.
    max_workers : int, optional
        Local processes at once (default: :func:`os.cpu_count`); ignored with a client. With
        fewer acquisitions than that, each export writes its files on the share of the
        ``max_workers`` threads left over, as ``duzu2 convert -j`` does.
    salvage : bool
        Rescue damaged acquisitions, as ``duzu2 convert --salvage``: one that does not read
        whole is exported as far as it reads, with the status ``"salvaged"``, the rescue's
        summary as its ``error_message`` and its ``manifest.json`` listing what was lost.
    minutes : bool
        Write times in minutes instead of seconds, as ``duzu2 convert --minutes``.
    apply_offsets : bool
        Add each declaration's time offset to its times, as ``duzu2 convert --apply-offsets``.
        A format with no place for either option is refused. ``skip_existing`` looks at the
        formats only: an earlier export with other times or mzML options counts as up to date.
    mzml_compression : {"none", "zlib"}, optional
        mzML: compress the binary arrays with zlib or not, as ``duzu2 convert
        --mzml-compression``; the default (None) is ``"none"``. Only with ``"mzml"`` among the
        formats.
    mzml_precision : {64, 32}, optional
        mzML: write the binary arrays as 64-bit or 32-bit floats, as ``duzu2 convert
        --mzml-precision``; the default (None) is 64. Only with ``"mzml"`` among the formats.
    peaks : bool or dict, optional
        A peak table per chromatogram trace in every format, as ``duzu2 convert --peaks``:
        True for the default parameters, or a dict of the parameters of
        :meth:`~duzu2.Acquisition.peaks` (times in seconds). ``skip_existing`` looks at the
        formats only.
    signal : float or dict, optional
        The DAD band signal as one more trace in every format, as ``duzu2 convert
        --wavelength``: the wavelength (nm) or a dict of the parameters of
        :meth:`~duzu2.Acquisition.signal`.

    Returns
    -------
    pandas.DataFrame
        One row per acquisition, in the order found, with the columns ``source``, ``unt``,
        ``export`` (relative to ``out``), ``status`` (``"converted"``, ``"salvaged"``,
        ``"skipped"`` or ``"failed"``), ``error_kind`` and ``error_message`` (the library's kind
        and message, worded as the command words them; None unless failed or salvaged), ``seconds`` and ``files`` (the
        names written, ``manifest.json`` not among them). The same rows are written to
        ``out/convert-report.json``.

    Raises
    ------
    duzu2.InvalidArgumentError
        For a source that does not exist or holds no acquisition, an unknown format, an mzML
        option without ``"mzml"`` among the formats or outside its values, an ``out`` inside an acquisition's directory or a source inside ``out``; nothing is
        converted then.
    duzu2.InvalidOperationError
        Without a client, for a call that the main script makes outside
        ``if __name__ == "__main__":`` (each local worker would make it again); nothing is
        converted then.
    duzu2.FileSystemError
        When another batch (this function or ``duzu2 convert``) is writing into ``out``.
    KeyboardInterrupt
        When interrupted: the tasks not started are dropped, the exports finished stay, and
        the report records the rest as ``"not_started"``.
    """
    if client is None:
        _check_main_guard()
    names = _format_list(formats)
    peak_options = peak_parameters(peaks)
    band = band_parameters(signal)
    _core.check_export_request(names, bool(minutes), bool(apply_offsets), mzml_compression,
                               mzml_precision, peak_options, band, bool(salvage))
    sources = _source_list(paths)
    if max_workers is not None and int(max_workers) < 1:
        raise InvalidArgumentError("max_workers must be at least 1")
    out_text = os.fsdecode(os.fspath(out))
    if not out_text or "\0" in out_text:
        raise InvalidArgumentError("out needs a directory")
    # The library finds the acquisitions, in the command's order and with its refusals.
    found = _core.find_acquisitions(sources, out_text, bool(recursive))
    jobs = [{"source": source, "unt": unt, "export_dir": export_dir}
            for source, unt, export_dir, _ in found]
    out_dir = _core.canonical_output(out_text)

    rows: list[dict[str, Any] | None] = [None] * len(jobs)
    for i, (_, _, _, refusal) in enumerate(found):  # one export may not replace or hold another
        if refusal is not None:
            rows[i] = {"status": "failed", "error_kind": "usage error", "files": [], "seconds": 0.0,
                       "error_message": refusal}
    os.makedirs(out_dir, exist_ok=True)
    # One batch at a time in an output directory, whichever host runs it.
    lock = _core.OutputLock(out_dir)
    try:
        return _convert_locked(jobs, rows, out_dir, names, client, skip_existing, max_workers,
                               {"salvage": bool(salvage), "minutes": bool(minutes),
                                "apply_offsets": bool(apply_offsets),
                                "mzml_compression": mzml_compression,
                                "mzml_precision": mzml_precision, "peaks": peak_options,
                                "signal": band})
    finally:
        lock.release()


def _convert_locked(jobs: list[dict[str, Any]], rows: list[dict[str, Any] | None], out_dir: str,
                    names: list[str], client: Any, skip_existing: bool,
                    max_workers: int | None, export_options: dict[str, Any]) -> "pandas.DataFrame":
    import pandas as pd

    # Staging directories of runs killed before they could remove them (none is ever reused).
    for parent in sorted({os.path.dirname(job["export_dir"]) for job in jobs}):
        _core.remove_abandoned_staging(parent)
    pending = [i for i, row in enumerate(rows) if row is None]
    # Workers elsewhere do not share our working directory: they get absolute paths. Local
    # ones do, and get the paths as given, which the manifests and messages then name.
    tasks = [{"unt": jobs[i]["unt"] if client is None else os.path.abspath(jobs[i]["unt"]),
              "export_dir": jobs[i]["export_dir"], "formats": names,
              "skip_existing": bool(skip_existing), **export_options} for i in pending]
    stopped: _Stopped | None = None
    try:
        if not tasks:
            results: list[dict[str, Any] | None] = []
        elif client is not None:
            results = _run_dask(tasks, client)
        else:
            threads = int(max_workers or os.cpu_count() or 1)
            workers = min(threads, len(tasks))
            for task in tasks:
                # As `duzu2 convert -j`: the processes' share of the threads writes the files.
                task["jobs_at_once"] = workers
                task["jobs"] = threads
            results = _run_local(tasks, workers)
    except _Stopped as e:
        stopped, results = e, e.rows
    for i, result in zip(pending, results):
        rows[i] = result

    table = []
    for job, row in zip(jobs, rows):
        row = row or {"status": "not_started", "error_kind": None, "error_message": None,
                      "files": [], "seconds": 0.0}
        table.append({"source": job["source"], "unt": job["unt"],
                      "export": os.path.relpath(job["export_dir"], out_dir), **row})
    _core.write_convert_report(out_dir, names, table)
    if stopped is not None:
        raise KeyboardInterrupt
    return pd.DataFrame(table, columns=list(COLUMNS))
