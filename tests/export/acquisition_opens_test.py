"""What one export opens of the acquisition, seen by strace: its directory is listed once and
its .unt file opened as the module opens it (its header check and its reader) and once more
by the mzML writer, which digests the file's bytes for the document's source file checksum.
A host that looked for the files again, or opened the .unt a second time through the reader
component (for the method record, say), fails here.

    acquisition_opens_test.py DUZU2

Exits 77 (skipped) when strace is missing or cannot trace here (a container without ptrace).
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def main(argv):
    duzu2 = argv[1]
    strace = shutil.which("strace")
    if not strace:
        print("strace is not installed")
        return SKIP
    with tempfile.TemporaryDirectory() as tmp:
        acq = os.path.join(tmp, "acq")
        subprocess.run([duzu2, "demo", acq], check=True, capture_output=True)
        log = os.path.join(tmp, "trace.txt")
        # A sanitizer build's leak check cannot run under ptrace; the other checks still do.
        env = dict(os.environ)
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        run = subprocess.run([strace, "-f", "-e", "trace=openat,open", "-o", log, duzu2,
                              "export", acq, "--format", "mzml", "-o",
                              os.path.join(tmp, "out")], capture_output=True, text=True,
                             env=env)
        if not os.path.exists(log) or os.path.getsize(log) == 0:
            print("strace could not trace here:", run.stderr.strip())
            return SKIP
        if run.returncode != 0:
            print(run.stderr, file=sys.stderr)
            return 1
        with open(log, encoding="utf-8", errors="replace") as f:
            opens = [line for line in f if "ENOENT" not in line]
    listings = [l for l in opens if re.search(rf'"{re.escape(acq)}/?"', l) and "O_DIRECTORY" in l]
    unt = [l for l in opens if f'"{acq}/demo.unt"' in l]
    failures = []
    if len(listings) != 1:
        failures.append(f"the acquisition's directory was listed {len(listings)} times, not once")
    if len(unt) != 3:
        failures.append(f"demo.unt was opened {len(unt)} times, not 3 (the module's header "
                        "check and reader, the mzML digest)")
    for message in failures:
        print(message, file=sys.stderr)
    if failures:
        print("".join(listings + unt), file=sys.stderr)
        return 1
    print("one listing, demo.unt opened 3 times")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
