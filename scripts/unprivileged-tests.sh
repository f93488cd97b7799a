#!/usr/bin/env bash
# Runs the tests that need file permissions to apply (an unreadable file, an unwritable
# directory) as the unprivileged user nobody. Permissions do not stop the superuser, so as root
# these tests skip, and CI runs as root. They are the tests named with Unreadable or Unwritable
# (name a new one so, or it runs only where the suite does not run as root). Uses the test
# programs already built in the build directory; any failure, any skip and finding no such test
# fail the run.
#
#   bash scripts/unprivileged-tests.sh [build-dir]       # build dir defaults to build
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-build}" && pwd)"
filter='*Unreadable*:*Unwritable*'
user=nobody
group=nogroup

if [[ "$(id -u)" != 0 ]]; then
  echo "not root: permissions apply to $(id -un), so ctest has run these tests already"
  exit 0
fi
as_user=(setpriv --reuid="$user" --regid="$group" --clear-groups --)

mapfile -t programs < <(find "$build/tests" -type f -name 'duzu2_*_test' -perm -u+x | sort)
if [[ ${#programs[@]} == 0 ]]; then
  echo "no test programs in $build/tests; build with -DDUZU2_BUILD_TESTS=ON first" >&2
  exit 1
fi

# The user must reach the build (the programs, the duzu2 binary they run) and the sources (the
# test data): give search permission to every directory above them that lacks it, and read
# permission inside the build.
for dir in "$build" "$root"; do
  up="$dir"
  while [[ "$up" != / ]]; do
    if ! "${as_user[@]}" test -x "$up"; then
      echo "giving others search permission on $up, for $user"
      chmod o+x "$up"
    fi
    up="$(dirname "$up")"
  done
done
chmod -R o+rX "$build/tests" "$build/tools"

# A temporary directory of the user's own for every file the tests make.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
chown "$user:$group" "$scratch"
chmod 700 "$scratch"

passed=0
for program in "${programs[@]}"; do
  log="$scratch/$(basename "$program").log"
  if ! (cd "$(dirname "$program")" &&
        "${as_user[@]}" env TMPDIR="$scratch" HOME="$scratch" "$program" \
          --gtest_filter="$filter" --gtest_color=no) > "$log" 2>&1; then
    cat "$log"
    echo "failed as $user: $program" >&2
    exit 1
  fi
  if grep -q '^\[  SKIPPED \]' "$log"; then
    cat "$log"
    echo "skipped as $user, where permissions apply: $program" >&2
    exit 1
  fi
  n="$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' "$log")"
  passed=$((passed + ${n:-0}))
done
if [[ $passed == 0 ]]; then
  echo "no test matched $filter" >&2
  exit 1
fi
echo "$passed tests passed as $user"
