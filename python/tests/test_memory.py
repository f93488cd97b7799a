"""Zero copy: arrays are views over the library's memory, which lives exactly as long as they do."""

from __future__ import annotations

import gc
import os
import tracemalloc
from pathlib import Path

import numpy as np
import pytest

import duzu2
from duzu2 import _core
from conftest import run_cli


def live() -> tuple[int, int]:
    return _core.live_buffers()


@pytest.fixture(autouse=True)
def nothing_kept_after():
    """Without the cycle collector: memory must go by reference counting alone, the moment
    the last array does, so the package must make no reference cycles."""
    gc.collect()
    gc.disable()
    before = live()
    try:
        yield
        assert live() == before, "library memory is still held after the test"
    finally:
        gc.enable()


def test_a_trace_is_one_buffer_shared_by_both_arrays(demo_dir: Path) -> None:
    with duzu2.open(demo_dir) as acq:
        owners, cb = live()
        trace = acq.trace(0)
        base = trace.values.base
        assert type(base).__name__ == "PyCapsule"
        assert trace.times.base is base  # one owner of the record behind both arrays
        assert live() == (owners + 1, cb + 8 * (len(trace.times) + len(trace.values)))
        times = trace.times
        del trace, base
        assert live()[0] == owners + 1  # the times still hold the record
        del times
        assert live() == (owners, cb)


def test_views_of_views_keep_the_buffer(demo_dir: Path) -> None:
    with duzu2.open(demo_dir) as acq:
        owners, _ = live()
        values = acq.trace(2).values
        tail = values[600:][::2]
        capsule = values.base
        chain = tail
        while isinstance(chain, np.ndarray):  # numpy's base chain ends at the owner
            chain = chain.base
        assert chain is capsule
        expected = np.array(values[600::2], copy=True)
        del values, capsule, chain
        assert live()[0] == owners + 1
        assert np.array_equal(tail, expected)
        del tail
        assert live()[0] == owners


def test_the_spectra_matrix_is_one_buffer(demo_dir: Path) -> None:
    with duzu2.open(demo_dir) as acq:
        owners, cb = live()
        window = acq.spectra.window(0.0, 100.0)
        n, w = window.intensities.shape
        row = window.intensities[10]
        assert row.base is window.intensities
        assert window.intensities.base is not None
        # the matrix, and the times array moved out of the library
        assert live() == (owners + 2, cb + 8 * n * w + 8 * n)
        del window
        assert live() == (owners + 1, cb + 8 * n * w)  # the row keeps the matrix
        del row
        assert live() == (owners, cb)


def test_arrays_outlive_the_acquisition(demo_dir: Path) -> None:
    acq = duzu2.open(demo_dir)
    trace = acq.trace(0)
    spectrum = acq.spectra[5]
    matrix = acq.spectra.intensities
    wavelengths = acq.spectra.wavelengths
    expected = float(trace.values.sum())
    acq.close()
    del acq
    assert float(trace.values.sum()) == expected
    assert spectrum.intensities.shape == wavelengths.shape == (206,)
    assert np.array_equal(matrix[5], spectrum.intensities)


def rss_bytes() -> int:
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_memory_is_given_back_over_many_opens(tmp_path: Path) -> None:
    """Hundreds of opens, each reading every trace and the spectra matrix: neither the
    library's memory (resident set) nor Python's (tracemalloc) grows with their number."""
    path = tmp_path / "mid"
    run_cli("demo", path, "--points", "20000", "--spectra", "2000")
    per_open = 0

    def one_round() -> int:
        with duzu2.open(path) as acq:
            held = [acq.trace(d.id) for d in acq.traces]
            matrix = acq.spectra.intensities
            first = acq.spectra[0].intensities
            return sum(t.values.nbytes + t.times.nbytes for t in held) + matrix.nbytes + first.nbytes

    for _ in range(10):  # the library's pools and Python's caches settle
        per_open = one_round()
    rss_before = rss_bytes()
    tracemalloc.start()
    traced_before, _ = tracemalloc.get_traced_memory()
    rounds = 200
    for _ in range(rounds):
        one_round()
        assert live() == (0, 0)
    traced_after, _ = tracemalloc.get_traced_memory()
    tracemalloc.stop()
    grown = rss_bytes() - rss_before
    assert per_open > 4_000_000  # each round really holds megabytes
    # Were one round's arrays kept, the 200 rounds would hold over a gigabyte. (Under
    # AddressSanitizer freed memory waits in its quarantine, so only the counts say it.)
    if not os.environ.get("DUZU2_SANITIZED"):
        assert grown < 4 * per_open, f"resident set grew by {grown} bytes"
    assert traced_after - traced_before < 1_000_000
    assert live() == (0, 0)


def test_the_warm_memory_limit_is_the_hosts_to_set(demo_dir: Path) -> None:
    default = _core.warm_memory_limit()
    assert 0 < default <= os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE") * 3 // 8
    try:
        _core.set_warm_memory_limit(12 << 20)
        assert _core.warm_memory_limit() == 12 << 20
        _core.set_warm_memory_limit(0)
        with duzu2.open(demo_dir) as acq:  # reading works with nothing kept
            assert len(acq.trace(0).values) > 0
        with pytest.raises(TypeError):
            _core.set_warm_memory_limit(-1)
    finally:
        _core.set_warm_memory_limit(default)
    assert _core.warm_memory_limit() == default
