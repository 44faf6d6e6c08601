#!/usr/bin/env bash
# qel-view's costs in a real X server (Xvfb): per frame of a change the
# library's Effect call beside the window's update (the copy of the surface
# to the X server, the floor of any frame), and the CPU time of a hold.
#
#   scripts/bench-view.sh [WxH] [DEPTH]        (1280x720, 24)
#
# Needs Xvfb (xvfb). Takes about 15 seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-1280x720}
depth=${2:-24}
command -v Xvfb >/dev/null || { echo "Xvfb is missing: apt-get install xvfb" >&2; exit 1; }
build=build/native
cmake --preset native >/dev/null
cmake --build --preset native -j "${QEL_JOBS:-$(nproc)}" --target qel-view qel-render >/dev/null

work=$(mktemp -d)
xvfb= view=
cleanup() {
  set +e  # a kill of a process already gone must not cut the clean-up short
  if [ -n "$view" ]; then kill "$view" 2>/dev/null; wait "$view" 2>/dev/null; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/pics"
for i in 0 1 2 3 4 5; do "$build/bin/qel-render" -e LRScroll --size "$size" --at $((i % 2)) -o "$work/pics/$i.png" -q; done
Xvfb -displayfd 3 -screen 0 "${size}x$depth" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display") SDL_VIDEODRIVER=x11

echo "== a frame of each change ($size, X depth $depth): microseconds in the library and in the update"
timeout 60 "$build/bin/qel-view" "$work/pics" --size "$size" --hold 0.3 --transition 1 --stats 2>&1 >/dev/null |
  head -n 5 || true

echo "== a hold: CPU time over 3 seconds"
"$build/bin/qel-view" "$work/pics" --size "$size" --hold 60 >/dev/null 2>&1 &
view=$!
sleep 1.5
ticks() { awk '{ print $14 + $15 }' "/proc/$view/stat"; }
a=$(ticks)
sleep 3
b=$(ticks)
echo "$((b - a)) of $((3 * $(getconf CLK_TCK))) clock ticks"
