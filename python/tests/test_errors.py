"""Every failure kind of the library arrives as its own duzu2.Error with the library's message;
hostile and damaged files give errors, never a crash."""

from __future__ import annotations

import errno
import os
import random
import struct
import traceback
from pathlib import Path
from typing import Callable

import numpy as np
import pytest

import duzu2
from conftest import cli_error_line, error_line, flip_byte, truncate


def test_the_classes_form_one_tree() -> None:
    kinds = {
        duzu2.InvalidArgumentError: "invalid argument",
        duzu2.NotSupportedError: "not supported",
        duzu2.InvalidOperationError: "invalid operation",
        duzu2.IndexOutOfRangeError: "index out of range",
        duzu2.ArgumentOutOfRangeError: "argument out of range",
        duzu2.ComponentError: "component error",
        duzu2.FileSystemError: "file system error",
        duzu2.XmlFormatError: "XML error",
        duzu2.DataError: "data error",
    }
    for cls, kind in kinds.items():
        assert issubclass(cls, duzu2.Error)
        assert cls.kind == kind
        assert getattr(duzu2, cls.__name__) is cls
    assert issubclass(duzu2.IndexOutOfRangeError, IndexError)
    assert issubclass(duzu2.InvalidArgumentError, ValueError)


def test_the_package_shows_only_its_public_names() -> None:
    public = {name for name in dir(duzu2) if not name.startswith("_")}
    assert "annotations" not in public  # no leak of the __future__ import
    assert public == set(duzu2.__all__) - {"__version__"}


# -- the kinds, one by one, each worded as the duzu2 command words it -----------------------

def test_invalid_argument_for_a_missing_file(tmp_path: Path) -> None:
    missing = tmp_path / "run7" / "run7.unt"
    with pytest.raises(duzu2.InvalidArgumentError) as info:
        duzu2.open(missing)
    assert str(info.value) == f"The file {missing} does not exist."
    assert error_line(info.value) == cli_error_line("traces", missing)


@pytest.mark.parametrize("count", [0, 2])
def test_invalid_argument_for_a_directory_without_one_unt(demo_copy, count: int) -> None:
    path = demo_copy()
    if count == 0:
        (path / "demo.unt").unlink()
    else:
        (path / "other.unt").write_bytes((path / "demo.unt").read_bytes())
    with pytest.raises(duzu2.InvalidArgumentError) as info:
        duzu2.open(path)
    assert error_line(info.value) == cli_error_line("traces", path)


@pytest.mark.parametrize("name", ["demo.u2", "sampleinfo.xml"])
def test_invalid_argument_for_another_file_of_the_acquisition(demo_dir: Path, name: str) -> None:
    with pytest.raises(duzu2.InvalidArgumentError, match="of an acquisition; pass its .unt file") as info:
        duzu2.open(demo_dir / name)
    assert error_line(info.value) == cli_error_line("traces", demo_dir / name)


def test_invalid_argument_for_a_nul_in_the_path(demo_dir: Path) -> None:
    with pytest.raises(duzu2.InvalidArgumentError, match="NUL"):
        duzu2.open(str(demo_dir / "demo.unt") + "\0.txt")


def test_not_supported(demo_dir: Path, demo_copy) -> None:
    with duzu2.open(demo_dir) as acq:
        with pytest.raises(duzu2.NotSupportedError) as info:
            acq._handle.refresh()
        assert str(info.value) == "Analysis::Refresh"
        # What always fails is no public method.
        assert not hasattr(acq, "refresh") and "refresh" not in dir(duzu2.Acquisition)
    path = demo_copy()
    unt = path / "demo.unt"
    data = bytearray(unt.read_bytes())
    data[32:36] = struct.pack("<I", 0x100)  # a version older than the reader knows
    unt.write_bytes(bytes(data))
    with pytest.raises(duzu2.NotSupportedError) as info:
        duzu2.open(path)
    assert "Unsupported version" in str(info.value)
    assert error_line(info.value) == cli_error_line("traces", path)


def test_index_out_of_range(demo_dir: Path) -> None:
    with duzu2.open(demo_dir) as acq:
        for bad in (13, 99, -1):
            with pytest.raises(duzu2.IndexOutOfRangeError) as info:
                acq.trace(bad)
            if bad >= 0:  # the command refuses a negative id itself, as a usage error
                assert error_line(info.value) == cli_error_line("trace", demo_dir, "--", str(bad))
        with pytest.raises(IndexError):  # also what Python code expects of an index
            acq.spectra[600]
        with pytest.raises(duzu2.IndexOutOfRangeError):
            acq.spectra[-601]


@pytest.mark.parametrize("bad", ["0", 1.0, 1.5, True, False, np.float64(2.0), np.bool_(True),
                                 None, b"1"])
def test_indexing_takes_integers_only(demo_dir: Path, bad: object) -> None:
    """A time passed for a spectrum index, or a string for a trace id, is refused; it is
    never taken for another spectrum or trace."""
    with duzu2.open(demo_dir) as acq:
        with pytest.raises(TypeError, match="must be an integer"):
            acq.trace(bad)  # type: ignore[arg-type]
        with pytest.raises(TypeError, match="must be an integer"):
            acq.spectra[bad]  # type: ignore[index]


def test_numpy_integers_index_as_integers(demo_dir: Path) -> None:
    with duzu2.open(demo_dir) as acq:
        for kind in (np.int8, np.int32, np.int64, np.uint16, np.uint64):
            assert acq.trace(kind(3)).declaration.id == 3
            assert acq.spectra[kind(5)].index == 5
        assert acq.spectra[np.int64(-1)].index == 599


@pytest.mark.parametrize("key", [slice(0, 3), slice(None, 4, 2), slice(-3, None),
                                 slice(None, None, -150), slice(598, 700), slice(5, 2),
                                 slice(np.int64(1), np.int64(3))])
def test_spectra_slice_as_a_sequence_does(demo_dir: Path, key: slice) -> None:
    with duzu2.open(demo_dir) as acq:
        spectra = acq.spectra
        picked = spectra[key]
        expected = list(range(600))[key]
        assert [s.index for s in picked] == expected
        for spectrum in picked:
            one = spectra[spectrum.index]
            assert spectrum.time == one.time
            assert np.array_equal(spectrum.intensities, one.intensities)


def test_indices_out_of_range_name_the_valid_range(demo_dir: Path) -> None:
    with duzu2.open(demo_dir) as acq:
        for bad in (600, -601, 2**40, np.int64(-2**63)):
            with pytest.raises(duzu2.IndexOutOfRangeError) as info:
                acq.spectra[bad]
            assert str(info.value) == (f"spectrum index {int(bad)} is out of range: valid indices "
                                       "are 0 to 599 (or -600 to -1), number of spectra is 600")
        for bad in (2**40, -2**40, 2**31, np.uint64(2**63)):
            with pytest.raises(duzu2.IndexOutOfRangeError) as info:
                acq.trace(bad)
            assert str(info.value) == ("Index for trace collection is out of range: index is "
                                       f"{int(bad)}, number of traces is 13")
        assert isinstance(info.value, IndexError)


def test_argument_out_of_range(demo_dir: Path) -> None:
    with duzu2.open(demo_dir) as acq:
        with pytest.raises(duzu2.ArgumentOutOfRangeError) as info:
            acq._handle.spectrum_times(7)
        assert str(info.value) == "invalid index for spectrum collection: 7"


def test_component_error_with_its_status(demo_copy) -> None:
    path = demo_copy()
    flip_byte(path / "demo.unt", 40000)
    with pytest.raises(duzu2.ComponentError) as info:
        duzu2.open(path)
    e = info.value
    reason = f"{path / 'demo.unt'}: trace block 5: checksum mismatch in bytes 39956 to 42379"
    assert e.message == "IDispatch error #4"
    assert e.status == 0x80040204
    assert e.description == reason
    # The text a traceback ends in says why, as the command's line does, and keeps the status.
    assert str(e) == f"{reason} (IDispatch error #4, status 0x80040204)"
    assert "".join(traceback.format_exception_only(type(e), e)).strip() == (
        f"duzu2.exceptions.ComponentError: {reason} (IDispatch error #4, status 0x80040204)")
    assert error_line(e) == cli_error_line("traces", path)
    assert "0x80040204" in repr(e)
    # Without a description there is only the library's message to show.
    assert str(duzu2.ComponentError("IDispatch error #4", 0x80040204)) == "IDispatch error #4"


def test_component_error_of_one_spectrum_leaves_the_others_readable(demo_copy) -> None:
    path = demo_copy()
    flip_byte(path / "demo.u2", 300000)
    with duzu2.open(path) as acq:
        spectra = acq.spectra
        with pytest.raises(duzu2.ComponentError) as info:
            spectra.intensities
        assert "spectrum 337: checksum mismatch" in (info.value.description or "")
        assert error_line(info.value) == cli_error_line("spectra", path)
        with pytest.raises(duzu2.ComponentError):
            spectra[337]
        assert spectra[336].intensities.shape == (206,)
        assert len(spectra.window(0, 300)) > 0  # a window before the damage reads whole


def test_xml_error_for_a_document_type_in_the_sample_file(demo_copy) -> None:
    path = demo_copy()
    kws = path / "demo.kws"
    kws.write_bytes(b'<?xml version="1.0"?>\n<!DOCTYPE Sample>\n' + kws.read_bytes().split(b"\n", 1)[1])
    with pytest.raises(duzu2.XmlFormatError) as info:
        duzu2.open(path)
    assert str(path / "demo.kws") in str(info.value)
    assert error_line(info.value) == cli_error_line("traces", path)


@pytest.mark.parametrize("how", ["removed", "directory", "fifo"])
def test_file_system_error_when_a_file_goes_after_opening(demo_copy, how: str) -> None:
    path = demo_copy()
    info_path = path / "sampleinfo.xml"
    with duzu2.open(path) as acq:
        info_path.unlink()
        if how == "directory":
            info_path.mkdir()
        elif how == "fifo":
            os.mkfifo(info_path)  # must be refused, not waited on
        with pytest.raises(duzu2.FileSystemError) as info:
            acq.sample_info
        expected = {"removed": errno.ENOENT, "directory": errno.EISDIR, "fifo": errno.EINVAL}[how]
        assert info.value.errno == expected
        assert str(info_path) in str(info.value)
        assert os.strerror(expected) in str(info.value)


def test_invalid_operation_after_close(demo_dir: Path) -> None:
    acq = duzu2.open(demo_dir)
    spectra = acq.spectra
    assert spectra is not None
    acq.close()
    acq.close()  # a second close does nothing
    uses: list[Callable[[], object]] = [
        lambda: acq.trace(0), lambda: acq.traces, lambda: acq.spectra,
        lambda: acq.sample_info, lambda: acq.sample_fields, lambda: acq.to_pandas(),
        lambda: acq.method, lambda: spectra.times, lambda: spectra.intensities,
        lambda: spectra[0], lambda: spectra.window(0, 10), lambda: list(spectra),
    ]
    for use in uses:
        with pytest.raises(duzu2.InvalidOperationError) as info:
            use()
        assert str(info.value) == "Invalid operation: The analysis has already been closed"
    assert spectra.wavelengths.shape == (206,)  # arrays already handed out stay readable


def test_sample_fields_refuse_a_document_type(demo_copy) -> None:
    path = demo_copy()
    (path / "sampleinfo.xml").write_bytes(
        b'<?xml version="1.0"?><!DOCTYPE x [<!ENTITY a "aaaaaaaaaa">'
        b'<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]><SampleInfo><V>&b;</V></SampleInfo>')
    with duzu2.open(path) as acq:
        assert acq.sample_info.startswith(b"<?xml")  # the bytes, exactly as they are
        with pytest.raises(duzu2.XmlFormatError, match="document type declaration"):
            acq.sample_fields


def test_window_bounds_are_checked(demo_dir: Path) -> None:
    with duzu2.open(demo_dir) as acq:
        with pytest.raises(duzu2.InvalidArgumentError):
            acq.spectra.window(20, 10)
        with pytest.raises(duzu2.InvalidArgumentError):
            acq.spectra.window(float("nan"), 10)


# -- hostile files: each either reads or fails as the command fails ----------------------

def _garbage(path: Path) -> None:
    rng = random.Random(7)
    path.write_bytes(bytes(rng.randrange(256) for _ in range(path.stat().st_size)))


def _kws(text: str) -> Callable[[Path], None]:
    return lambda p: (p / "demo.kws").write_text(text)


_BOMB = ('<?xml version="1.0"?><!DOCTYPE S [<!ENTITY a "aaaaaaaaaa">'
         + "".join(f'<!ENTITY {chr(98 + i)} "{("&" + chr(97 + i) + ";") * 10}">' for i in range(8))
         + ']><Sample><SystemTimeInfo><Offset_LC2 Value="&i;"/></SystemTimeInfo></Sample>')

HOSTILE: dict[str, Callable[[Path], None]] = {
    "empty trace file": lambda p: truncate(p / "demo.unt", 0),
    "trace file cut in the header": lambda p: truncate(p / "demo.unt", 20),
    "trace file cut in half": lambda p: truncate(p / "demo.unt", 30000),
    "trace file missing its last byte": lambda p: truncate(p / "demo.unt", 60643),
    "trace file header byte changed": lambda p: flip_byte(p / "demo.unt", 40),
    "trace block checksum mismatch": lambda p: flip_byte(p / "demo.unt", 40000),
    "trace file of random bytes": lambda p: _garbage(p / "demo.unt"),
    "spectra file cut in half": lambda p: truncate(p / "demo.u2", 250000),
    "spectra file cut in the header": lambda p: truncate(p / "demo.u2", 10),
    "spectra file checksum mismatch": lambda p: flip_byte(p / "demo.u2", 300000),
    "spectra file of random bytes": lambda p: _garbage(p / "demo.u2"),
    "sample file with a document type": _kws('<!DOCTYPE Sample><Sample/>'),
    "sample file entity bomb": _kws(_BOMB),
    "sample file external entity": _kws(
        '<!DOCTYPE S [<!ENTITY x SYSTEM "file:///etc/passwd">]><Sample><SystemTimeInfo>'
        '<Offset_LC2 Value="&x;"/></SystemTimeInfo></Sample>'),
    "sample file value that is no number": _kws(
        '<Sample><SystemTimeInfo><Offset_LC2 Value="ten"/><Offset_MS Value="1"/>'
        '</SystemTimeInfo></Sample>'),
    "sample file truncated in a tag": _kws("<Sample><SystemTimeInfo><Offset_LC2 Val"),
    "two sample files": lambda p: (p / "second.kws").write_bytes((p / "demo.kws").read_bytes()),
    "sample information not UTF-8": lambda p: (p / "sampleinfo.xml").write_bytes(
        b'<?xml version="1.0" encoding="utf-8"?><SampleInfo><V>\xff\xfe</V></SampleInfo>'),
}


def walk(path: Path) -> tuple[str, list[str]]:
    """Reads everything, stage by stage; returns the stage that failed ('' if none) and the
    command that does the same."""
    stage, command = "open", ["traces", str(path)]
    try:
        acq = duzu2.open(path)
        with acq:
            for decl in acq.traces:
                stage, command = f"trace {decl.id}", ["trace", str(path), str(decl.id)]
                trace = acq.trace(decl.id)
                float(np.nansum(trace.values))
            if acq.spectra is not None:
                stage, command = "spectra", ["spectra", str(path)]
                float(np.nansum(acq.spectra.intensities))
            stage, command = "sample information", ["sampleinfo", str(path)]
            acq.sample_info
    except duzu2.Error as e:
        assert error_line(e) == cli_error_line(*command), stage
        return stage, command
    return "", []


@pytest.mark.parametrize("name", sorted(HOSTILE))
def test_hostile_files_fail_as_the_command_fails(demo_copy, name: str) -> None:
    path = demo_copy()
    HOSTILE[name](path)
    stage, _ = walk(path)
    if not stage:
        with duzu2.open(path) as acq:
            try:
                assert isinstance(acq.sample_fields, dict)
            except duzu2.XmlFormatError as e:
                assert "sampleinfo.xml" in str(e)
    if name.startswith("trace") or "sample file" in name or name == "two sample files":
        assert stage == "open", f"{name}: opened although damaged"
    if name.startswith("spectra file"):
        assert stage in ("open", "spectra"), name
    if name == "spectra file checksum mismatch":
        assert stage == "spectra"



def _xxh3() -> Callable[[bytes], int]:
    """XXH3-64 from the system's libxxhash, to rewrite a block as a writer would."""
    import ctypes
    import ctypes.util

    name = ctypes.util.find_library("xxhash") or "libxxhash.so.0"
    lib = ctypes.CDLL(name)
    lib.XXH3_64bits.restype = ctypes.c_uint64
    lib.XXH3_64bits.argtypes = [ctypes.c_char_p, ctypes.c_size_t]
    return lambda data: int(lib.XXH3_64bits(data, len(data)))


def set_points_per_spectrum(u2: Path, points: int) -> None:
    """Rewrites the spectra information block's points per spectrum, with every checksum
    made right again, so that only the count is wrong."""
    xxh3 = _xxh3()
    data = bytearray(u2.read_bytes())
    count, directory = struct.unpack_from("<IQ", data, 20)
    for i in range(count):
        entry = directory + 32 * i
        block_type, _flags, offset, size = struct.unpack_from("<IIQQ", data, entry)
        if block_type == 1:
            struct.pack_into("<i", data, offset + 16, points)
            struct.pack_into("<Q", data, entry + 24, xxh3(bytes(data[offset:offset + size])))
    end = directory + 32 * count
    struct.pack_into("<Q", data, end, xxh3(bytes(data[:36]) + bytes(data[directory:end])))
    u2.write_bytes(bytes(data))


def test_a_matrix_the_spectra_file_cannot_fill_is_refused_before_it_is_made(demo_copy) -> None:
    """A points per spectrum the file cannot back would size a matrix of gigabytes."""
    path = demo_copy()
    # One spectrum of this many points fits in the file, 600 of them do not.
    set_points_per_spectrum(path / "demo.u2", 100_000)
    with duzu2.open(path) as acq:
        spectra = acq.spectra
        assert spectra is not None and len(spectra.wavelengths) == 100_000
        with pytest.raises(duzu2.DataError, match=r"cannot hold 600 spectra of 100000 points"):
            spectra.intensities
        with pytest.raises(duzu2.DataError, match="cannot hold"):
            spectra.window(0, 100)
        assert len(spectra[0].intensities) == 206  # each spectrum still reads as it is


def test_a_points_per_spectrum_the_file_cannot_hold_fails_the_opening(demo_copy) -> None:
    """The reader refuses the count before it sizes the wavelength axis by it."""
    path = demo_copy()
    set_points_per_spectrum(path / "demo.u2", 1_000_000)
    with pytest.raises(duzu2.ComponentError) as info:
        duzu2.open(path)
    assert "1000000" in info.value.description


def test_a_spectrum_that_does_not_fit_the_axis(demo_copy) -> None:
    path = demo_copy()
    set_points_per_spectrum(path / "demo.u2", 205)
    with duzu2.open(path) as acq:
        spectra = acq.spectra
        assert spectra is not None
        with pytest.raises(duzu2.DataError) as info:
            spectra.intensities
        assert str(info.value) == ("spectrum 0 has 206 intensities but the wavelength axis has "
                                   "205 points")
        assert len(spectra[0].intensities) == 206
