#!/usr/bin/env bash
# Runs the end-to-end test programs (the analysis tests, the reliability tests, the export
# library's tests, the command-line tool's tests, with every duzu2 process they start, and the
# C interface's C test program) under
# valgrind memcheck. Any memory error or definite leak fails the run, and so does a program
# named here that the build did not make. The build dir is configured and built first when needed; use a
# build without sanitizers (valgrind and AddressSanitizer do not mix).
#
#   bash scripts/memcheck.sh [build-dir]       # build dir defaults to build-memcheck
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-build-memcheck}"

if ! command -v valgrind > /dev/null; then
  echo "valgrind is not installed (apt-get install valgrind)" >&2
  exit 1
fi
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
if grep -q '^DUZU2_SANITIZE:STRING=..*' "$build/CMakeCache.txt"; then
  echo "$build is a sanitizer build; memcheck needs one without" >&2
  exit 1
fi
cmake --build "$build" -j"$(nproc)"
build="$(cd "$build" && pwd)"  # the programs run in their own folders

# The longest first: the programs run side by side, as many at once as there are cores
# (valgrind runs each on one).
programs=(duzu2_cli_test duzu2_convert_test duzu2_reliability_test duzu2_analysis_test duzu2_reliability_fault_test
          duzu2_export_test duzu2_host_test duzu2_andi_test duzu2_mzml_test duzu2_plot_cli_test capi_test)
# The command's tests run the duzu2 binary: follow it into its own processes, but not into the
# system's programs (shells, python) that some tests start.
children=(--trace-children=yes "--trace-children-skip=/usr/*,/bin/*,/sbin/*")

# The arguments of a program: the gtest programs' brief output; the C interface's test program
# (compiled as C, no gtest) its fixtures, written beside it first without valgrind, and an empty
# scratch directory.
arguments_of() {
  local program="$1" path="$2"
  if [[ "$program" == capi_test ]]; then
    local dir; dir="$(dirname "$path")"
    "$dir/capi_fixtures" "$dir/memcheck-fixtures" > /dev/null
    rm -rf "$dir/memcheck-scratch" && mkdir -p "$dir/memcheck-scratch"
    echo "$dir/memcheck-fixtures $dir/memcheck-scratch"
  else
    echo "--gtest_brief=1"
  fi
}

# Runs one program under memcheck; its report goes to $build/memcheck-NAME.report, its verdict
# (0 clean, 1 not) to $build/memcheck-NAME.status.
check() {
  local program="$1" path="$2"
  local log="$build/memcheck-$program.log" report="$build/memcheck-$program.report"
  local arguments; arguments="$(arguments_of "$program" "$path")"
  # A child's exit status is the test's to judge, so every process's own summary is read too.
  if (cd "$(dirname "$path")" && valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
        --errors-for-leak-kinds=definite --show-leak-kinds=definite --num-callers=30 \
        "${children[@]}" --log-file="$log.%p" "./$program" $arguments) > "$report" 2>&1 &&
     cat "$log".* > "$log" && rm -f "$log".* &&
     ! grep -qE 'ERROR SUMMARY: [1-9]' "$log"; then
    echo "== memcheck: $program: $(grep -E 'ERROR SUMMARY' "$log" | tail -n 1 | sed 's/^==[0-9]*== //')" >> "$report"
    echo 0 > "$build/memcheck-$program.status"
  else
    if compgen -G "$log.*" > /dev/null; then cat "$log".* > "$log"; rm -f "$log".*; fi
    { echo "== memcheck: $program FAILED, see $log"
      grep -E 'ERROR SUMMARY: [1-9]|definitely lost' "$log" || true; } >> "$report"
    echo 1 > "$build/memcheck-$program.status"
  fi
}

status=0
ran=()
jobs_max="$(nproc)"
for program in "${programs[@]}"; do
  path="$(find "$build" -type f -name "$program" -perm -u+x | head -n 1)"
  if [[ -z "$path" ]]; then
    echo "== $program: not built" >&2
    status=1
    continue
  fi
  while [[ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]]; do wait -n || true; done
  echo "== memcheck: $program"
  check "$program" "$path" &
  ran+=("$program")
done
wait
for program in "${ran[@]}"; do
  cat "$build/memcheck-$program.report"
  if [[ "$(cat "$build/memcheck-$program.status" 2> /dev/null)" != 0 ]]; then status=1; fi
done
echo "== memcheck: ${#ran[@]} programs, $([[ $status == 0 ]] && echo clean || echo FAILED)"
exit $status
