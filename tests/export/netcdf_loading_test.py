"""The netCDF library is loaded only by an export that writes ANDI files: a CSV export does
not load it (nor the thirty libraries it brings), an ANDI export does, and writes its file.
Seen through the dynamic loader's own report (LD_DEBUG=libs).

    netcdf_loading_test.py DUZU2

Exits 77 (skipped) where the loader does not report (not glibc's).
"""

import os
import subprocess
import sys
import tempfile

SKIP = 77


def loaded_libraries(duzu2, args):
    env = dict(os.environ, LD_DEBUG="libs")
    run = subprocess.run([duzu2, *args], capture_output=True, text=True, env=env)
    if run.returncode != 0:
        raise RuntimeError(f"duzu2 {' '.join(args)} failed: {run.stderr[-2000:]}")
    return [line for line in run.stderr.splitlines() if "find library=" in line]


def main(argv):
    duzu2 = argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        acq = os.path.join(tmp, "acq")
        subprocess.run([duzu2, "demo", acq], check=True, capture_output=True)
        csv = loaded_libraries(duzu2, ["export", acq, "--format", "csv", "-o",
                                       os.path.join(tmp, "csv")])
        if not csv:
            print("the dynamic loader reports nothing here")
            return SKIP
        andi_dir = os.path.join(tmp, "andi")
        andi = loaded_libraries(duzu2, ["export", acq, "--format", "andi", "-o", andi_dir])
        failures = []
        if any("libnetcdf" in line for line in csv):
            failures.append("a CSV export loaded the netCDF library")
        if not any("libnetcdf" in line for line in andi):
            failures.append("an ANDI export did not load the netCDF library")
        if not any(name.endswith(".cdf") for name in os.listdir(andi_dir)):
            failures.append("the ANDI export wrote no .cdf file")
    for message in failures:
        print(message, file=sys.stderr)
    if failures:
        return 1
    print(f"CSV: {len(csv)} libraries, no netCDF; ANDI: netCDF loaded, files written")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
