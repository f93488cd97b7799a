"""The failures of the DuzU2 library as Python exceptions.

Every failure kind of the library has a class of its own, named as the library names it,
all under :class:`Error`; ``str(e)`` is the library's message (for a :class:`ComponentError`,
the component's description of the failure with the message after it), ``e.message`` the
library's message exactly and ``e.kind`` the name of the kind (``"component error"``, ...).
Catch :class:`Error` to catch them all.
"""

from __future__ import annotations

__all__ = [
    "Error",
    "InvalidArgumentError",
    "NotSupportedError",
    "InvalidOperationError",
    "IndexOutOfRangeError",
    "ArgumentOutOfRangeError",
    "ComponentError",
    "FileSystemError",
    "XmlFormatError",
    "DataError",
]


class Error(Exception):
    """Base of every failure the duzu2 package raises."""

    kind: str = "error"

    @property
    def message(self) -> str:
        """The library's message, exactly as it words it."""
        return str(self.args[0]) if self.args else ""


class InvalidArgumentError(Error, ValueError):
    """An argument the library refuses: a missing or unusable file, an acquisition that lacks
    what was asked for."""

    kind = "invalid argument"


class NotSupportedError(Error):
    """Something the library does not do (an old file version, refresh)."""

    kind = "not supported"


class InvalidOperationError(Error):
    """A call that cannot be made now, such as any read after :meth:`Acquisition.close`."""

    kind = "invalid operation"


class IndexOutOfRangeError(Error, IndexError):
    """A trace id or spectrum index outside the acquisition's table."""

    kind = "index out of range"


class ArgumentOutOfRangeError(Error, ValueError):
    """An argument outside the range the library accepts (a spectrum collection id)."""

    kind = "argument out of range"


class ComponentError(Error):
    """The reader component failed: a damaged, truncated or unreadable file.

    ``str(e)`` says why: the component's description, then the library's message and the
    status, ``"<file>: trace block 5: checksum mismatch in bytes 39956 to 42379 (IDispatch
    error #4, status 0x80040204)"``, as the ``duzu2`` command's error line names it by its
    description.

    Attributes
    ----------
    status : int
        The component's status (an HRESULT, as an unsigned 32-bit number: ``0x80040204``).
    description : str or None
        The component's own description of the failure, when it gave one.
    """

    kind = "component error"

    def __init__(self, message: str, status: int = 0, description: str | None = None) -> None:
        super().__init__(message)
        self.status = status
        self.description = description

    def __str__(self) -> str:
        if not self.description:
            return self.message
        return f"{self.description} ({self.message}, status 0x{self.status:08x})"

    def __repr__(self) -> str:
        return (f"ComponentError({self.message!r}, status=0x{self.status:08x}, "
                f"description={self.description!r})")


class FileSystemError(Error):
    """A file of the acquisition could not be found, opened or read.

    Attributes
    ----------
    errno : int
        The system's reason, as :mod:`errno` numbers it.
    """

    kind = "file system error"

    def __init__(self, message: str, errno: int = 0) -> None:
        super().__init__(message)
        self.errno = errno


class XmlFormatError(Error):
    """The ``.kws`` sample file (or ``sampleinfo.xml``, when parsed) is not a document that
    is accepted: not well-formed, a document type declaration, a value that is no number."""

    kind = "XML error"


class DataError(Error):
    """Data the package cannot put in the shape asked for, such as a spectrum whose length
    differs from the wavelength axis in the spectra matrix."""

    kind = "data error"
