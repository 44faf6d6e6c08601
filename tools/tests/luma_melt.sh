#!/usr/bin/env bash
# The luma maps in MLT's own luma transition: melt mixes a black clip into a
# white one through each effect's map with no softness, and every frame of
# the mix lies within one step of the library's frame at the same time.
#
#   luma_melt.sh QEL_RENDER LUMA_CHECK
set -euo pipefail
qel_render=$1 check=$2
command -v melt >/dev/null || { echo "melt is missing: install melt libmlt7 libmlt-data" >&2; exit 1; }
fail() { echo "FAIL: $*" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
export DISPLAY= QT_QPA_PLATFORM=offscreen

# 162 x 98: even sides (MLT's 4:2:2 frames), neither a multiple of the
# effects' bands or tiles.
w=162 h=98 mix=25
"$check" pictures $w $h .
cat > profile <<PROFILE
description=${w}x${h} square pixels
frame_rate_num=25
frame_rate_den=1
width=$w
height=$h
progressive=1
sample_aspect_num=1
sample_aspect_den=1
display_aspect_num=$w
display_aspect_den=$h
colorspace=709
PROFILE

# The time t of the frame one step away, clamped to 0 ... 1.
t_of() { awk -v f="$1" -v n="$2" -v d="$3" -v steps="$4" 'BEGIN { t = f / n + d / steps; if (t < 0) t = 0; if (t > 1) t = 1; printf "%.9f", t }'; }

cases=("LRScroll --pattern blinds" "LRScroll --pattern blinds-reverse" "LRScroll --pattern cascade"
       "LRScroll --pattern cascade-reverse --block-size 7" "TBScroll --pattern blinds" "TBScroll --pattern blinds-reverse"
       "TBScroll --pattern cascade --block-size 5" "TBScroll --pattern cascade-reverse" "PercentDot" "RandomDot --seed 7"
       "RandomDot --block-size 5 --stride 7")
for c in "${cases[@]}"; do
  read -ra settings <<<"$c"
  note=$("$qel_render" --luma -e "${settings[@]}" --size ${w}x$h -o map.pgm 2>&1) || fail "$c: $note"
  steps=$(sed -n 's/.*, \([0-9]*\) steps,.*/\1/p' <<<"$note")
  # The library's frames one step before and after each frame of the mix.
  for ((f = 0; f < mix; f++)); do
    for d in -1 1; do
      "$qel_render" black.png white.png -e "${settings[@]}" --at "$(t_of $f $mix $d "$steps")" -o "at$d-$f.png" -q ||
        fail "$c: qel-render --at"
    done
  done
  # 8 bits hold the moments of at most 256 steps apart.
  for bits in 16 8; do
    [ "$bits" = 8 ] && [ "$steps" -gt 256 ] && continue
    "$qel_render" --luma -e "${settings[@]}" --bits $bits --size ${w}x$h -o map.pgm -q || fail "$c: --bits $bits"
    # real_time=0: melt renders every frame in turn. Its default (1) drops
    # the frames it cannot render in real time, so on a loaded machine a
    # file would hold another frame. On a loaded machine melt also now and
    # then ends with status 0 before it has written any frame: such a run
    # (nothing written) is melt's and is made again, at most three times.
    written=0 tries=0
    while ((written == 0 && tries < 3)); do
      tries=$((tries + 1))
      rm -rf out && mkdir out
      melt -quiet -profile profile black.png out=49 white.png out=49 -mix $mix -mixer luma resource="$scratch/map.pgm" \
        softness=0 -consumer avformat:out/f%04d.png vcodec=png real_time=0 2>melt.log || { cat melt.log >&2; fail "melt on $c"; }
      written=$(find out -name 'f*.png' | wc -l)
    done
    ((written == 2 * 50 - mix)) || fail "$c ($bits bits): melt wrote $written frames, not $((2 * 50 - mix))"
    partial=0
    for ((f = 0; f < mix; f++)); do
      frame=out/f$(printf %04d $((mix + 1 + f))).png
      white=$("$check" between "at-1-$f.png" "$frame" "at1-$f.png") || fail "$c ($bits bits), mix frame $f of $mix"
      ((white > 0 && white < w * h)) && partial=$((partial + 1))
    done
    # The mix must pass through the effect, not jump from one clip to the other.
    ((partial >= mix / 2)) || fail "$c ($bits bits): only $partial of $mix frames partly turned"
  done
  echo "ok: $c"
done
