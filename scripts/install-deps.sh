#!/usr/bin/env bash
# Installs the Debian packages DuzU2 needs. Idempotent: installs only what is missing. As root it
# runs apt-get; otherwise it prints the command to run.
#
#   bash scripts/install-deps.sh [demo|test|bench] [r]
#
# demo: what building the duzu2 command and running `make demo` needs; test (the default): also
# what the tests, the sanitizer builds, memcheck and the fuzzers need, with the programs that
# check the files DuzU2 writes; bench: also the benchmarks' comparison libraries. r, alone or
# after another set: also R and what the duzu2 R package's check and tests need (`make
# r-install`, CI).
set -euo pipefail

set_name="${1:-test}"
with_r=0
if [[ "$set_name" == r ]]; then set_name=demo with_r=1; fi
if [[ "${2:-}" == r ]]; then with_r=1; fi
if [[ "${DUZU2_BENCH_DEPS:-0}" == 1 ]]; then set_name=bench; fi

# The duzu2 command and the library.
demo_packages=(
  build-essential cmake make pkg-config
  libfmt-dev libxml2-dev libxxhash-dev libcli11-dev nlohmann-json3-dev
  libnetcdf-dev libcairo2-dev libfreetype-dev fonts-dejavu-core libssl-dev zlib1g-dev libgsl-dev
)
# The tests and their tools.
test_packages=(
  git strace
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-14 libclang-rt-14-dev clang-format valgrind
  netcdf-bin python3-netcdf4 python3-numpy
  librsvg2-bin poppler-utils
  pybind11-dev python3-dev python3-pandas python3-pytest python3-matplotlib python3-h5py
  openms-common libxml2-utils python3-pymzml topp
  python3-distributed
  python3-setuptools python3-wheel python3-venv python3-pip
)
# The benchmarks' comparison libraries.
bench_packages=(
  libhdf5-dev python3-scipy
)
# The duzu2 R package: R with its headers and toolchain, and what its tests use.
r_packages=(
  r-base-dev r-cran-testthat r-cran-jsonlite
)

case "$set_name" in
  demo) packages=("${demo_packages[@]}") ;;
  test) packages=("${demo_packages[@]}" "${test_packages[@]}") ;;
  bench) packages=("${demo_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}") ;;
  *)
    echo "install-deps: unknown set '$set_name' (demo, test, bench or r)" >&2
    exit 2
    ;;
esac
if [[ $with_r == 1 ]]; then packages+=("${r_packages[@]}"); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
else
  echo "install-deps: missing packages: ${missing[*]}"
  echo "run: sudo apt-get update && sudo apt-get install -y ${missing[*]}"
  exit 1
fi
