#!/usr/bin/env bash
# Runs the end-to-end test programs (the analysis tests, the reliability tests and, when they
# are built, the command-line tool's tests) under valgrind memcheck. Any memory error or
# definite leak fails the run. The build dir is configured and built first when needed; use a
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

required=(duzu2_analysis_test duzu2_reliability_fault_test duzu2_reliability_test)
optional=(duzu2_tools_test)
status=0
ran=0
for program in "${required[@]}" "${optional[@]}"; do
  path="$(find "$build" -type f -name "$program" -perm -u+x | head -n 1)"
  if [[ -z "$path" ]]; then
    if [[ " ${required[*]} " == *" $program "* ]]; then
      echo "== $program: not built" >&2
      status=1
    fi
    continue
  fi
  echo "== memcheck: $program"
  log="$build/memcheck-$program.log"
  if (cd "$(dirname "$path")" && valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
        --errors-for-leak-kinds=definite --show-leak-kinds=definite --num-callers=30 \
        --log-file="$log" "./$program" --gtest_brief=1); then
    echo "== memcheck: $program: $(grep -E 'ERROR SUMMARY' "$log" | tail -n 1 | sed 's/^==[0-9]*== //')"
  else
    echo "== memcheck: $program FAILED, see $log" >&2
    grep -E 'ERROR SUMMARY|definitely lost' "$log" >&2 || true
    status=1
  fi
  ran=$((ran + 1))
done
echo "== memcheck: $ran programs, $([[ $status == 0 ]] && echo clean || echo FAILED)"
exit $status
