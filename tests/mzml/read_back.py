#!/usr/bin/python3
"""Reads an mzML export back with pymzml and compares every value with what duzu2 itself hands
out (`duzu2 trace ... --format json`, `duzu2 spectra --format json`).

  read_back.py FILE.mzML TRACES.json SPECTRA.json|- 64|32

At 64 bits every value must be the library's value bit for bit (NaN for NaN); at 32 bits the
library's value rounded to the nearest float. Pressures are in pascal: the library's bar times
100000, which is exact; absorbances (UV, DAD, the spectra) in absorbance units: the library's
mAU divided by 1000. The times are in the unit the JSON files name ("time_unit", written with
the same --minutes and --apply-offsets), with every time offset in minutes. The first MS
detector trace is the chromatogram "TIC", which pymzml's run["TIC"] finds. Exit status 0 when
everything matches; each mismatch is printed.
"""
import json
import math
import re
import sys

import numpy as np
import pymzml

PASCAL_PER_BAR = 100000.0
MAU_PER_AU = 1000.0
TIME_UNITS = {"s": ("UO:0000010", "second"), "min": ("UO:0000031", "minute")}
VALUE_ARRAYS = {  # the host unit's name -> the array the values are in
    "detector_signal": "intensity array",
    "none": "intensity array",
    "pressure": "pressure array",
    "flow": "flow rate array",
    "solvent_composition": "non-standard data array",
}
CHROMATOGRAM_TYPES = {  # accession per kind, as docs/cli.md lists them
    "pressure": "MS:1003019",
    "flow": "MS:1003020",
    "solvent_composition": "MS:1003020",
}

# What XML 1.0 cannot hold; the writer puts U+FFFD in its place.
NOT_IN_XML = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff]")

failures = []


def fail(message):
    failures.append(message)


def number(value):
    return float(value) if isinstance(value, str) else float(value)  # "NaN", "Infinity" too


def expected_array(values, precision):
    array = np.array([number(v) for v in values], dtype=np.float64)
    return array.astype(np.float32) if precision == 32 else array


def same(got, want):
    """Bit for bit, any NaN matching any NaN."""
    if got is None:
        return want.size == 0
    got = np.asarray(got)
    if got.dtype != want.dtype or got.shape != want.shape:
        return False
    nan_got, nan_want = np.isnan(got), np.isnan(want)
    if not np.array_equal(nan_got, nan_want):
        return False
    view = np.uint64 if want.dtype == np.float64 else np.uint32
    return np.array_equal(got[~nan_got].view(view), want[~nan_want].view(view))


def decode(item, array_name):
    return item._decode(*item._get_encoding_parameters(array_name))


def cv_params(element):
    return {p.get("accession"): p for p in element.iter() if p.tag.endswith("}cvParam")}


def own_cv_params(element):
    return {p.get("accession"): p for p in element if p.tag.endswith("}cvParam")}


def is_ms(trace):
    return trace["unit"] == "detector_signal" and trace["description"].startswith("MS (")


def is_absorbance(trace):
    return trace["unit"] == "detector_signal" and not is_ms(trace)


def array_params(item, array_name):
    for array in item.element.iter():
        if array.tag.endswith("}binaryDataArray"):
            for param in array:
                if param.tag.endswith("}cvParam") and param.get("name") == array_name:
                    return param
    return None


def check_time_offset(item, where, offset):
    params = [p for p in item.element if p.tag.endswith("}userParam") and p.get("name") == "time offset"]
    if len(params) != 1 or number(params[0].get("value")) != number(offset) or \
            params[0].get("unitAccession") != "UO:0000031":
        fail("%s: time offset %r, want %r in minutes (UO:0000031)" % (
            where, [dict(p.attrib) for p in params], offset))


def check_chromatogram(chrom, trace, precision, time_unit, want_id):
    trace_id = int(trace["trace_id"])
    where = "trace %d" % trace_id
    if chrom.ID != want_id:
        fail("%s: id %r, want %r" % (where, chrom.ID, want_id))
    check_time_offset(chrom, where, trace["time_offset"])
    params = own_cv_params(chrom.element)
    title = params.get("MS:1000809")
    if title is None or title.get("value") != NOT_IN_XML.sub("\ufffd", trace["description"]):
        fail("%s: chromatogram title %r" % (where, None if title is None else title.get("value")))
    kind = CHROMATOGRAM_TYPES.get(trace["unit"])
    if kind and kind not in params:
        fail("%s: chromatogram type %s missing" % (where, kind))
    if trace["unit"] == "detector_signal":
        want_type = "MS:1000235" if trace["description"].startswith("MS (") else "MS:1000812"
        if want_type not in params:
            fail("%s: chromatogram type %s missing" % (where, want_type))
    times = expected_array(trace["times_" + time_unit], precision)
    if not same(decode(chrom, "time array"), times):
        fail("%s: times differ" % where)
    unit = array_params(chrom, "time array")
    if unit is None or unit.get("unitAccession") != TIME_UNITS[time_unit][0]:
        fail("%s: time array unit %r" % (where, None if unit is None else unit.get("unitAccession")))
    values = np.array([number(v) for v in trace["values"]], dtype=np.float64)
    if trace["unit"] == "pressure":
        values = values * PASCAL_PER_BAR
    if is_absorbance(trace):
        values = values / MAU_PER_AU
        unit = array_params(chrom, "intensity array")
        if unit is None or unit.get("unitAccession") != "UO:0000269":
            fail("%s: absorbance without absorbance unit" % where)
    got = decode(chrom, VALUE_ARRAYS.get(trace["unit"], "intensity array"))
    if not same(got, values.astype(np.float32) if precision == 32 else values):
        fail("%s: values differ" % where)
    if is_absorbance(trace) and precision == 64 and got is not None:
        back = (np.asarray(got) * MAU_PER_AU).astype(np.float32).astype(np.float64)
        if not same(back, expected_array(trace["values"], 64)):
            fail("%s: AU x 1000, rounded to a float, is not the library's mAU" % where)
    if trace["unit"] == "pressure" and precision == 64 and got is not None:
        back = np.asarray(got) / PASCAL_PER_BAR
        if not same(back, expected_array(trace["values"], 64)):
            fail("%s: pascal does not divide back to the library's bar exactly" % where)


def check_spectrum(spectrum, index, time, time_unit, time_offset, axis, intensities, precision):
    where = "spectrum %d" % index
    if spectrum.ID != index and spectrum.get("id", None) not in (None, "index=%d" % index):
        fail("%s: id %r" % (where, spectrum.ID))
    check_time_offset(spectrum, where, time_offset)
    value, unit = spectrum.scan_time
    if unit != TIME_UNITS[time_unit][1] or not (value == number(time) or (math.isnan(value) and math.isnan(number(time)))):
        fail("%s: scan start time %r %s, want %r %s" % (where, value, unit, time, time_unit))
    # pymzml reads the time as a float from the text; the text itself is the exact double.
    start = [p for p in spectrum.element.iter() if p.tag.endswith("}cvParam") and p.get("accession") == "MS:1000016"]
    if len(start) != 1 or start[0].get("unitAccession") != TIME_UNITS[time_unit][0]:
        fail("%s: scan start time unit %r" % (where, [dict(p.attrib) for p in start]))
    if "MS:1000806" not in own_cv_params(spectrum.element):
        fail("%s: not an absorption spectrum" % where)
    if not same(spectrum.get_array("wavelength array"), expected_array(axis, precision)):
        fail("%s: wavelengths differ" % where)
    absorbance = np.array([number(v) for v in intensities], dtype=np.float64) / MAU_PER_AU
    got = decode(spectrum, "intensity array")
    if not same(got, absorbance.astype(np.float32) if precision == 32 else absorbance):
        fail("%s: intensities differ" % where)
    if precision == 64 and got is not None:
        back = (np.asarray(got) * MAU_PER_AU).astype(np.float32).astype(np.float64)
        if not same(back, expected_array(intensities, 64)):
            fail("%s: AU x 1000, rounded to a float, is not the library's mAU" % where)
    unit = array_params(spectrum, "intensity array")
    if unit is None or unit.get("unitAccession") != "UO:0000269":
        fail("%s: absorbance without absorbance unit" % where)


def main():
    path, traces_path, spectra_path, precision = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    with open(traces_path, encoding="utf-8") as f:
        traces_json = json.load(f, parse_int=float)  # "-0" stays a negative zero
    traces = traces_json["traces"]
    time_unit = traces_json.get("time_unit", "s")
    spectra = None
    if spectra_path != "-":
        with open(spectra_path, encoding="utf-8") as f:
            spectra = json.load(f, parse_int=float)
    want_spectra = spectra["spectra"] if spectra else []
    if not traces and not want_spectra:
        # pymzml 2.5 cannot open a document whose run is empty (it fails looking for its first
        # element); such a document is checked by the schema and check_index.py alone.
        print("read_back: nothing to read back")
        return 0
    run = pymzml.run.Reader(path, skip_chromatogram=False)
    got_spectra, got_chromatograms = [], []
    for item in run:
        # pymzml hands out both kinds; the element each came from tells them apart.
        (got_chromatograms if item.element.tag.endswith("}chromatogram") else got_spectra).append(item)
    if len(got_chromatograms) != len(traces):
        fail("%d chromatograms for %d traces" % (len(got_chromatograms), len(traces)))
    tic = next((trace for trace in traces if is_ms(trace)), None)
    for chrom, trace in zip(got_chromatograms, traces):
        want_id = "TIC" if trace is tic else "trace=%d" % int(trace["trace_id"])
        check_chromatogram(chrom, trace, precision, time_unit, want_id)
    if tic is not None:
        # The lookup by name that pymzml offers for the total ion current chromatogram.
        found = pymzml.run.Reader(path, skip_chromatogram=False)["TIC"]
        if found is None or not same(decode(found, "time array"), expected_array(tic["times_" + time_unit], precision)):
            fail("run['TIC'] does not give the MS trace %d" % int(tic["trace_id"]))
    if len(got_spectra) != len(want_spectra):
        fail("%d spectra, want %d" % (len(got_spectra), len(want_spectra)))
    for spectrum, want in zip(got_spectra, want_spectra):
        spectra_unit = spectra.get("time_unit", "s")
        check_spectrum(spectrum, int(want["index"]), want["time_" + spectra_unit], spectra_unit,
                       spectra["source"]["time_offset"], spectra["wavelengths_nm"], want["intensities"], precision)
    for message in failures[:50]:
        print(message)
    print("read_back: %d chromatograms, %d spectra, %d problems" % (len(got_chromatograms), len(got_spectra), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
