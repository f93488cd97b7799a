#!/usr/bin/python3
"""Checks that every controlled-vocabulary term an mzML file uses exists, with the same name and
not obsolete, in the vocabularies given: every cvParam's accession and name, and every unit's.

  check_terms.py FILE.mzML psi-ms.obo unit.obo

Exit status 0 when all are found; each term that is not is printed.
"""
import sys
import xml.etree.ElementTree as ET


def read_obo(path):
    terms, term_id, in_term = {}, None, False
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\r\n")
        if line.startswith("["):
            in_term, term_id = line == "[Term]", None
        elif in_term and line.startswith("id: "):
            term_id = line[4:]
            terms[term_id] = {"name": None, "obsolete": False}
        elif in_term and term_id and line.startswith("name: "):
            terms[term_id]["name"] = line[6:]
        elif in_term and term_id and line == "is_obsolete: true":
            terms[term_id]["obsolete"] = True
    return terms


def main():
    vocabularies = {"MS": read_obo(sys.argv[2]), "UO": read_obo(sys.argv[3])}
    problems, used = set(), set()

    def check(cv_ref, accession, name):
        used.add(accession)
        term = vocabularies.get(cv_ref, {}).get(accession)
        if term is None:
            problems.add("%s %s (%s) is not in the vocabulary" % (cv_ref, accession, name))
        elif term["name"] != name:
            problems.add("%s is named %r there, %r here" % (accession, term["name"], name))
        elif term["obsolete"]:
            problems.add("%s (%s) is obsolete" % (accession, name))

    for _, element in ET.iterparse(sys.argv[1]):
        if element.tag.endswith("}cvParam"):
            check(element.get("cvRef"), element.get("accession"), element.get("name"))
        if element.tag.endswith("}cvParam") or element.tag.endswith("}userParam"):
            if element.get("unitAccession"):
                check(element.get("unitCvRef"), element.get("unitAccession"), element.get("unitName"))
        if element.tag.endswith("}binary"):
            element.clear()
    for problem in sorted(problems):
        print(problem)
    print("check_terms: %d terms used, %d problems" % (len(used), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
