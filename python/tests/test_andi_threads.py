"""ANDI exports from several Python threads at once.

The netCDF library that writes the ANDI files is not thread-safe; duzu2 serialises its calls
into it, so exports on threads (a thread pool, a Dask worker with several threads) work side by
side. Each file written on a thread must be the file one export alone writes, byte for byte,
and read back by netCDF4-python as the library's trace. netCDF4-python is read only after the
threads have finished: it calls the same library, outside duzu2's lock.
"""

from __future__ import annotations

import threading
from pathlib import Path

import numpy as np

import duzu2

THREADS = 4
ROUNDS = 3


def andi_files(directory: Path) -> dict[str, bytes]:
    return {p.name: p.read_bytes() for p in sorted(directory.glob("*.cdf"))}


def test_andi_exports_on_four_threads_at_once_are_each_whole(demo_dir: Path, tmp_path: Path) -> None:
    alone = tmp_path / "alone"
    duzu2.export(demo_dir, alone, "andi")
    expected = andi_files(alone)
    assert len(expected) == 13

    start = threading.Barrier(THREADS)
    failures: list[BaseException] = []

    def work(index: int) -> None:
        try:
            for round_ in range(ROUNDS):
                start.wait()  # every round's exports begin together
                duzu2.export(demo_dir, tmp_path / f"thread{index}-round{round_}", ["csv", "andi"])
        except BaseException as e:  # noqa: BLE001 - handed to the test's thread
            failures.append(e)
            start.abort()

    threads = [threading.Thread(target=work, args=(i,)) for i in range(THREADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not failures, failures

    for index in range(THREADS):
        for round_ in range(ROUNDS):
            written = andi_files(tmp_path / f"thread{index}-round{round_}")
            assert written.keys() == expected.keys()
            for name, data in written.items():
                assert data == expected[name], f"thread {index}, round {round_}: {name} differs"

    # The files themselves, as netCDF4-python reads them, against the library's values.
    import netCDF4

    with duzu2.open(demo_dir) as acq:
        for declaration in acq.traces:
            trace = acq.trace(declaration.id)
            path = next((tmp_path / "thread0-round0").glob(f"trace-{declaration.id:02d}-*.cdf"))
            with netCDF4.Dataset(path) as ds:
                ds.set_auto_mask(False)
                values = ds["ordinate_values"][:]
                assert np.array_equal(values, np.asarray(trace.values, dtype=np.float32), equal_nan=True)
