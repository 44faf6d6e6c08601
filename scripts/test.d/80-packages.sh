#!/usr/bin/env bash
# The Debian packages as users meet them: scripts/package.sh builds them
# (lintian must find no errors); as root they are then installed, used and
# purged by tests/install/debian_packages.sh inside a throwaway root
# (scripts/throwaway-root.sh: an overlay of / in a mount namespace of its
# own), never on the machine itself: its packages (`dpkg -l`) must be
# exactly as they were before. Not as root, or where no throwaway root can
# be made, the packages are only built and checked, and the stage says so.
# About a minute with two jobs.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh
root=$PWD
start=$SECONDS
die() { echo "80-packages: FAILED: $*" >&2; exit 1; }

bash scripts/package.sh deb
version=$(project_version)
debs=("$root"/build/packages/*_"$version"_*.deb)
built="built and checked ${#debs[@]} packages, not installed"
if [ "$(id -u)" -ne 0 ]; then
  echo "80-packages: not root: $built (as root they are installed, used and purged in a throwaway root)"
  exit 0
fi
if ! why=$(scripts/throwaway-root.sh true 2>&1); then
  echo "80-packages: no throwaway root can be made here (${why:-overlayfs or mount namespaces missing}): $built"
  exit 0
fi

# The machine's packages, one line each, wide enough that nothing is cut.
machine_packages() { COLUMNS=300 dpkg -l; }
before=$(mktemp)
trap 'rm -f "$before"' EXIT
machine_packages >"$before"
status=0
scripts/throwaway-root.sh tests/install/debian_packages.sh "$version" "${debs[@]}" || status=$?
if ! changed=$(machine_packages | diff "$before" -); then
  die "the machine's packages changed (dpkg -l before and after):"$'\n'"$changed"
fi
[ $status -eq 0 ] || die "the packages in the throwaway root (status $status)"
echo "80-packages: the machine's packages are as they were ($(( SECONDS - start ))s)"
