#!/usr/bin/env bash
# Builds the whole-acquisition fuzz targets with clang++-14 under libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer: fuzz_acquisition (a host session on the module) and fuzz_capi (the
# C interface, include/duzu2/duzu2.h, over the same inputs). Runs the first for
# ${FUZZ_SECONDS:-120} seconds and the second for ${FUZZ_CAPI_SECONDS:-60}, each from the seed
# corpus fuzz/acquisition/corpus/, and prints the executions and the corpus size. Exits non-zero
# when a target finds anything (crash, sanitizer report, leak, an exception that is no failure
# kind of the module, a timeout) or does not build.
#
#   bash scripts/fuzz-acquisition.sh [build-dir]        # build dir defaults to build-fuzz-acq
#   FUZZ_SECONDS=600 bash scripts/fuzz-acquisition.sh   # a longer run
#
# The target's mutator makes the checksums of the mutated .unt and .u2 files right, so that
# mutations reach the checks behind them; inputs may grow to 1 MiB, past the spectra read-ahead
# window of 256 KiB (a seed's spectra file is larger than the window). The target runs with its
# own temporary directory, which must be empty when it ends: a fuzz target removes its scratch
# files.
#
# New inputs go to <build-dir>/corpus-<target>, findings to <build-dir>/findings-<target>/;
# the seed corpus in the source tree is only read. Keep every finding in the seed corpus, with
# its outcome in fuzz/acquisition/corpus-outcomes.txt, so that the ordinary test run replays it.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-build-fuzz-acq}"
sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

export CXX=clang++-14
cmake -S "$root" -B "$build" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDUZU2_BUILD_FUZZ=ON -DDUZU2_BUILD_TESTS=OFF -DDUZU2_BUILD_TOOLS=OFF \
  -DCMAKE_CXX_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build "$build" -j"$(nproc)" --target fuzz_acquisition fuzz_capi
build="$(cd "$build" && pwd)"  # the targets run inside it
seeds="$root/fuzz/acquisition/corpus"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

# Runs one target for a while; its verdict is the function's status.
run_target() {
  local name="$1" seconds="$2"
  local target
  target="$(find "$build" -type f -name "$name" -perm -u+x | head -n 1)"
  if [[ -z "$target" ]]; then
    echo "$name was not built (is its folder part of the build?)" >&2
    return 1
  fi
  local corpus="$build/corpus-$name" findings="$build/findings-$name"
  local log="$build/$name.log" scratch="$build/tmp-$name"
  rm -rf "$scratch"
  mkdir -p "$corpus" "$findings" "$scratch"

  echo "== $name: $seconds s from $seeds"
  local status=0
  if ! (cd "$build" && TMPDIR="$scratch" "$target" -max_total_time="$seconds" -timeout=10 \
          -rss_limit_mb=2048 -max_len=1048576 -artifact_prefix="$findings/" -print_final_stats=1 \
          "$corpus" "$seeds") 2>&1 | tee "$log"; then
    status=1
  fi
  if [[ -n "$(ls -A "$scratch")" ]]; then
    echo "== $name: left files in its temporary directory: $(ls -A "$scratch")" >&2
    status=1
  fi
  # pipefail gives the target's status through tee; a finding also leaves an artifact.
  if compgen -G "$findings/*" > /dev/null; then
    status=1
  fi

  local executions
  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  echo "== $name: ${executions:-?} executions, corpus of $(find "$corpus" -type f | wc -l) inputs" \
       "($(du -sk "$corpus" | cut -f1) KiB) plus $(find "$seeds" -type f | wc -l) seeds"
  if [[ $status != 0 ]]; then
    echo "== $name: FINDING, see $findings and $log" >&2
  fi
  return $status
}

status=0
run_target fuzz_acquisition "${FUZZ_SECONDS:-120}" || status=1
run_target fuzz_capi "${FUZZ_CAPI_SECONDS:-60}" || status=1
exit $status
