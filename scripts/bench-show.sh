#!/usr/bin/env bash
# Shows beside their floor and beside ffmpeg, on two cores (--cores, default
# 0,1; taskset):
#
#   1. a show of N photos (default 6) at 1920x1080 to MP4 by qel-render;
#      its floor, x264 alone encoding the same frames (the show written to
#      Y4M first, then encoded with the show's own settings: CRF 20,
#      yuv420p, BT.709, a key frame every 2 s and there only, no macroblock
#      tree); the same show by ffmpeg's xfade chain, each picture decoded
#      once and repeated by the loop filter, the middle ones hold + 2T long,
#      the same x264 settings; and the same show to WebM by qel-render. The
#      four run interleaved (A B C D A B C D ...), best of --rounds each
#      (default 3), with the PSNR and SSIM of each video against the frames;
#   3. the GIF's last frame of a fractal turning into a test card (480x320),
#      PSNR over RGB against TO, beside ffmpeg's palettegen (stats_mode=full)
#      and paletteuse run on the same frames;
#   4. moving stills: M photos (--moving, default 4) of 4000x3000 into a 1080p MP4 with --motion
#      auto, against the same show without motion (both --fit cover) and
#      against ffmpeg's zoompan into the same xfade chain (each photo
#      decoded once, zoomed 1.15 in and out in turn on a log scale, at the
#      same encoder settings), interleaved, best of --rounds each (default
#      2); and a
#      marker tracked through a 1.0 -> 1.1 zoom over 4 s at 30 fps in each
#      one's frames: how often it steps back, how much its speed changes.
#
#   scripts/bench-show.sh [--photos N] [--moving M] [--rounds R] [--cores LIST]
#                         [--render BIN] [--json FILE] [--only motion]
#
# From a built tree (it builds qel-render if needed; --render BIN times
# another, the installed /usr/bin/qel-render say), unattended, in some 6 to
# 9 minutes with the defaults on two cores. Figures are ratios and decibels
# of this one run; docs/bench.md keeps one. --json writes the show rows with
# their targets (MP4 at most 1.05 x x264 alone, at most 0.8 x the chain;
# WebM at most 2 x MP4) and whether each is met.
set -euo pipefail
cd "$(dirname "$0")/.."
photos=6 moving_photos=4 rounds_asked="" json="" only="" cores=0,1 render=""
while [ $# -gt 0 ]; do
  case "$1" in
    --photos) photos="${2:?--photos needs a number}"; shift ;;
    --moving) moving_photos="${2:?--moving needs a number}"; shift ;;
    --rounds) rounds_asked="${2:?--rounds needs a number}"; shift ;;
    --cores) cores="${2:?--cores needs a list of two cores, 0,1}"; shift ;;
    --render) render=$(realpath "${2:?--render needs a program}"); shift ;;
    --json) json=$(realpath -m "${2:?--json needs a file}"); shift ;;
    --only) only="${2:?--only needs a part: motion}"; shift ;;
    *) echo "usage: $0 [--photos N] [--moving M] [--rounds R] [--cores LIST] [--render BIN] [--json FILE] [--only motion]" >&2
       exit 2 ;;
  esac
  shift
done
if [ -z "$render" ]; then
  build=build/native
  cmake --preset native >/dev/null
  cmake --build "$build" --target qel-render -j "${QEL_JOBS:-4}" >/dev/null
  render=$PWD/$build/bin/qel-render
fi
started=$SECONDS
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
pin=(taskset -c "$cores")
ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)
hold=2 T=1 fps=30

# best NAME COMMAND...: runs COMMAND, keeping its fastest time in
# best[NAME] and its least processor time (user + system, the command and
# its children) in cpu[NAME]: on a shared machine the second moves less.
declare -A best cpu
best() {
  local name=$1 real user sys t c
  shift
  read -r real user sys < <({ TIMEFORMAT='%3R %3U %3S'; time "$@" 2>"$work/err"; } 2>&1) ||
    { cat "$work/err" >&2; exit 1; }
  t=$real c=$(echo "$user + $sys" | bc -l)
  if [[ -z ${best[$name]:-} ]] || (($(echo "$t < ${best[$name]}" | bc -l))); then best[$name]=$t; fi
  if [[ -z ${cpu[$name]:-} ]] || (($(echo "$c < ${cpu[$name]}" | bc -l))); then cpu[$name]=$c; fi
}
ratio() { echo "${best[$1]} / ${best[$2]}" | bc -l; }
# frames_y4m OUT SHOW...: the show's video frames as its MP4 encodes them,
# untimed, on any core.
frames_y4m() {
  local out=$1
  shift
  "$render" "$@" --lossless -q -o "$work/lossless.mp4"
  "${ff[@]}" -i "$work/lossless.mp4" -f yuv4mpegpipe "$out"
  rm -f "$work/lossless.mp4"
}
cpu_ratio() { echo "${cpu[$1]} / ${cpu[$2]}" | bc -l; }

# The show's own x264 settings (tools/output/sink_video.cpp), for x264
# alone and the chain: a key frame every 2 s and only there, and no
# macroblock tree (so that parts encode as the whole does).
x264=(-c:v libx264 -crf 20 -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv
      -g $((2 * fps)) -keyint_min $((2 * fps)) -sc_threshold 0 -x264-params mbtree=0 -movflags +faststart)

if [ "$only" != motion ]; then
# Photo-like pictures: colour fields, soft shading, grain.
for i in $(seq 1 "$photos"); do
  "${ff[@]}" -f lavfi -i "gradients=s=1920x1080:seed=$i:nb_colors=4" -vf "noise=alls=10:allf=t" -frames:v 1 \
    -q:v 3 "p$(printf %02d "$i").jpg"
done


# The xfade chain, written out: input i lasts hold + T at the ends and
# hold + 2T between, its one decoded picture repeated by the loop filter;
# each xfade starts T before the chain so far ends.
inputs=() graph="" last="[v0]" length=0
for i in $(seq 0 $((photos - 1))); do
  len=$(echo "$hold + $T * ( ($i > 0) + ($i < $photos - 1) )" | bc)
  inputs+=(-framerate $fps -i "p$(printf %02d $((i + 1))).jpg")
  frames=$(echo "$len * $fps / 1" | bc)
  graph+="[$i:v]loop=loop=$((frames - 1)):size=1:start=0,setpts=N/($fps*TB)[v$i];"
  if [ "$i" -eq 0 ]; then length=$len; continue; fi
  offset=$(echo "$length - $T" | bc)
  graph+="${last}[v$i]xfade=transition=wipeleft:duration=$T:offset=$offset[x$i];"
  last="[x$i]" length=$(echo "$length + $len - $T" | bc)
done
graph+="${last}scale=out_color_matrix=bt709:out_range=tv,format=yuv420p[out]"

# x264 alone reads the show's own frames, the very BT.709 4:2:0 planes the
# show's MP4 encodes (its lossless MP4, decoded; a .y4m output has BT.601's),
# from a file in the page cache; the PSNR below is against them too.
# The same seed in every run: the show's RandomDot draws its strides from
# it, so that every run and the reference hold the very same frames.
show=(p*.jpg --hold $hold --transition $T --fps $fps --seed 1)
frames_y4m frames.y4m "${show[@]}"
rounds=${rounds_asked:-3}
for ((r = 1; r <= rounds; r++)); do
  printf 'show: round %d of %d ...\r' "$r" "$rounds" >&2
  best ours "${pin[@]}" "$render" "${show[@]}" --jobs 2 -q -o ours.mp4
  best x264 "${pin[@]}" "${ff[@]}" -i frames.y4m "${x264[@]}" x264.mp4
  best chain "${pin[@]}" "${ff[@]}" "${inputs[@]}" -filter_complex "$graph" -map "[out]" "${x264[@]}" theirs.mp4
  best webm "${pin[@]}" "$render" "${show[@]}" --jobs 2 -q -o ours.webm
done
d_ours=$(ffprobe -v error -show_entries format=duration -of csv=p=0 ours.mp4)
d_theirs=$(ffprobe -v error -show_entries format=duration -of csv=p=0 theirs.mp4)
want=$(echo "$photos * $hold + ($photos - 1) * $T" | bc)
load=$(cut -d' ' -f1 /proc/loadavg)
psnr() {  # PSNR of a video against the show's frames, from ffmpeg's psnr filter
  "${ff[@]}" -loglevel info -i "$1" -i frames.y4m -lavfi psnr -f null - 2>&1 | sed -n 's/.*average:\([0-9.inf]*\).*/\1/p'
}
ssim() {
  "${ff[@]}" -loglevel info -i "$1" -i frames.y4m -lavfi ssim -f null - 2>&1 | sed -n 's/.*All:\([0-9.]*\).*/\1/p'
}
printf 'show of %d photos, 1920x1080, %s s (asked %s s; ffmpeg %s s); cores %s, best of %d, load average %s\n' \
  "$photos" "$d_ours" "$want" "$d_theirs" "$cores" "$rounds" "$load"
printf '  qel-render %.1f s; x264 alone on its frames %.1f s; ffmpeg xfade chain %.1f s\n' \
  "${best[ours]}" "${best[x264]}" "${best[chain]}"
printf '  %.2f x x264 alone (target 1.05), %.2f x the chain (target 0.8)\n' "$(ratio ours x264)" "$(ratio ours chain)"
printf '  processor time: qel-render %.1f s, x264 alone %.1f s, the chain %.1f s: %.2f x x264 alone, %.2f x the chain\n' \
  "${cpu[ours]}" "${cpu[x264]}" "${cpu[chain]}" "$(cpu_ratio ours x264)" "$(cpu_ratio ours chain)"
printf '  WebM %.1f s beside MP4 %.1f s: %.2f x (target 2; processor time %.2f x)\n' \
  "${best[webm]}" "${best[ours]}" "$(ratio webm ours)" "$(cpu_ratio webm ours)"
printf '  against the frames: MP4 %s dB, SSIM %s (%s bytes); WebM %s dB, SSIM %s (%s bytes)\n' \
  "$(psnr ours.mp4)" "$(ssim ours.mp4)" "$(stat -c %s ours.mp4)" "$(psnr ours.webm)" "$(ssim ours.webm)" "$(stat -c %s ours.webm)"

if [ -n "$json" ]; then
  row() {  # what ratio target
    local met=false
    if (($(echo "$2 <= $3" | bc -l))); then met=true; fi
    printf '    {"what": "%s", "ratio": %.4f, "target": %s, "met": %s}' "$1" "$2" "$3" "$met"
  }
  {
    printf '{\n  "cores": "%s",\n  "load": %s,\n  "photos": %d,\n  "rounds": %d,\n' "$cores" "$load" "$photos" "$rounds"
    printf '  "seconds": {"show mp4": %.3f, "x264 alone": %.3f, "xfade chain": %.3f, "show webm": %.3f},\n' \
      "${best[ours]}" "${best[x264]}" "${best[chain]}" "${best[webm]}"
    printf '  "cpu seconds": {"show mp4": %.3f, "x264 alone": %.3f, "xfade chain": %.3f, "show webm": %.3f},\n' \
      "${cpu[ours]}" "${cpu[x264]}" "${cpu[chain]}" "${cpu[webm]}"
    printf '  "show": [\n'
    row "MP4 / x264 alone on the same frames" "$(ratio ours x264)" 1.05; printf ',\n'
    row "MP4 / ffmpeg xfade chain, each picture decoded once" "$(ratio ours chain)" 0.8; printf ',\n'
    row "WebM / MP4" "$(ratio webm ours)" 2; printf '\n  ]\n}\n'
  } >"$json"
  echo "json: $json"
fi
rm -f frames.y4m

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
fi

# Moving stills. Photos of a camera's size, each 4000x3000.
for i in $(seq 1 "$moving_photos"); do
  "${ff[@]}" -f lavfi -i "gradients=s=4000x3000:seed=$i:nb_colors=5" -vf "noise=alls=8:allf=t" -frames:v 1 \
    -q:v 3 "m$(printf %02d "$i").jpg"
done
moving=(m*.jpg --size 1920x1080 --hold $hold --transition $T --fps $fps --fit cover --seed 1 --jobs 2 -q)
# zoompan's window has its input's shape: each photo is cut to 16:9 first
# (as cover does), then zoomed on a logarithmic scale over its frames,
# in on even photos and out on odd ones, as auto does.
inputs=() graph="" last="" length=0
for i in $(seq 0 $((moving_photos - 1))); do
  len=$(echo "$hold + $T * ( ($i > 0) + ($i < $moving_photos - 1) )" | bc)
  n=$(echo "$len * $fps / 1" | bc)
  inputs+=(-i "m$(printf %02d $((i + 1))).jpg")
  if [ $((i % 2)) -eq 0 ]; then z="pow(1.15\,on/($n-1))"; else z="pow(1.15\,1-on/($n-1))"; fi
  graph+="[$i:v]crop=iw:iw*9/16,zoompan=z='$z':x='iw/2-iw/zoom/2':y='ih/2-ih/zoom/2':d=$n:s=1920x1080:fps=$fps,setsar=1[z$i];"
  if [ "$i" -eq 0 ]; then last="[z0]" length=$len; continue; fi
  offset=$(echo "$length - $T" | bc)
  graph+="${last}[z$i]xfade=transition=wipeleft:duration=$T:offset=$offset[x$i];"
  last="[x$i]" length=$(echo "$length + $len - $T" | bc)
done
graph+="${last}scale=out_color_matrix=bt709:out_range=tv,format=yuv420p[out]"
zoompan=(-filter_complex "$graph" -map "[out]" "${x264[@]}")
# The floor: x264 alone on the moving show's own frames (moving pictures
# cost an encoder far more than held ones), from a file in the page cache.
frames_y4m moving.y4m "${moving[@]}" --motion auto
rounds=${rounds_asked:-2}
for ((r = 1; r <= rounds; r++)); do
  printf 'moving: round %d of %d ...\r' "$r" "$rounds" >&2
  best moving "${pin[@]}" "$render" "${moving[@]}" --motion auto -o moving.mp4
  best still "${pin[@]}" "$render" "${moving[@]}" -o still.mp4
  best moving_x264 "${pin[@]}" "${ff[@]}" -i moving.y4m "${x264[@]}" moving-x264.mp4
  best zoompan "${pin[@]}" "${ff[@]}" "${inputs[@]}" "${zoompan[@]}" zoompan.mp4
done
rm -f moving.y4m
printf 'moving show of %d 4000x3000 photos, 1920x1080 MP4: --motion auto %.1f s, no motion %.1f s, ffmpeg zoompan + xfade %.1f s\n' \
  "$moving_photos" "${best[moving]}" "${best[still]}" "${best[zoompan]}"
printf '  x264 alone on the moving show'"'"'s frames %.1f s\n' "${best[moving_x264]}"
printf '  motion costs %.2f x the show without it (target 1.25), %.2f x x264 alone on its frames, %.2f x ffmpeg'"'"'s time (target 0.8); load average %s\n' \
  "$(ratio moving still)" "$(ratio moving moving_x264)" "$(ratio moving zoompan)" "$(cut -d' ' -f1 /proc/loadavg)"

# Smoothness: a bright disc on a plain 1920x1080 picture, zoomed 1.0 -> 1.1
# about the centre over 4 s at 30 fps, the disc's centroid tracked in each
# frame of the hold (the Y plane of a raw video; the last 3 frames are the
# change to the next picture).
"${ff[@]}" -f lavfi -i "color=c=0x3c3c3c:s=1920x1080,geq=lum='60+180*clip(12.5-hypot(X+0.5-1500\,Y+0.5-300)\,0\,1)':cb=128:cr=128" \
  -frames:v 1 disc.png
"$render" disc.png disc.png --size 1920x1080 --motion in --zoom 1.1 --hold 3.9 --transition 0.1 --fps 30 -e 0 -q -o disc-ours.y4m
"${ff[@]}" -loop 1 -i disc.png -vf "zoompan=z='pow(1.1\,on/119)':x='iw/2-iw/zoom/2':y='ih/2-ih/zoom/2':d=1:s=1920x1080:fps=30" \
  -frames:v 120 -pix_fmt yuv420p -f yuv4mpegpipe disc-theirs.y4m
track() {  # steps back, and the largest change of speed (px/frame^2), over the hold's 117 frames
  /usr/bin/python3 - "$1" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
w, h = 1920, 1080
xs = []
pos = data.index(b"\n") + 1
while pos < len(data) and len(xs) < 117:
    pos = data.index(b"\n", pos) + 1  # FRAME
    y = data[pos:pos + w * h]
    pos += w * h * 3 // 2
    ground = y[200 * w + 1300]  # the plain picture's level, at the window's corner
    sx = sw = 0.0
    for row in range(200, 400):
        line = y[row * w + 1300: row * w + 1800]
        for i, v in enumerate(line):
            if v != ground:
                sx += (v - ground) * (1300 + i); sw += v - ground
    xs.append(sx / sw)
back = sum(1 for a, b in zip(xs, xs[1:]) if b < a)
accel = max(abs(c - 2 * b + a) for a, b, c in zip(xs, xs[1:], xs[2:]))
print("%d steps back, speed changes by up to %.3f px/frame^2" % (back, accel))
PY
}
printf 'marker under a 1.0 -> 1.1 zoom over 4 s at 30 fps: qel-render %s; ffmpeg zoompan %s\n' \
  "$(track disc-ours.y4m)" "$(track disc-theirs.y4m)"
printf 'bench-show: %d s in all\n' $((SECONDS - started))
