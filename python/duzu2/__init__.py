"""duzu2: one liquid-chromatography acquisition as numpy arrays and pandas frames.

>>> import duzu2
>>> with duzu2.open("build/demo") as acq:
...     trace = acq.trace(0)              # trace.times (s), trace.values: read-only float64
...     spectra = acq.spectra             # None without spectra
...     matrix = spectra.intensities      # spectra x wavelengths, spectra.wavelengths (nm)

Arrays share the library's memory (no copy); every failure of the library is an exception
under :class:`duzu2.Error` with the library's own message. :func:`duzu2.convert` converts
whole archives, on local processes or on a Dask cluster. With ``salvage=True``,
:func:`duzu2.export` and :func:`duzu2.convert` rescue what a damaged acquisition still holds.
"""

from . import exceptions
from ._acquisition import (
    Acquisition,
    AcquisitionMethod,
    MethodDetector,
    Spectra,
    SpectraWindow,
    Spectrum,
    Trace,
    TraceDeclaration,
    export,
    open,
    resolve_unt_path,
)
from ._core import __version__
from .convert import convert
from ._sampleinfo import parse_sample_fields
from .exceptions import (
    ArgumentOutOfRangeError,
    ComponentError,
    DataError,
    Error,
    FileSystemError,
    IndexOutOfRangeError,
    InvalidArgumentError,
    InvalidOperationError,
    NotSupportedError,
    XmlFormatError,
)

__all__ = [
    "Acquisition",
    "AcquisitionMethod",
    "ArgumentOutOfRangeError",
    "ComponentError",
    "DataError",
    "Error",
    "FileSystemError",
    "IndexOutOfRangeError",
    "InvalidArgumentError",
    "InvalidOperationError",
    "MethodDetector",
    "NotSupportedError",
    "Spectra",
    "SpectraWindow",
    "Spectrum",
    "Trace",
    "TraceDeclaration",
    "XmlFormatError",
    "__version__",
    "convert",
    "exceptions",
    "export",
    "open",
    "parse_sample_fields",
    "resolve_unt_path",
]
