"""Reads DuzU2's ANDI exports back with Debian's netCDF tools and compares them with the library.

Exports the demo acquisition and the ANDI tests' small acquisitions (evenly and unevenly
spaced times) with ``duzu2 export --format andi``, then:

* ``--check ncdump``: ``ncdump -k`` says every file is netCDF classic and ``ncdump -h`` shows
  the template's dimension, variables and attributes;
* ``--check errors``: bad input (a damaged trace file, a file that is no acquisition, a
  missing one) gives the same error line and exit status as the CSV format, and nothing is
  written;
* ``--check netcdf4``: netCDF4-python reads every file, and every value and every time is
  compared with what ``duzu2 trace ACQ ID --format json`` returns for that trace: values as
  the file's 32-bit floats, times from ``actual_delay_time + i * actual_sampling_interval``
  (within the documented tolerance) or, for uneven times, from ``raw_data_retention``; once
  as exported plainly and once with ``--minutes --apply-offsets`` (times in minutes, each
  declaration's offset added). The method's detectors (``duzu2 info --json``), the units, the
  injection volume and each file's manifest entry are compared too.

Run with /usr/bin/python3 (Debian's python3-netcdf4 and python3-numpy):

    /usr/bin/python3 check_andi_export.py --check netcdf4 --duzu2 build/tools/duzu2 \
        --acquisitions build/tests/andi/duzu2_andi_acquisitions
"""

import argparse
import datetime
import json
import math
import os
import subprocess
import sys
import tempfile

UNIFORM_TOLERANCE = 1e-3  # of a sampling interval, as the writer decides

TEXT_ATTRIBUTES = [
    "dataset_completeness", "aia_template_revision", "netcdf_revision", "languages",
    "administrative_comments", "dataset_origin", "dataset_owner", "dataset_date_time_stamp",
    "injection_date_time_stamp", "experiment_title", "operator_name", "separation_experiment_type",
    "company_method_name", "company_method_id", "pre_experiment_program_name",
    "post_experiment_program_name", "source_file_reference", "sample_id_comments", "sample_id",
    "sample_name", "sample_type", "detection_method_table_name", "detection_method_comments",
    "detection_method_name", "detector_name", "detector_unit", "raw_data_table_name", "retention_unit",
]
SCALARS = ["detector_maximum_value", "detector_minimum_value", "actual_run_time_length",
           "actual_sampling_interval", "actual_delay_time"]
TIME_VARIABLES = ["actual_run_time_length", "actual_sampling_interval", "actual_delay_time",
                  "raw_data_retention"]
VALUE_VARIABLES = ["ordinate_values", "detector_maximum_value", "detector_minimum_value"]
CHROMATOGRAMS = {"chromatogram", "dad_chromatogram", "chromatogram_128", "chromatogram_no_time_trace"}
# The injection volume of each acquisition's sampleinfo.xml, in uL; none for "uneven" (it has none).
INJECTION_VOLUMES = {"demo": 2.0, "even": 5.0}
UNITS = {"pressure": "bar", "flow": "uL/min", "solvent_composition": "%"}


class Failures:
    def __init__(self):
        self.lines = []

    def check(self, condition, message):
        if not condition:
            self.lines.append(message)
        return condition


def run(args, **kwargs):
    result = subprocess.run(args, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        raise SystemExit(f"{' '.join(args)} failed ({result.returncode}): {result.stderr}")
    return result.stdout


def number(value):
    """A JSON number of DuzU2, with the words it uses for values that are not finite."""
    return {"NaN": math.nan, "Infinity": math.inf, "-Infinity": -math.inf}.get(value, value)


def same_float32(a, b):
    import numpy
    a, b = numpy.float32(a), numpy.float32(b)
    return (numpy.isnan(a) and numpy.isnan(b)) or a == b


def make_acquisitions(options, work):
    """The acquisitions to export: the demo and the ANDI tests' own."""
    demo = os.path.join(work, "demo")
    run([options.duzu2, "demo", demo])
    run([options.acquisitions, work])
    return [demo, os.path.join(work, "even"), os.path.join(work, "uneven")]


def export(options, acquisition, work, extra=()):
    out = os.path.join(work, "export-" + os.path.basename(acquisition) + "".join(extra))
    run([options.duzu2, "export", acquisition, "-o", out, "--format", "andi", *extra])
    with open(os.path.join(out, "manifest.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    return out, manifest


def check_ncdump(failures, path):
    kind = run(["ncdump", "-k", path]).strip()
    failures.check(kind == "classic", f"{path}: ncdump -k says {kind!r}, not 'classic'")
    header = run(["ncdump", "-h", path])
    for needle in ["point_number = ", "float ordinate_values(point_number) ;",
                   "ordinate_values:uniform_sampling_flag = ", ':dataset_completeness = "C1" ;',
                   ':aia_template_revision = "1.0" ;', ':retention_unit = "Seconds" ;']:
        failures.check(needle in header, f"{path}: ncdump -h shows no {needle!r}")
    for name in SCALARS:
        failures.check(f"float {name} ;" in header, f"{path}: ncdump -h shows no scalar {name}")
    for name in TEXT_ATTRIBUTES:
        failures.check(f":{name} = " in header, f"{path}: ncdump -h shows no attribute {name}")
    uniform = 'uniform_sampling_flag = "Y"' in header
    failures.check(uniform == ("raw_data_retention" not in header),
                   f"{path}: raw_data_retention must be there exactly when the flag is N")
    return uniform


def expected_unit(declaration):
    if declaration["unit"] in UNITS:
        return UNITS[declaration["unit"]]
    if declaration["unit"] == "detector_signal":
        description = declaration["description"]
        if declaration["type"] == "chromatogram_128" or description.startswith("MS ("):
            return "counts"
        if description.startswith(("UV (", "DAD (")) or declaration["type"] == "dad_chromatogram":
            return "mAU"
    return ""


def detectors_of(info):
    """The method's detector entry of each trace id, as the analysis assigns them: the
    chromatograms in table order take the non-empty entries in order."""
    entries = iter(info["method"]["detectors"]) if info.get("method") else iter(())
    found = {}
    for declaration in info["declarations"]:
        if declaration["type"] in CHROMATOGRAMS:
            found[declaration["trace_id"]] = next(entries, None)
    return found


def check_netcdf4(failures, options, acquisition, out, manifest, entry, minutes_and_offsets=False):
    import netCDF4
    import numpy

    path = os.path.join(out, entry["path"])
    trace_id = entry["trace_id"]
    library = json.loads(run([options.duzu2, "trace", acquisition, str(trace_id), "--format", "json"]))
    info = json.loads(run([options.duzu2, "info", acquisition, "--json"]))
    detector = detectors_of(info).get(trace_id)
    trace = library["traces"][0]
    offset_s = 60.0 * trace["time_offset"] if minutes_and_offsets else 0.0
    scale = 60.0 if minutes_and_offsets else 1.0
    unit = "min" if minutes_and_offsets else "s"
    times = [(number(t) + offset_s) / scale if offset_s or scale != 1.0 else number(t)
             for t in trace["times_s"]]
    values = [number(v) for v in trace["values"]]
    with netCDF4.Dataset(path, "r") as ds:
        ds.set_auto_mask(False)
        name = f"{entry['path']} of {os.path.basename(acquisition)}"
        failures.check(ds.data_model == "NETCDF3_CLASSIC", f"{name}: data model {ds.data_model}")
        for attribute in TEXT_ATTRIBUTES:
            failures.check(attribute in ds.ncattrs(), f"{name}: no global attribute {attribute}")
        failures.check(ds.dataset_completeness == "C1", f"{name}: dataset_completeness {ds.dataset_completeness}")
        failures.check(ds.retention_unit == ("Minutes" if minutes_and_offsets else "Seconds"),
                       f"{name}: retention_unit {ds.retention_unit}")
        failures.check(entry.get("time_unit", unit) == unit, f"{name}: manifest time_unit {entry.get('time_unit')}")
        failures.check(ds.detector_name == (detector["name"] if detector else trace["description"]),
                       f"{name}: detector_name {ds.detector_name!r}, method {detector}")
        wavelength = detector.get("wavelength_nm") if detector else None
        if wavelength:
            failures.check(int(ds.duzu2_detector_wavelength) == wavelength and ds.duzu2_detector_wavelength_unit == "nm"
                           and ds.detection_method_name.endswith(f" at {wavelength} nm"),
                           f"{name}: wavelength {getattr(ds, 'duzu2_detector_wavelength', None)} vs {wavelength}")
        else:
            failures.check("duzu2_detector_wavelength" not in ds.ncattrs(), f"{name}: a wavelength without one in the method")
        failures.check(float(ds.duzu2_flow_rate) == info["method"]["flow_rate"] and ds.duzu2_flow_rate_unit == "mL/min",
                       f"{name}: flow rate {ds.duzu2_flow_rate} vs {info['method']['flow_rate']}")
        volume = INJECTION_VOLUMES.get(os.path.basename(acquisition))
        if volume is None:
            failures.check("sample_injection_volume" not in ds.ncattrs(), f"{name}: an injection volume without one")
        else:
            failures.check(float(ds.sample_injection_volume) == volume and ds.duzu2_sample_injection_volume_unit == "uL",
                           f"{name}: sample_injection_volume {ds.sample_injection_volume}")
        failures.check("sample_amount" not in ds.ncattrs(), f"{name}: a sample amount, which no acquisition records")
        for attribute in ds.ncattrs():
            value = getattr(ds, attribute)
            failures.check(not isinstance(value, str) or "\u00b5" not in value, f"{name}: {attribute} holds a micro sign")
        for variable in TIME_VARIABLES:
            if variable in ds.variables:
                failures.check(ds[variable].units == unit, f"{name}: {variable} units {ds[variable].units!r}")
        value_unit = expected_unit(trace)
        for variable in VALUE_VARIABLES:
            got = getattr(ds[variable], "units", None)
            failures.check(got == (value_unit or None), f"{name}: {variable} units {got!r}, want {value_unit!r}")
        failures.check(ds.duzu2_time_offset_unit == "min"
                       and ds.duzu2_time_offset_applied == ("Y" if minutes_and_offsets else "N"),
                       f"{name}: time offset unit {ds.duzu2_time_offset_unit}, applied {ds.duzu2_time_offset_applied}")
        failures.check(ds.detector_unit == expected_unit(trace), f"{name}: detector_unit {ds.detector_unit!r}")
        failures.check(int(ds.duzu2_trace_id) == trace_id, f"{name}: duzu2_trace_id {ds.duzu2_trace_id}")
        failures.check(float(ds.duzu2_time_offset) == trace["time_offset"],
                       f"{name}: duzu2_time_offset {ds.duzu2_time_offset} vs {trace['time_offset']}")
        stamp = datetime.datetime.fromtimestamp(int(os.stat(manifest["acquisition"]["unt"]).st_mtime),
                                                datetime.timezone.utc).strftime("%Y%m%d%H%M%S+0000")
        failures.check(ds.dataset_date_time_stamp == stamp, f"{name}: stamp {ds.dataset_date_time_stamp} vs {stamp}")
        failures.check(ds.injection_date_time_stamp == stamp, f"{name}: injection stamp {ds.injection_date_time_stamp}")

        ordinate = ds.variables["ordinate_values"]
        flag = ordinate.uniform_sampling_flag
        failures.check(ordinate.dtype == numpy.float32, f"{name}: ordinate_values is {ordinate.dtype}")
        stored = ordinate[:]
        if not failures.check(len(stored) == len(values), f"{name}: {len(stored)} values, library {len(values)}"):
            return flag
        for i, (got, want) in enumerate(zip(stored, values)):
            if not failures.check(same_float32(got, want), f"{name}: value {i} is {got}, library {want}"):
                break
        finite = [numpy.float32(v) for v in values if math.isfinite(numpy.float32(v))]
        maximum = ds.variables["detector_maximum_value"][...]
        minimum = ds.variables["detector_minimum_value"][...]
        if finite:
            failures.check(maximum == max(finite) and minimum == min(finite), f"{name}: range {minimum}..{maximum}")

        delay = float(ds.variables["actual_delay_time"][...])
        interval = float(ds.variables["actual_sampling_interval"][...])
        run_length = float(ds.variables["actual_run_time_length"][...])
        if times:
            failures.check(same_float32(delay, times[0]), f"{name}: delay {delay}, first time {times[0]}")
            failures.check(same_float32(run_length, times[-1]), f"{name}: run length {run_length}, last time {times[-1]}")
        if flag == "Y":
            failures.check("raw_data_retention" not in ds.variables, f"{name}: raw_data_retention with flag Y")
            computed = delay + numpy.arange(len(times), dtype=numpy.float64) * interval
            tolerance = UNIFORM_TOLERANCE * abs(interval)
            for i, (got, want) in enumerate(zip(computed, times)):
                if not failures.check(abs(got - float(numpy.float32(want))) <= tolerance,
                                      f"{name}: time {i} is {got}, library {want} (tolerance {tolerance})"):
                    break
        else:
            failures.check(flag == "N", f"{name}: flag {flag!r}")
            retention = ds.variables["raw_data_retention"][:]
            failures.check(retention.dtype == numpy.float32, f"{name}: raw_data_retention is {retention.dtype}")
            for i, (got, want) in enumerate(zip(retention, times)):
                if not failures.check(same_float32(got, want), f"{name}: time {i} is {got}, library {want}"):
                    break
    return flag


def check_errors(options, work):
    """Bad input: the error of the CSV format, word for word, and no file written."""
    failures = Failures()
    demo = os.path.join(work, "demo")
    run([options.duzu2, "demo", demo])
    damaged = os.path.join(work, "damaged")
    os.makedirs(damaged)
    for name in os.listdir(demo):
        with open(os.path.join(demo, name), "rb") as f:
            data = bytearray(f.read())
        if name.endswith(".unt"):
            data[len(data) // 2] ^= 0x5A  # inside a trace block: its checksum fails
        with open(os.path.join(damaged, name), "wb") as f:
            f.write(data)
    not_acquisition = os.path.join(work, "notunt.unt")
    with open(not_acquisition, "w", encoding="utf-8") as f:
        f.write("not an acquisition")
    cases = {"damaged": damaged, "not an acquisition": not_acquisition,
             "missing": os.path.join(work, "nothing.unt")}
    for case, acquisition in cases.items():
        outcomes = {}
        for fmt in ("csv", "andi"):
            out = os.path.join(work, f"out-{fmt}-{len(outcomes)}-{case.replace(' ', '-')}")
            result = subprocess.run([options.duzu2, "export", acquisition, "-o", out, "--format", fmt],
                                    capture_output=True, text=True)
            outcomes[fmt] = (result.returncode, result.stderr.replace(out, "OUT"))
            written = os.listdir(out) if os.path.isdir(out) else []
            failures.check(not written, f"{case}, {fmt}: wrote {written}")
        failures.check(outcomes["andi"] == outcomes["csv"], f"{case}: andi {outcomes['andi']} but csv {outcomes['csv']}")
        failures.check(outcomes["andi"][0] == 1 and outcomes["andi"][1].startswith("duzu2: error: "),
                       f"{case}: {outcomes['andi']}")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", choices=["ncdump", "netcdf4", "errors"], required=True)
    parser.add_argument("--duzu2", required=True)
    parser.add_argument("--acquisitions", required=True, help="the program writing the tests' acquisitions")
    options = parser.parse_args()

    if options.check == "errors":
        with tempfile.TemporaryDirectory(prefix="duzu2-andi-") as work:
            failures = check_errors(options, work)
        print("\n".join(failures.lines) if failures.lines else "andi export: bad input gives the errors of csv")
        return 1 if failures.lines else 0

    failures = Failures()
    flags = {}
    files = 0
    with tempfile.TemporaryDirectory(prefix="duzu2-andi-") as work:
        variants = [False, True] if options.check == "netcdf4" else [False]
        for acquisition, minutes_and_offsets in [(a, v) for a in make_acquisitions(options, work) for v in variants]:
            extra = ("--minutes", "--apply-offsets") if minutes_and_offsets else ()
            out, manifest = export(options, acquisition, work, extra)
            entries = [f for f in manifest["files"] if f["content"] == "trace"]
            failures.check(len(entries) == len(manifest["declarations"]) and entries,
                           f"{acquisition}: {len(entries)} trace files for {len(manifest['declarations'])} declarations")
            for declaration in manifest["declarations"]:
                failures.check(declaration["file"].endswith(".cdf"), f"{acquisition}: manifest names {declaration['file']}")
            for entry in entries:
                failures.check(entry["format"] == "andi", f"{entry['path']}: format {entry['format']}")
                path = os.path.join(out, entry["path"])
                if options.check == "ncdump":
                    uniform = check_ncdump(failures, path)
                else:
                    uniform = check_netcdf4(failures, options, acquisition, out, manifest, entry,
                                            minutes_and_offsets) == "Y"
                flags.setdefault(os.path.basename(acquisition), set()).add(uniform)
                files += 1
    # Both ways of giving the times were exercised.
    failures.check(flags.get("demo") == {True}, f"the demo's times should all be even: {flags.get('demo')}")
    failures.check(False in flags.get("uneven", set()), "no file with uneven times was checked")
    failures.check(True in flags.get("even", set()), "no file with even times was checked")
    if failures.lines:
        print("\n".join(failures.lines[:50]))
        print(f"{len(failures.lines)} problems")
        return 1
    print(f"andi export read back by {options.check}: {files} files of {len(flags)} acquisitions, no problems")
    return 0


if __name__ == "__main__":
    sys.exit(main())
