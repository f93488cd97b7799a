#!/usr/bin/python3
"""Checks an indexed mzML file byte by byte, without any mzML library: the fileChecksum is the
SHA-1 of every byte up to and including "<fileChecksum>", indexListOffset points at
"<indexList", every offset of the index points at the start tag of the spectrum or chromatogram
it names, and every spectrum and chromatogram of the document is in the index.

  check_index.py FILE.mzML

Exit status 0 when all holds; each problem is printed.
"""
import hashlib
import re
import sys


def main():
    data = open(sys.argv[1], "rb").read()
    problems = []
    opening = b"<fileChecksum>"
    at = data.rfind(opening)
    if at < 0:
        print("check_index: no fileChecksum")
        return 1
    end = data.find(b"</fileChecksum>", at)
    written = data[at + len(opening):end].decode("ascii")
    computed = hashlib.sha1(data[:at + len(opening)]).hexdigest()
    if written != computed:
        problems.append("fileChecksum %s, the bytes give %s" % (written, computed))
    match = re.search(rb"<indexListOffset>(\d+)</indexListOffset>", data)
    if not match:
        problems.append("no indexListOffset")
        offset_list = len(data)
    else:
        offset_list = int(match.group(1))
        if not data.startswith(b"<indexList ", offset_list):
            problems.append("indexListOffset %d points at %r" % (offset_list, data[offset_list:offset_list + 20]))
    indexed = {}
    for index in re.finditer(rb'<index name="(\w+)">(.*?)</index>', data[offset_list:], re.S):
        name = index.group(1).decode()
        for offset in re.finditer(rb'<offset idRef="([^"]*)">(\d+)</offset>', index.group(2)):
            item_id, position = offset.group(1).decode(), int(offset.group(2))
            tag = re.match(rb"<(spectrum|chromatogram)\s[^>]*?\bid=\"([^\"]*)\"", data[position:position + 4096])
            if not tag or tag.group(1).decode() != name or tag.group(2).decode() != item_id:
                problems.append("%s %s: offset %d points at %r" % (name, item_id, position, data[position:position + 40]))
            indexed[position] = name
    body = data[:offset_list]
    starts = {m.start(): m.group(1).decode() for m in re.finditer(rb"<(spectrum|chromatogram)\s", body)}
    if starts != indexed:
        missing = sorted(set(starts) - set(indexed))[:5]
        extra = sorted(set(indexed) - set(starts))[:5]
        problems.append("index and document differ: not indexed %s, indexed but no tag %s" % (missing, extra))
    for problem in problems[:50]:
        print(problem)
    print("check_index: %d offsets, checksum %s, %d problems" % (len(indexed), written, len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
