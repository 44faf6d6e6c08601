#!/usr/bin/env bash
# Shows beside ffmpeg, in one run on two cores (taskset -c 0,1):
#
#   1. a show of N photos (default 20) at 1920x1080 to MP4 by qel-render,
#      and the same show by ffmpeg's xfade chain: each picture decoded once
#      and looped, the middle ones hold + 2T long, the same x264 settings
#      (CRF 20, yuv420p, BT.709); the ratio of their times;
#   2. 1080p WebM beside MP4 from qel-render (the same show, first 6 photos);
#   3. the GIF's last frame of a fractal turning into a test card (480x320),
#      PSNR over RGB against TO, beside ffmpeg's palettegen (stats_mode=full)
#      and paletteuse run on the same frames.
#
#   scripts/bench-show.sh [--photos N]
#
# Figures are ratios and decibels of this one run; docs/bench.md keeps one.
set -euo pipefail
cd "$(dirname "$0")/.."
photos=20
while [ $# -gt 0 ]; do
  case "$1" in
    --photos) photos="${2:?--photos needs a number}"; shift ;;
    *) echo "usage: $0 [--photos N]" >&2; exit 2 ;;
  esac
  shift
done
build=build/native
cmake --preset native >/dev/null
cmake --build "$build" --target qel-render -j "${QEL_JOBS:-$(nproc)}" >/dev/null
render=$PWD/$build/bin/qel-render
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
pin=(taskset -c 0,1)
ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)
hold=2 T=1 fps=30

# Photo-like pictures: colour fields, soft shading, grain.
for i in $(seq 1 "$photos"); do
  "${ff[@]}" -f lavfi -i "gradients=s=1920x1080:seed=$i:nb_colors=4" -vf "noise=alls=10:allf=t" -frames:v 1 \
    -q:v 3 "p$(printf %02d "$i").jpg"
done
seconds() { local start=$EPOCHREALTIME; "$@"; echo "$EPOCHREALTIME - $start" | bc; }

ours=$(seconds "${pin[@]}" "$render" p*.jpg --hold $hold --transition $T --fps $fps --jobs 2 -q -o ours.mp4)

# The xfade chain, written out: input i lasts hold + T at the ends and
# hold + 2T between; each xfade starts T before the chain so far ends.
inputs=() graph="" last="[0:v]" length=0
for i in $(seq 0 $((photos - 1))); do
  len=$(echo "$hold + $T * ( ($i > 0) + ($i < $photos - 1) )" | bc)
  inputs+=(-loop 1 -framerate $fps -t "$len" -i "p$(printf %02d $((i + 1))).jpg")
  if [ "$i" -eq 0 ]; then length=$len; continue; fi
  offset=$(echo "$length - $T" | bc)
  graph+="${last}[$i:v]xfade=transition=wipeleft:duration=$T:offset=$offset[x$i];"
  last="[x$i]" length=$(echo "$length + $len - $T" | bc)
done
graph+="${last}scale=out_color_matrix=bt709:out_range=tv,format=yuv420p[out]"
xfade=(-filter_complex "$graph" -map "[out]" -c:v libx264 -crf 20 -colorspace bt709 -color_primaries bt709
       -color_trc bt709 -color_range tv -movflags +faststart)
theirs=$(seconds "${pin[@]}" "${ff[@]}" "${inputs[@]}" "${xfade[@]}" theirs.mp4)
d_ours=$(ffprobe -v error -show_entries format=duration -of csv=p=0 ours.mp4)
d_theirs=$(ffprobe -v error -show_entries format=duration -of csv=p=0 theirs.mp4)
want=$(echo "$photos * $hold + ($photos - 1) * $T" | bc)
printf 'show of %d photos, 1920x1080, %s s (asked %s s; ffmpeg %s s)\n' "$photos" "$d_ours" "$want" "$d_theirs"
printf '  qel-render %.1f s, ffmpeg xfade chain %.1f s: %.2f x ffmpeg'"'"'s time\n' "$ours" "$theirs" \
  "$(echo "$ours / $theirs" | bc -l)"

six=($(ls p*.jpg | head -6))
mp4=$(seconds "${pin[@]}" "$render" "${six[@]}" --jobs 2 -q -o six.mp4)
webm=$(seconds "${pin[@]}" "$render" "${six[@]}" --jobs 2 -q -o six.webm)
psnr() {  # PSNR of the VP9 against the x264 file's source frames, from ffmpeg's psnr filter
  "${ff[@]}" -loglevel info -i "$1" -i "$2" -lavfi psnr -f null - 2>&1 | sed -n 's/.*average:\([0-9.inf]*\).*/\1/p'
}
"$render" "${six[@]}" -q -o six.y4m
printf '1080p WebM %.1f s beside MP4 %.1f s: %.2f x; PSNR against the frames: MP4 %s dB, WebM %s dB\n' "$webm" "$mp4" \
  "$(echo "$webm / $mp4" | bc -l)" "$(psnr six.mp4 six.y4m)" "$(psnr six.webm six.y4m)"

# GIF: a fractal into a test card, the last frame against TO.
"${ff[@]}" -f lavfi -i "mandelbrot=s=480x320" -frames:v 1 plasma.png
"${ff[@]}" -f lavfi -i "testsrc2=s=480x320" -frames:v 1 card.png
"$render" plasma.png card.png -e MaskFade -q -o ours.gif
"$render" plasma.png card.png -e MaskFade -q -o "f%03d.png"
"${ff[@]}" -framerate 30 -i f%03d.png -vf palettegen=stats_mode=full palette.png
"${ff[@]}" -framerate 30 -i f%03d.png -i palette.png -lavfi paletteuse theirs.gif
last_psnr() {
  "${ff[@]}" -i "$1" -vf reverse -frames:v 1 -pix_fmt rgb24 last.png
  "${ff[@]}" -loglevel info -i last.png -i card.png -lavfi "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr" -f null - 2>&1 |
    sed -n 's/.*average:\([0-9.inf]*\).*/\1/p'
}
printf 'GIF last frame against TO (480x320): qel-render %s dB, ffmpeg palettegen + paletteuse %s dB\n' \
  "$(last_psnr ours.gif)" "$(last_psnr theirs.gif)"
