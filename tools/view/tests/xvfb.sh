#!/usr/bin/env bash
# qel-view in a real X server: Xvfb at 24 and at 16 bits (a true 5-6-5
# window surface), the viewer in lockstep (a fixed time a frame, each frame
# waiting for a line on stdin), screenshots of its window by xwd, keys sent
# to its window by xdotool.
#
#   xvfb.sh CASE QEL_VIEW QEL_RENDER VIEW_CHECK
#
#   frames-24, frames-16  every effect's chosen frames equal qel-render's
#                         frames at the surface's depth: --at for the wipes
#                         and dissolves; for MaskFade, whose every call draws
#                         one row parity (--at builds both), the frames of
#                         its forward sequence. A 24-bit X screen keeps
#                         pixels in 32 bits: the surface is X-R-G-B.
#   keys                  next, previous, pause and quit, a resized window
#                         refitted; a broken file in the folder is passed
#                         over with one line on stderr
#   refusals              bad settings end the run with status 2 and one
#                         line, before any window opens
#
# Xvfb picks a free display itself (-displayfd); every wait is bounded; the
# X server and the viewer are killed on every way out, and neither holds the
# test's output. Killed outright itself, the test still leaves nothing: the
# viewer quits when its stdin closes, and Xvfb (-terminate) when its last
# client has gone.
set -euo pipefail
case_name=$1 viewer=$2 qel_render=$3 check=$4

fail() { echo "FAIL: $*" >&2; [ -s "${scratch:-/nonexistent}/viewer.err" ] && sed 's/^/viewer: /' "$scratch/viewer.err" >&2; exit 1; }
for tool in Xvfb:xvfb xwd:x11-apps xdotool:xdotool; do
  command -v "${tool%%:*}" >/dev/null || { echo "${tool%%:*} is missing: install ${tool#*:}" >&2; exit 1; }
done

scratch=$(mktemp -d)
xvfb_pid= view_pid=
# Runs to the end whatever failed before it (errexit off: a kill of a
# process already gone must not cut it short), so no path out of the test
# leaves the X server or the viewer running.
cleanup() {
  set +e
  # SDL turns SIGTERM into a quit event, which a stuck viewer might never
  # read: it is killed outright.
  if [ -n "$view_pid" ]; then kill -KILL "$view_pid" 2>/dev/null; wait "$view_pid" 2>/dev/null; fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$xvfb_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' TERM INT
cd "$scratch"
unset WAYLAND_DISPLAY
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy

start_x() {  # depth
  Xvfb -displayfd 3 -screen 0 640x480x"$1" -nolisten tcp -terminate 3>display >xvfb.log 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s display ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat xvfb.log >&2; fail "Xvfb did not start"; }
    sleep 0.1
  done
  [ -s display ] || fail "Xvfb gave no display within 10 s"
  export DISPLAY=:$(head -n1 display)
}

# The viewer talks to the test through two FIFOs: its stdout read line by
# line, its stdin written a line at a time.
start_viewer() {  # arguments
  mkfifo to-viewer from-viewer
  "$viewer" "$@" <to-viewer >from-viewer 2>viewer.err &
  view_pid=$!
  exec {view_in}>to-viewer {view_out}<from-viewer
}
# The viewer's next line, which must match the pattern.
line=
expect() {
  read -r -t 30 -u "$view_out" line || fail "no answer from the viewer (waiting for '$1')"
  # shellcheck disable=SC2053
  [[ $line == $1 ]] || fail "the viewer said '$line', not '$1'"
}
go() { echo >&"$view_in"; }
key() { timeout 30 xdotool key --window "$window" "$1" 2>/dev/null || true; }
shot() { timeout 30 xwd -id "$window" -silent -out "$1" || fail "xwd on the window"; }
finish() {  # the viewer's exit, waited for at most 10 s
  for _ in $(seq 100); do kill -0 "$view_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$view_pid" 2>/dev/null && fail "the viewer did not quit"
  local status=0
  wait "$view_pid" || status=$?
  view_pid=  # reaped: its number may be another process's now
  [ "$status" = 0 ] || fail "the viewer ended with status $status"
}

# The built-in pair at the window's size, so that nothing is fitted.
"$qel_render" -e LRScroll --size 320x200 --at 0 -o from.png -q
"$qel_render" -e LRScroll --size 320x200 --at 1 -o to.png -q
mkdir pics

case $case_name in
  frames-24|frames-16)
    screen=${case_name#frames-}
    depth=$([ "$screen" = 16 ] && echo 16 || echo 32)
    for i in 0 1 2 3 4 5; do cp "$([ $((i % 2)) = 0 ] && echo from.png || echo to.png)" "pics/$i.png"; done
    start_x "$screen"
    start_viewer pics --lockstep 3 --size 320x200 -e LRScroll,TBScroll,PercentDot,RandomDot,MaskFade \
      --pattern cascade --seed 11
    expect "window * $depth"
    window=$(cut -d' ' -f2 <<<"$line")
    expect "show 0 *"
    for change in 1 2 3 4 5; do
      go
      expect "change $((change - 1)) $change *"
      read -r _ from to frames args <<<"$line"
      rm -rf seq && mkdir seq
      # shellcheck disable=SC2086
      [[ $args == *MaskFade* ]] &&
        "$qel_render" "pics/$from.png" "pics/$to.png" $args --elapsed 3 --depth "$depth" --hold 0 -o seq/f%04d.png -q
      for ((k = 1; k <= frames; k++)); do
        expect "frame $k"
        if ((k == 1 || k == 2 || k == frames / 2 || k == frames)); then
          shot shot.xwd
          want=seq/f$(printf %04d $k).png
          # shellcheck disable=SC2086
          [[ $args == *MaskFade* ]] || "$qel_render" "pics/$from.png" "pics/$to.png" $args --elapsed 3 --depth "$depth" \
            --at "$(awk -v k=$k -v n="$frames" 'BEGIN { printf "%.12f", k / n }')" -o "$want" -q
          "$check" same shot.xwd "$want" || fail "depth $depth, $args: frame $k of $frames differs from qel-render's"
        fi
        ((k < frames)) && go
      done
      expect "show $change *"
      echo "ok: depth $depth, $args"
    done
    exec {view_in}>&-
    expect "quit"
    finish
    ;;
  keys)
    cp from.png pics/0.png
    cp to.png pics/1.png
    printf 'not a picture' > pics/2.jpg
    cp from.png pics/3.png
    start_x 24
    start_viewer pics --lockstep 1 --size 320x200 -e RandomDot --stride 13
    expect "window * 32"
    window=$(cut -d' ' -f2 <<<"$line")
    expect "show 0 *"
    key Right
    expect "change 0 1 *"
    expect "frame 1"
    # A key during a change ends it on TO, then moves on: past the broken file.
    key Right
    expect "show 1 *"
    expect "change 1 3 *"
    read -r _ _ _ frames args <<<"$line"
    expect "frame 1"
    # The next change's first frame drawn over picture 1 whole.
    shot shot.xwd
    # shellcheck disable=SC2086
    "$qel_render" pics/1.png pics/3.png $args --elapsed 1 --at "$(awk -v n="$frames" 'BEGIN { printf "%.12f", 1 / n }')" \
      -o at.png -q
    "$check" same shot.xwd at.png || fail "the change cut short did not end on TO"
    key Left
    expect "show 3 *"
    expect "change 3 1 *"
    read -r _ _ _ frames _ <<<"$line"
    for ((k = 1; k <= frames; k++)); do
      expect "frame $k"
      ((k < frames)) && go
    done
    expect "show 1 *"
    # A resized window fits the picture again.
    timeout 30 xdotool windowsize "$window" 200 160
    expect "fitted 200x160"
    shot shot.xwd
    "$qel_render" pics/1.png pics/3.png -e PercentDot --size 200x160 --at 0 -o fitted.png -q
    "$check" same shot.xwd fitted.png || fail "the resized window does not show the picture fitted to it"
    # Paused, the hold does not end; resumed, it does.
    key p
    expect "paused"
    go
    expect "paused"
    key p
    expect "resumed"
    go
    expect "change 1 3 *"
    expect "frame 1"
    key q
    expect "show 3 *"
    expect "quit"
    finish
    skipped=$(grep -c . viewer.err || true)
    [ "$skipped" = 1 ] && grep -q "2.jpg" viewer.err || fail "the broken file: $(cat viewer.err)"
    ;;
  refusals)
    # Bad input ends the run with status 2 and one line, before any window.
    cp from.png pics/0.png
    mkdir empty
    unset DISPLAY
    while IFS='|' read -r args said; do
      # shellcheck disable=SC2086
      if "$viewer" $args 2>err.txt; then fail "qel-view $args ran"; else status=$?; fi
      [ "$status" = 2 ] && [ "$(wc -l <err.txt)" = 1 ] && grep -q -- "$said" err.txt ||
        fail "qel-view $args: status $status, said: $(cat err.txt)"
    done <<'CASES'
pics --fit bogus|unknown --fit 'bogus'
pics -e Nope|unknown effect 'Nope'
pics --seed -3|--seed expects a whole number
pics --hold x|--hold expects a number
empty|holds no pictures
|no pictures given
pics nothing.png|give one folder alone
CASES
    ;;
  *) fail "unknown case $case_name" ;;
esac
