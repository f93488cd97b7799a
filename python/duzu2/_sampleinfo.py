"""The fields of ``sampleinfo.xml`` as a flat dict, read without any DTD or entity."""

from __future__ import annotations

from xml.parsers import expat

from .exceptions import XmlFormatError


def parse_sample_fields(data: bytes, name: str) -> dict[str, str]:
    """Parse the bytes of ``sampleinfo.xml`` into ``{field: text}``.

    Each element below the root that holds text or attributes is a field, keyed by its path
    below the root (``"Vial"``, ``"Column/Length"``); an attribute is a field of its own keyed
    ``"Field@attribute"``; a repeated field gets ``[2]``, ``[3]``... A document type
    declaration or entity declaration is refused, so nothing outside the bytes is ever read.
    Empty bytes give an empty dict. Raises :class:`XmlFormatError` naming ``name``.
    """
    if not data:
        return {}
    fields: dict[str, str] = {}
    seen: dict[str, int] = {}  # how many fields each key has had, so a repeat is named at once
    path: list[str] = []
    texts: list[list[str]] = []

    def refuse_doctype(*_args: object) -> None:
        raise XmlFormatError(f"{name}: a document type declaration is not accepted")

    def refuse_entity(*_args: object) -> None:
        raise XmlFormatError(f"{name}: an entity declaration is not accepted")

    def put(key: str, value: str) -> None:
        # A key holds no "[" (XML names cannot), so "Vial[2]" is never another field's key.
        n = seen.get(key, 0) + 1
        seen[key] = n
        fields[key if n == 1 else f"{key}[{n}]"] = value

    def start(tag: str, attributes: dict[str, str]) -> None:
        path.append(tag)
        texts.append([])
        if len(path) > 1:
            for attribute, value in attributes.items():
                put("/".join(path[1:]) + "@" + attribute, value)

    def end(_tag: str) -> None:
        text = "".join(texts.pop()).strip()
        if len(path) > 1 and text:
            put("/".join(path[1:]), text)
        path.pop()

    def characters(text: str) -> None:
        if texts:
            texts[-1].append(text)

    parser = expat.ParserCreate()
    parser.StartDoctypeDeclHandler = refuse_doctype
    parser.EntityDeclHandler = refuse_entity
    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.CharacterDataHandler = characters
    try:
        parser.Parse(data, True)
    except expat.ExpatError as e:
        raise XmlFormatError(f"{name}: {e}") from None
    return fields
