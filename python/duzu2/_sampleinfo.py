"""The fields of ``sampleinfo.xml`` as a flat dict, read without any DTD or entity."""

from __future__ import annotations

from . import _core
from .exceptions import XmlFormatError


def parse_sample_fields(data: bytes, name: str) -> dict[str, str]:
    """Parse the bytes of ``sampleinfo.xml`` into ``{field: text}``, by the rule every export
    uses (mzML's sample parameters hold the same fields).

    Each element that holds text is a field, keyed by its path below the root (``"Vial"``,
    ``"Column/Length"``; the root's own text by the root's name); an attribute or namespace
    declaration is a field of its own keyed ``"Field@attribute"`` (the root's by the root's
    name, ``"SampleInfo@version"``); a repeated key gets ``[2]``, ``[3]``... A document type
    declaration is refused, so nothing outside the bytes is ever read. Empty bytes give an
    empty dict. Raises :class:`XmlFormatError` naming ``name``.
    """
    if not data:
        return {}
    fields, why = _core.sample_fields(bytes(data))
    if fields is None:
        raise XmlFormatError(f"{name}: {why}")
    return dict(fields)
