#!/usr/bin/env bash
# The qel Python package under Debian's python3: its tests against the native
# build (beside qel-render, their oracle), then the wheel, built offline from a
# clean copy through an sdist, installed into a fresh venv, and the same tests
# against that; last pip's own install of python/ from the clean copy. Each
# installed package must hold the native build's very code (test_build.py).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh
root=$PWD
py=/usr/bin/python3   # not a python3 first on PATH, which may lack numpy and pybind11
work=$(mktemp -d)
# qel-farm's tests make network namespaces named after this prefix; whatever
# a test left (killed before its own cleanup) goes with the stage.
export QEL_FARM_NETNS_PREFIX="qelfarm-$$"
cleanup() {
  rm -rf "$work"
  for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep "^$QEL_FARM_NETNS_PREFIX-" || true); do
    ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
    ip netns del "$ns" 2>/dev/null || true
  done
}
trap cleanup EXIT

cmake --preset native >/dev/null
cmake --build --preset native -j "$QEL_JOBS"
if [ ! -f build/native/python/qel/__init__.py ]; then
  echo "65-python: the native build made no qel package; see 'python:' in its configure output" >&2
  exit 1
fi
# Run from outside the sources: the current folder comes first on sys.path,
# and python/qel there has no extension.
export QEL_RENDER=$root/build/native/bin/qel-render
(cd build && PYTHONPATH=$root/build/native/python "$py" -m pytest -q -p no:cacheprovider "$root/python/tests")


# The wheel users get (scripts/package.sh wheel: offline, Debian's build
# packages), into a fresh venv with no index: numpy and pytest come from
# Debian through the system site packages.
bash scripts/package.sh wheel
version=$(project_version)
wheel=$(ls build/packages/qel-"$version"-*.whl)
"$py" -c "
import sys, zipfile
names = zipfile.ZipFile(sys.argv[1]).namelist()
assert 'qel-$version.dist-info/LICENSE' in names, names" "$wheel"
"$py" -m venv --system-site-packages "$work/venv"
env -u PIP_FIND_LINKS PIP_NO_INDEX=1 "$work/venv/bin/pip" install -q --no-index "$wheel"
cd "$work"
venv/bin/python -c "
import qel, sys
assert qel.__file__.startswith(sys.prefix), qel.__file__
print('65-python: installed', qel.__file__, qel.__version__)"
venv/bin/python -m pytest -q -p no:cacheprovider "$root/python/tests"

# pip install ./python, as the README shows it: in place, offline, through
# setup.py's CMake build.
"$py" -m venv --system-site-packages "$work/pip"
env -u PIP_FIND_LINKS PIP_NO_INDEX=1 CMAKE_BUILD_PARALLEL_LEVEL="$QEL_JOBS" \
  "$work/pip/bin/pip" install -q --no-index --no-build-isolation "$root/build/packages/source/qel-effect-$version/python"
pip/bin/python -m pytest -q -p no:cacheprovider "$root/python/tests/test_build.py" "$root/python/tests/test_version.py"
