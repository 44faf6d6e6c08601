#!/usr/bin/env bash
# The Python rows of docs/bench.md, measured on the package as users install
# it: `pip install ./python` (offline, Debian's build packages) into a venv in
# build/bench-python, then
#   python/bench/iterate.py            the host paths against their floors,
#                                      under the venv's interpreter
#   python/bench/installed_vs_build.py the installed package's frame_at
#                                      against the CMake build's, interleaved
# About three minutes; other work on the machine moves the figures, so run it
# on a quiet machine or read the ratios, not the times.
#
#   scripts/bench-python.sh [--size WxH] [--json DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

size=1920x1080
json=""
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size="${2:?--size needs WxH}"; shift ;;
    --json) json="${2:?--json needs a folder}"; shift ;;
    *) echo "usage: $0 [--size WxH] [--json DIR]" >&2; exit 2 ;;
  esac
  shift
done

py=/usr/bin/python3
cmake --preset native >/dev/null
cmake --build --preset native -j "$QEL_JOBS" >/dev/null
venv=build/bench-python/venv
rm -rf "$venv"
"$py" -m venv --system-site-packages "$venv"
env -u PIP_FIND_LINKS PIP_NO_INDEX=1 CMAKE_BUILD_PARALLEL_LEVEL="$QEL_JOBS" \
  "$venv/bin/pip" install -q --no-index --no-build-isolation ./python
args=()
[ -z "$json" ] || { mkdir -p "$json"; args=(--json "$json/iterate.json"); }
"$venv/bin/python" python/bench/iterate.py --size "$size" "${args[@]}"
[ -z "$json" ] || args=(--json "$json/installed_vs_build.json")
"$py" python/bench/installed_vs_build.py --installed "$venv/bin/python" --size "$size" "${args[@]}"
