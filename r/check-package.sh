#!/usr/bin/env bash
# Builds the duzu2 R package (R CMD build) and checks the tarball (R CMD check --no-manual,
# which installs it, runs its examples and its testthat tests) against the C library and the
# duzu2 command of a DuzU2 build tree. Fails on any ERROR, WARNING or NOTE of the check, naming
# them. Nothing is downloaded.
#
#   bash r/check-package.sh BUILD_DIR [WORK_DIR]     (ctest runs it as r_package_check)
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: bash r/check-package.sh BUILD_DIR [WORK_DIR]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
work=${2:-$build/r/check}
source_dir=$(cd "$(dirname "$0")/duzu2" && pwd)

export DUZU2_BUILD_DIR=$build
export DUZU2_CLI=${DUZU2_CLI:-$build/tools/duzu2}
# The check's own library and temporary files stay in WORK_DIR; its tests' output in full.
export _R_CHECK_TESTS_NLINES_=0
export R_LIBS_USER=$work/library
export MAKEFLAGS="-j2"

rm -rf "$work"
mkdir -p "$work/library" "$work/repository/src/contrib"
cd "$work"
# The check looks its dependencies up in the package repositories R is set to use: here an
# empty local one, so that it never reaches for the network (Debian's site profile names CRAN).
: > "$work/repository/src/contrib/PACKAGES"
printf 'options(repos = c(CRAN = "file://%s/repository"))\n' "$work" > "$work/Rprofile.site"
export R_PROFILE=$work/Rprofile.site
R CMD build --no-build-vignettes --no-manual "$source_dir"
tarball=$(ls duzu2_*.tar.gz)
status=0
R CMD check --no-manual --no-build-vignettes "$tarball" || status=$?

log=duzu2.Rcheck/00check.log
if [[ ! -f $log ]]; then
  echo "check-package: R CMD check wrote no $log" >&2
  exit 1
fi
mapfile -t problems < <(grep -E '\.\.\. *(ERROR|WARNING|NOTE)' "$log" || true)
if [[ $status -ne 0 || ${#problems[@]} -gt 0 ]]; then
  echo "check-package: R CMD check of $tarball: exit status $status" >&2
  printf '  %s\n' "${problems[@]}" >&2
  for f in duzu2.Rcheck/tests/*.Rout.fail; do
    [[ -f $f ]] && tail -n 60 "$f" >&2
  done
  exit 1
fi
echo "check-package: $tarball checked: no error, warning or note"
