"""The acquisition, its traces and its spectra, over duzu2._core."""

from __future__ import annotations

import operator
import os
from dataclasses import dataclass
from types import TracebackType
from typing import TYPE_CHECKING, Any, Iterator, Mapping, NamedTuple, SupportsIndex, Union, overload

import numpy as np

from . import _core
from ._sampleinfo import parse_sample_fields
from .exceptions import IndexOutOfRangeError, InvalidArgumentError

if TYPE_CHECKING:
    import pandas

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


@dataclass(frozen=True)
class MethodDetector:
    """One entry of the method record's detector table (see :attr:`Acquisition.method`).

    Attributes
    ----------
    entry : int
        The entry's position in the table, 0 to 7.
    kind : str
        ``"LC1"`` or ``"LC2"`` (LC detectors), ``"MS"``, or ``"other"``.
    kind_code : int
        The record's number for the kind (1 and 2: LC; 3 and 4: MS).
    name : str
        The detector's name (``"DAD1"``).
    instrument : str
        The instrument of its kind (``"DuzU2 Demo LC"``), empty where the record has none.
    wavelength_nm : int or None
        The wavelength of an LC detector that has one, in nm; None otherwise.
    trace_ids : tuple of int
        The ids of the declarations this entry describes.
    """

    entry: int
    kind: str
    kind_code: int
    name: str
    instrument: str
    wavelength_nm: int | None
    trace_ids: tuple[int, ...]

    @classmethod
    def _from_core(cls, d: dict[str, Any]) -> "MethodDetector":
        return cls(entry=d["entry"], kind=d["kind"], kind_code=d["kind_code"], name=d["name"],
                   instrument=d["instrument"], wavelength_nm=d["wavelength_nm"],
                   trace_ids=tuple(d["trace_ids"]))


@dataclass(frozen=True)
class AcquisitionMethod:
    """The method record of an acquisition, as ``duzu2 info`` shows it.

    Attributes
    ----------
    flow_rate : float
        The flow rate, in :attr:`flow_rate_unit`.
    flow_rate_unit : str
        ``"mL/min"``, the unit the record holds the flow rate in.
    detectors : tuple of MethodDetector
        The non-empty entries of the detector table, in table order.
    """

    flow_rate: float
    flow_rate_unit: str
    detectors: tuple[MethodDetector, ...]

    @classmethod
    def _from_core(cls, d: dict[str, Any]) -> "AcquisitionMethod":
        return cls(flow_rate=d["flow_rate"], flow_rate_unit=d["flow_rate_unit"],
                   detectors=tuple(MethodDetector._from_core(x) for x in d["detectors"]))


@dataclass(frozen=True)
class TraceDeclaration:
    """One declared trace of an acquisition.

    Attributes
    ----------
    id : int
        The id to pass to :meth:`Acquisition.trace`.
    description, instrument, instrument_id : str
        As the library declares them (``"UV (254nm)"``, ``"DuzU2 Demo LC"``, ...).
    kind : str
        The trace kind: ``"chromatogram"``, ``"dad_chromatogram"``, ``"chromatogram_128"``,
        ``"pressure"``, ``"solvent_composition"``, ``"flow"``, ``"chromatogram_no_time_trace"``,
        ``"none"``, or ``"type_<code>"`` for a code the library does not name.
    kind_code : int
        The library's number for the kind.
    unit : str
        The quantity the values measure: ``"detector_signal"``, ``"pressure"``, ``"flow"``,
        ``"solvent_composition"``, ``"wavelength"``, ``"none"`` or ``"unit_<code>"``.
    unit_code : int
        The library's number for the unit.
    time_offset : float
        The declaration's time offset in minutes (also :attr:`time_offset_min`); the times of
        :meth:`Acquisition.trace` do not have it applied (see :meth:`Trace.times_as`).
    column, pump, solvent : int or None
        The column of a column trace, the pump of pump and solvent traces, the solvent of a
        solvent trace; None otherwise.
    unit_symbol : str
        The physical unit of the values, as the ``duzu2`` command writes it: ``"mAU"``,
        ``"counts"`` (a mass spectrometer's signal), ``"bar"``, ``"µL/min"``, ``"%"``; empty
        for values without unit.
    detector : MethodDetector or None
        The method's detector entry that this chromatogram comes from (its name and
        wavelength); None for other traces, or when the method record cannot be read.
    """

    id: int
    description: str
    instrument: str
    instrument_id: str
    kind: str
    kind_code: int
    unit: str
    unit_code: int
    time_offset: float
    column: int | None = None
    pump: int | None = None
    solvent: int | None = None
    unit_symbol: str = ""
    detector: MethodDetector | None = None

    @property
    def time_offset_min(self) -> float:
        """The time offset in minutes (the same number as :attr:`time_offset`)."""
        return self.time_offset

    @classmethod
    def _from_core(cls, d: dict[str, Any]) -> "TraceDeclaration":
        detector = d["detector"]
        return cls(id=d["trace_id"], description=d["description"], instrument=d["instrument"],
                   instrument_id=d["instrument_id"], kind=d["kind"], kind_code=d["kind_code"],
                   unit=d["unit"], unit_code=d["unit_code"], time_offset=d["time_offset"],
                   column=d["column"], pump=d["pump"], solvent=d["solvent"],
                   unit_symbol=d["unit_symbol"],
                   detector=None if detector is None else MethodDetector._from_core(detector))


class Trace:
    """The times and values of one trace, as read by one request.

    ``times`` (seconds, no time offset applied) and ``values`` (in the trace's unit) are
    read-only ``numpy.float64`` arrays over the library's own memory: no copy was made, and
    the memory lives as long as either array does. A trace without time trace whose times the
    file cannot give has empty ``times`` and all its ``values``. Unpacks as
    ``times, values = acq.trace(0)``.
    """

    __slots__ = ("declaration", "times", "values")

    def __init__(self, declaration: TraceDeclaration | None, times: np.ndarray,
                 values: np.ndarray) -> None:
        self.declaration = declaration
        self.times = times
        self.values = values

    def __iter__(self) -> Iterator[np.ndarray]:
        yield self.times
        yield self.values

    def times_as(self, minutes: bool = False, apply_offsets: bool = False) -> np.ndarray:
        """The times as the ``duzu2`` command writes them with ``--minutes`` and
        ``--apply-offsets``: with ``apply_offsets`` the declaration's time offset (minutes)
        added, with ``minutes`` in minutes. A new read-only array; :attr:`times` stays in
        seconds."""
        offset = self.declaration.time_offset if self.declaration is not None else 0.0
        return _scaled(self.times, minutes, apply_offsets, offset)

    def __len__(self) -> int:
        return len(self.values)

    def __repr__(self) -> str:
        name = self.declaration.description if self.declaration else "?"
        return f"<duzu2.Trace {name!r}: {len(self.values)} points>"


class Spectrum(NamedTuple):
    """One spectrum: its index in the source, its time (seconds) and its intensities (a
    read-only float64 array, one per wavelength)."""

    index: int
    time: float
    intensities: np.ndarray


class SpectraWindow:
    """The spectra whose time lies in a window (bounds included), read in one pass.

    Attributes
    ----------
    indices : numpy.ndarray
        Each row's index in the source (int64).
    times : numpy.ndarray
        Each row's time in seconds.
    wavelengths : numpy.ndarray
        The wavelength axis (nm).
    intensities : numpy.ndarray
        Read-only float64 matrix, one row per spectrum, one column per wavelength.
    from_s, to_s : float or None
        The window asked for; None where it is open.
    """

    def __init__(self, indices: np.ndarray, times: np.ndarray, wavelengths: np.ndarray,
                 intensities: np.ndarray, from_s: float | None, to_s: float | None) -> None:
        self.indices = indices
        self.times = times
        self.wavelengths = wavelengths
        self.intensities = intensities
        self.from_s = from_s
        self.to_s = to_s

    def __len__(self) -> int:
        return len(self.times)

    def to_pandas(self) -> "pandas.DataFrame":
        """The spectra as a frame indexed by time (``time_s``), one column per wavelength
        (``wavelength_nm``). The frame holds a copy, so it may be changed freely."""
        return _spectra_frame(self.times, self.wavelengths, self.intensities)

    def __repr__(self) -> str:
        return (f"<duzu2.SpectraWindow {len(self)} spectra x {len(self.wavelengths)} "
                f"wavelengths, {self.from_s} to {self.to_s} s>")


class Spectra:
    """The spectra of an acquisition's spectrum source.

    ``wavelengths`` is the axis (nm); ``times`` the time of each spectrum (seconds), read
    once on first use; ``intensities`` the matrix of all spectra (spectra x wavelengths), read
    in one pass in C++ on first use and then kept by this object. ``spectra[i]`` reads one
    spectrum anew; :meth:`window` reads the spectra of a time window. Every read raises the
    library's :class:`~duzu2.InvalidOperationError` once the acquisition is closed.
    """

    def __init__(self, handle: "_core.Analysis", source: dict[str, Any]) -> None:
        # The engine only, not the Acquisition: no reference cycle, so that what this object
        # keeps goes the moment the last reference does.
        self._handle = handle
        self._collection_id: int = source["collection_id"]
        self.wavelengths: np.ndarray = source["wavelengths"]
        self.description: str = source["description"]
        self.instrument: str = source["instrument"]
        self.instrument_id: str = source["instrument_id"]
        #: The source's time offset in minutes (also :attr:`time_offset_min`); the times
        #: handed out do not have it applied (see :meth:`times_as`).
        self.time_offset: float = source["time_offset"]
        self.wavelength_unit: str = source["x_axis_unit"]
        self._count: int = source["count"]
        self._times: np.ndarray | None = None
        self._intensities: np.ndarray | None = None

    def __len__(self) -> int:
        return self._count

    @property
    def time_offset_min(self) -> float:
        """The time offset in minutes (the same number as :attr:`time_offset`)."""
        return self.time_offset

    def times_as(self, minutes: bool = False, apply_offsets: bool = False) -> np.ndarray:
        """:attr:`times` as the ``duzu2`` command writes them with ``--minutes`` and
        ``--apply-offsets`` (see :meth:`Trace.times_as`)."""
        return _scaled(self.times, minutes, apply_offsets, self.time_offset)

    @property
    def times(self) -> np.ndarray:
        """The time (seconds) of every spectrum, read-only float64."""
        handle = _open_handle(self._handle)
        if self._times is None:
            self._times = handle.spectrum_times(self._collection_id)
        return self._times

    @property
    def intensities(self) -> np.ndarray:
        """All spectra as a read-only float64 matrix (spectra x wavelengths)."""
        handle = _open_handle(self._handle)
        if self._intensities is None:
            _, times, matrix = handle.spectra_matrix(self._collection_id)
            self._times = times
            self._intensities = matrix
        return self._intensities

    @overload
    def __getitem__(self, index: SupportsIndex) -> Spectrum: ...
    @overload
    def __getitem__(self, index: slice) -> list[Spectrum]: ...

    def __getitem__(self, index: SupportsIndex | slice) -> Spectrum | list[Spectrum]:
        """One spectrum by its index (negative counts from the end), read anew; a slice gives
        a list of spectra, as slices of a sequence do. An index is an integer (a time is not:
        see :meth:`window`); out of range raises :class:`~duzu2.IndexOutOfRangeError`."""
        handle = _open_handle(self._handle)
        if isinstance(index, slice):
            return [self._read(handle, i) for i in range(*index.indices(self._count))]
        wanted = _integer(index, "a spectrum index")
        i = wanted + self._count if wanted < 0 else wanted
        if not 0 <= i < self._count:
            valid = (f"valid indices are 0 to {self._count - 1} (or -{self._count} to -1)"
                     if self._count else "the source holds no spectra")
            raise IndexOutOfRangeError(
                f"spectrum index {wanted} is out of range: {valid}, number of spectra is "
                f"{self._count}")
        return self._read(handle, i)

    def _read(self, handle: "_core.Analysis", i: int) -> Spectrum:
        time, intensities = handle.spectrum(self._collection_id, i)
        return Spectrum(i, time, intensities)

    def __iter__(self) -> Iterator[Spectrum]:
        for i in range(self._count):
            yield self[i]

    def window(self, from_s: float | None = None, to_s: float | None = None) -> SpectraWindow:
        """The spectra whose time lies between ``from_s`` and ``to_s`` seconds, both
        included; None leaves that side open. Read in one pass, with the GIL released."""
        for name, bound in (("from_s", from_s), ("to_s", to_s)):
            if bound is not None and not np.isfinite(bound):
                raise InvalidArgumentError(f"{name} must be a finite number of seconds")
        if from_s is not None and to_s is not None and from_s > to_s:
            raise InvalidArgumentError("from_s must not be later than to_s")
        handle = _open_handle(self._handle)
        lo = None if from_s is None else float(from_s)
        hi = None if to_s is None else float(to_s)
        if lo is None and hi is None:
            # An open window: the whole matrix, read from the file anew.
            lo = -np.inf
        indices, times, matrix = handle.spectra_matrix(self._collection_id, lo, hi)
        return SpectraWindow(indices, times, self.wavelengths, matrix, from_s, to_s)

    def to_pandas(self, minutes: bool = False, apply_offsets: bool = False) -> "pandas.DataFrame":
        """All spectra as a frame indexed by time (``time_s``, or ``time_min`` with
        ``minutes``; ``apply_offsets`` adds the time offset, as :meth:`times_as`), one column
        per wavelength (``wavelength_nm``). The frame holds a copy, so it may be changed
        freely."""
        intensities = self.intensities
        return _spectra_frame(self.times_as(minutes, apply_offsets), self.wavelengths,
                              intensities, minutes)

    def __repr__(self) -> str:
        return f"<duzu2.Spectra {self._count} spectra x {len(self.wavelengths)} wavelengths>"


class Acquisition:
    """One open LC acquisition; made by :func:`duzu2.open`.

    A context manager: ``with duzu2.open(path) as acq: ...`` closes it at the end. Every
    request reads the files afresh; arrays are read-only views over the library's memory.
    Reads release the GIL, so several threads may read several acquisitions at once; threads
    sharing one acquisition take turns. After :meth:`close` every read raises
    :class:`~duzu2.InvalidOperationError` with the library's message.
    """

    def __init__(self, handle: "_core.Analysis", path: str) -> None:
        self._handle = handle
        self.path = path
        self._declarations = tuple(TraceDeclaration._from_core(d) for d in handle.declarations())
        self._by_id = {d.id: d for d in self._declarations}
        source = handle.spectrum_source()
        self._spectra = None if source is None else Spectra(handle, source)

    # -- life -------------------------------------------------------------------------------
    def close(self) -> None:
        """Close the acquisition's files. A second call does nothing."""
        self._handle.close()

    @property
    def closed(self) -> bool:
        """True once :meth:`close` has run."""
        return bool(self._handle.closed)

    def __enter__(self) -> "Acquisition":
        return self

    def __exit__(self, exc_type: type[BaseException] | None, exc: BaseException | None,
                 tb: TracebackType | None) -> None:
        self.close()

    def _open_handle(self) -> "_core.Analysis":
        return _open_handle(self._handle)

    # -- traces -----------------------------------------------------------------------------
    @property
    def traces(self) -> tuple[TraceDeclaration, ...]:
        """The trace declarations, in the library's order."""
        self._open_handle()
        return self._declarations

    def trace(self, trace: int | TraceDeclaration) -> Trace:
        """Read one trace afresh: its times (seconds) and values as read-only float64 arrays
        sharing the library's memory. ``trace`` is an id of :attr:`traces` (an integer, numpy's
        included; anything else raises TypeError) or a declaration. Raises
        :class:`~duzu2.IndexOutOfRangeError` for an id not in the table."""
        trace_id = trace.id if isinstance(trace, TraceDeclaration) else _integer(trace, "a trace id")
        handle = self._open_handle()
        if not _INT32_MIN <= trace_id <= _INT32_MAX:
            # Beyond what the library takes: refused in its words, with the table's size.
            raise IndexOutOfRangeError(
                f"Index for trace collection is out of range: index is {trace_id}, number of "
                f"traces is {len(self._declarations)}")
        times, values = handle.trace(trace_id)
        return Trace(self._by_id.get(trace_id), times, values)

    # -- spectra ----------------------------------------------------------------------------
    @property
    def spectra(self) -> Spectra | None:
        """The spectra, or None when the acquisition offers none."""
        self._open_handle()
        return self._spectra

    # -- sample information -----------------------------------------------------------------
    @property
    def sample_info(self) -> bytes:
        """The bytes of ``sampleinfo.xml`` exactly as they are, read anew (empty without
        the file)."""
        return self._open_handle().sample_info()

    @property
    def sample_fields(self) -> dict[str, str]:
        """The fields of ``sampleinfo.xml`` as ``{name: text}`` (see
        :func:`duzu2.parse_sample_fields`); empty without the file."""
        return parse_sample_fields(self.sample_info, os.path.join(os.path.dirname(self.path),
                                                                  "sampleinfo.xml"))

    # -- method -----------------------------------------------------------------------------
    @property
    def method(self) -> AcquisitionMethod:
        """The method record, read anew: the flow rate with its unit and the detector table,
        each detector with its name, wavelength and the declarations it describes. Raises the
        library's :class:`~duzu2.ComponentError` when the record cannot be read."""
        return AcquisitionMethod._from_core(self._open_handle().method())

    # -- signal and peaks (docs/peaks.md) -----------------------------------------------------
    def signal(self, wavelength: float, bandwidth: float = 4.0, reference: float | None = None,
               reference_bandwidth: float = 100.0) -> Trace:
        """A DAD chromatogram at any wavelength, as ``duzu2 signal`` makes it: per spectrum
        the mean absorbance over the band (nm, full width ``bandwidth``) less, with
        ``reference``, the mean over the reference band, in mAU, the spectrum linear between
        the axis points. A :class:`Trace` without declaration whose times are the spectra's
        (seconds). Raises :class:`~duzu2.InvalidArgumentError` for a band outside the axis
        (naming the axis range) and when the acquisition has no spectra."""
        spectra = self.spectra
        if spectra is None:
            raise InvalidArgumentError(f"the acquisition {self.path} has no spectra")
        values = _core.band_signal(spectra.wavelengths, spectra.intensities, float(wavelength),
                                   float(bandwidth),
                                   None if reference is None else float(reference),
                                   float(reference_bandwidth))
        values.flags.writeable = False
        return Trace(None, spectra.times, values)

    def peaks(self, trace: "int | TraceDeclaration | Trace", **parameters: Any) -> "pandas.DataFrame":
        """The peak table of a trace (an id, a declaration, or a :class:`Trace` such as
        :meth:`signal` gives) as a pandas DataFrame, a row per peak, with the columns of
        ``duzu2 peaks --format csv`` (times and widths in seconds, areas in the trace's unit
        times seconds, None where a figure does not apply). The parameters are those of
        docs/peaks.md: ``peak_width`` (s), ``threshold``, ``noise``, ``min_height``,
        ``min_area``, ``windows`` (a list of (from_s, to_s)), ``negative``, ``skim_ratio``,
        ``deconvolve``, ``dead_time`` (s), ``noise_window`` ((from_s, to_s)). ``frame.attrs``
        holds the noise (``noise``, ``peak_to_peak_noise``, ``noise_window_s``) and the
        ``peak_width_s`` and ``smoothing_points`` used. Raises
        :class:`~duzu2.InvalidArgumentError` for a trace with NaN, infinities or times that do
        not increase, and for a parameter out of its range."""
        import pandas as pd

        data = trace if isinstance(trace, Trace) else self.trace(trace)
        result = _core.find_peaks(data.times, data.values, **parameters)
        frame = pd.DataFrame(result.pop("columns"))
        frame.attrs.update(result)
        return frame

    # -- pandas -----------------------------------------------------------------------------
    def to_pandas(self, per_trace: bool = False, minutes: bool = False,
                  apply_offsets: bool = False) -> "pandas.DataFrame | dict[int, pandas.DataFrame]":
        """All traces as pandas data (pandas is imported only now).

        With ``per_trace=False`` one long frame with the columns ``trace_id``,
        ``description``, ``quantity`` (the declaration's :attr:`~TraceDeclaration.unit`,
        ``"detector_signal"``), ``unit`` (its :attr:`~TraceDeclaration.unit_symbol`,
        ``"mAU"``), ``time_s`` and ``value``, the traces one after the other; with
        ``per_trace=True`` a dict from trace id to a frame with the columns ``time_s`` and
        ``value``. ``minutes`` gives the times in minutes (the column ``time_min``) and
        ``apply_offsets`` adds each declaration's time offset, as ``duzu2 export --minutes
        --apply-offsets`` does. Where a damaged file gives a trace fewer times than values (or
        the reverse), the missing cells are NaN. The spectra are :meth:`Spectra.to_pandas`.
        """
        import pandas as pd

        time_column = "time_min" if minutes else "time_s"
        frames: dict[int, pd.DataFrame] = {}
        for decl in self.traces:
            trace = self.trace(decl.id)
            times, values = _equal_length(trace.times_as(minutes, apply_offsets), trace.values)
            frames[decl.id] = pd.DataFrame({time_column: times, "value": values})
        if per_trace:
            return frames
        columns = ["trace_id", "description", "quantity", "unit", time_column, "value"]
        parts = []
        for decl in self._declarations:
            frame = frames[decl.id]
            n = len(frame)
            parts.append(pd.DataFrame({
                "trace_id": np.full(n, decl.id, dtype=np.int32),
                "description": pd.Categorical([decl.description] * n),
                "quantity": pd.Categorical([decl.unit] * n),
                "unit": pd.Categorical([decl.unit_symbol] * n),
                time_column: frame[time_column].to_numpy(),
                "value": frame["value"].to_numpy(),
            }))
        if not parts:
            return pd.DataFrame(columns=columns)
        long = pd.concat(parts, ignore_index=True)
        for column in ("description", "quantity", "unit"):
            long[column] = long[column].astype(str)
        return long

    def __repr__(self) -> str:
        state = "closed" if self.closed else "open"
        return f"<duzu2.Acquisition {self.path!r} ({state}): {len(self._declarations)} traces>"


_INT32_MIN, _INT32_MAX = -(2**31), 2**31 - 1


def _integer(value: object, what: str) -> int:
    """``value`` as an int when it is an integer (numpy's included); TypeError for anything
    else, bool and floats such as a time in seconds among them."""
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{what} must be an integer, not bool")
    try:
        return operator.index(value)  # type: ignore[arg-type]
    except TypeError:
        raise TypeError(f"{what} must be an integer, not {type(value).__name__}") from None


def _open_handle(handle: "_core.Analysis") -> "_core.Analysis":
    """The handle, or the library's own error when it is closed."""
    if handle.closed:
        handle.declarations()  # raises the library's "already closed" error
    return handle


def _equal_length(times: np.ndarray, values: np.ndarray) -> tuple[np.ndarray, np.ndarray]:
    n = max(len(times), len(values))

    def pad(a: np.ndarray) -> np.ndarray:
        if len(a) == n:
            return a
        out = np.full(n, np.nan)
        out[:len(a)] = a
        return out

    return pad(times), pad(values)


def _scaled(times: np.ndarray, minutes: bool, apply_offsets: bool, offset_min: float) -> np.ndarray:
    if not minutes and not apply_offsets:
        return times
    return _core.scale_times(times, bool(minutes), float(offset_min), bool(apply_offsets))


def _spectra_frame(times: np.ndarray, wavelengths: np.ndarray, intensities: np.ndarray,
                   minutes: bool = False) -> "pandas.DataFrame":
    import pandas as pd

    return pd.DataFrame(np.array(intensities, copy=True),
                        index=pd.Index(np.array(times, copy=True),
                                       name="time_min" if minutes else "time_s"),
                        columns=pd.Index(np.array(wavelengths, copy=True), name="wavelength_nm"))


def resolve_unt_path(path: PathLike) -> str:
    """The ``.unt`` file that ``path`` names: ``path`` itself, or the one ``.unt`` file of
    the directory ``path``, by the ``duzu2`` command's own rule. Raises
    :class:`InvalidArgumentError` for a directory with none or several, for another file of
    an acquisition (``.u2``, ``.kws``, ``sampleinfo.xml``) and for what is not a regular file."""
    return os.fsdecode(_core.resolve_unt_path(_path_bytes(path)))


def _path_bytes(path: PathLike) -> bytes:
    """A path as the library takes it; a NUL, which no file name holds, is refused."""
    text = os.fsdecode(os.fspath(path))
    if "\0" in text:
        raise InvalidArgumentError("the path contains a NUL character")
    return os.fsencode(text)


def open(path: PathLike) -> Acquisition:  # noqa: A001 - the name users expect
    """Open an acquisition.

    Parameters
    ----------
    path : str or os.PathLike
        The acquisition's ``.unt`` file, or the directory holding exactly one ``.unt`` file.

    Returns
    -------
    Acquisition
        The open acquisition; use it in a ``with`` block or call :meth:`Acquisition.close`.

    Raises
    ------
    duzu2.Error
        The library's failure of the kind it met: :class:`~duzu2.InvalidArgumentError` for a
        missing file, :class:`~duzu2.ComponentError` for a damaged one, and so on.
    """
    handle = _core.Analysis(_path_bytes(path))  # finds the acquisition's files once
    try:
        return Acquisition(handle, os.fsdecode(handle.unt_path()))
    except BaseException:
        handle.close()
        raise


def peak_parameters(peaks: "bool | Mapping[str, Any] | None") -> "dict[str, Any] | None":
    """The ``peaks`` argument of :func:`export` and :func:`convert` as the library takes it:
    None for no peak table, a dict of :meth:`Acquisition.peaks` parameters otherwise (True:
    the defaults)."""
    if peaks is None or peaks is False:
        return None
    if peaks is True:
        return {}
    if isinstance(peaks, Mapping):
        return dict(peaks)
    raise InvalidArgumentError("peaks must be True, False, None or a dict of peak parameters")


def band_parameters(signal: "float | Mapping[str, Any] | None") -> "dict[str, Any] | None":
    """The ``signal`` argument of :func:`export` and :func:`convert` as the library takes it:
    None for no band signal, else a dict of :meth:`Acquisition.signal` parameters (a number:
    the wavelength)."""
    if signal is None:
        return None
    if isinstance(signal, Mapping):
        return dict(signal)
    if isinstance(signal, (int, float)) and not isinstance(signal, bool):
        return {"wavelength": float(signal)}
    raise InvalidArgumentError("signal must be None, a wavelength or a dict of band parameters")


def export(path: PathLike, out_dir: PathLike, formats: "str | list[str] | tuple[str, ...]" = ("csv",),
           force: bool = False, salvage: bool = False, minutes: bool = False,
           apply_offsets: bool = False, mzml_compression: "str | None" = None,
           mzml_precision: "int | None" = None,
           peaks: "bool | Mapping[str, Any] | None" = None,
           signal: "float | Mapping[str, Any] | None" = None,
           jobs: "int | None" = None) -> dict[str, Any]:
    """Export the whole acquisition into ``out_dir``, exactly as ``duzu2 export`` does.

    Parameters
    ----------
    path : str or os.PathLike
        The acquisition's ``.unt`` file, or the directory holding exactly one.
    out_dir : str or os.PathLike
        The directory to write into, created when missing; never the acquisition's own.
    formats : str or sequence of str
        The formats to write (``"csv"``, ``"json"``, ...), each once; a string may name
        several separated by commas.
    force : bool
        Write into a directory that is not empty, replacing files of the same name.
    salvage : bool
        Rescue a damaged acquisition, as ``duzu2 export --salvage``: every trace and spectrum
        that reads is exported, each one that does not is listed in the result and in
        ``manifest.json`` (marked ``"partial": true``) instead of raising. When the analysis
        cannot be opened the acquisition is read block by block and what cannot be told of a
        declaration is named in the manifest. An acquisition that reads whole is exported
        exactly as without it.
    minutes : bool
        Write times in minutes instead of seconds, as ``--minutes``.
    apply_offsets : bool
        Add each declaration's time offset to its times, as ``--apply-offsets``; the manifest
        says so. A format with no place for either option is refused.
    mzml_compression : {"none", "zlib"}, optional
        mzML: compress the binary arrays with zlib or not, as ``--mzml-compression``; the
        default (None) is ``"none"``. Only with ``"mzml"`` among the formats.
    mzml_precision : {64, 32}, optional
        mzML: write the binary arrays as 64-bit or 32-bit floats, as ``--mzml-precision``; the
        default (None) is 64. Only with ``"mzml"`` among the formats.
    peaks : bool or dict, optional
        A peak table per chromatogram trace in every format, as ``--peaks``: True for the
        default parameters, or a dict of the parameters of :meth:`Acquisition.peaks` (times in
        seconds, ``peak_width``, ``threshold``, ``windows``, ...). docs/cli.md says where each
        format holds it.
    signal : float or dict, optional
        The DAD band signal as one more trace in every format, as ``--wavelength``: the
        wavelength (nm), or a dict of the parameters of :meth:`Acquisition.signal`
        (``wavelength``, ``bandwidth``, ``reference``, ``reference_bandwidth``).
    jobs : int, optional
        The threads that format and write the CSV and JSON files while the acquisition is
        read, as ``-j``; the default (None) is one per core, 1 writes on one thread. The files
        are the same byte for byte whatever the number.

    Returns
    -------
    dict
        ``directory``, ``formats``, ``traces`` and ``spectra`` (how many were written),
        ``sample_info`` (whether sampleinfo.xml was copied) and ``files``: one dict per file
        (``name``, ``content``, ``format``, ``trace_id``), ``manifest.json`` last and not listed;
        ``partial`` (whether a rescue left something out), ``rescued`` (its summary, such as
        ``"rescued 12 of 13 traces and 600 of 600 spectra"``, or None) and ``lost`` (one dict
        per trace, trace block or spectrum left out: ``what``, ``kind``, ``message``).

    Raises
    ------
    duzu2.Error
        The library's errors; :class:`~duzu2.InvalidArgumentError` for a target directory
        that cannot be used, an unknown format, or an mzML option without ``"mzml"`` among the
        formats or outside its values; :class:`~duzu2.FileSystemError` for a file that cannot
        be written.
    """
    names = formats.split(",") if isinstance(formats, str) else list(formats)
    if jobs is not None and (isinstance(jobs, bool) or int(jobs) < 1):
        raise InvalidArgumentError(f"jobs must be at least 1, not {jobs!r}")
    return _core.export(_path_bytes(path), _path_bytes(out_dir), [str(n).strip() for n in names],
                        bool(force), bool(salvage), bool(minutes), bool(apply_offsets),
                        mzml_compression, mzml_precision, peak_parameters(peaks),
                        band_parameters(signal), 0 if jobs is None else int(jobs))
