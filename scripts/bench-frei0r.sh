#!/usr/bin/env bash
# The frei0r plugins beside MLT's own transitions, in melt's RGBA pipeline at
# 1920x1080: milliseconds per transition frame, each figure less a plain cut
# of the same length, all measured in one run (the best of a few repeats, as
# the machine may be shared).
#
#   scripts/bench-frei0r.sh [FRAMES] [REPEATS]      (300 frames, 3 repeats)
#
# Needs melt and frei0r-plugins (for xfade0r). Takes about a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-300}
repeats=${2:-3}
command -v melt >/dev/null || { echo "melt is missing: apt-get install melt libmlt7 libmlt-data frei0r-plugins" >&2; exit 1; }

build=build/native
cmake --preset native >/dev/null
cmake --build --preset native -j "${QEL_JOBS:-$(nproc)}" \
  --target qel_lrscroll qel_tbscroll qel_percentdot qel_randomdot qel_maskfade frei0r_check >/dev/null
check=$build/tools/frei0r/tests/frei0r_check

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$check" pictures 1920 1080 "$work"
export FREI0R_PATH=$PWD/$build/frei0r:/usr/lib/frei0r-1 DISPLAY= QT_QPA_PLATFORM=offscreen

# melt runs a missing mixer as a plain cut without a word: make sure each exists.
services=$(melt -query transitions 2>/dev/null)
for service in luma mix frei0r.xfade0r frei0r.qel_lrscroll frei0r.qel_tbscroll frei0r.qel_percentdot \
  frei0r.qel_randomdot frei0r.qel_maskfade; do
  grep -qx "  - $service" <<<"$services" || { echo "melt has no transition $service" >&2; exit 1; }
done

last=$((frames - 1))
half=$((frames / 2 - 1))
consumer=(-consumer null real_time=-1 terminate_on_pause=1 mlt_image_format=rgba)

# Seconds for the best of $repeats runs of melt with these arguments.
best_time() {
  local best="" start took
  for ((r = 0; r < repeats; r++)); do
    start=$EPOCHREALTIME
    (cd "$work" && melt -quiet -profile atsc_1080p_25 "$@" "${consumer[@]}" 2>/dev/null)
    took=$(echo "$EPOCHREALTIME - $start" | bc -l)
    if [[ -z $best ]] || (($(echo "$took < $best" | bc -l))); then best=$took; fi
  done
  echo "$best"
}

mix() { best_time a.png out=$last b.png out=$last -mix "$frames" -mixer "$@"; }

printf 'melt, 1920x1080, %d transition frames, RGBA pipeline, best of %d\n' "$frames" "$repeats"
cut=$(best_time a.png out=$half b.png out=$half)
declare -A ms
order=()
measure() {  # label, mixer arguments...
  local label=$1
  shift
  local t
  t=$(mix "$@")
  ms[$label]=$(echo "($t - $cut) * 1000 / $frames" | bc -l)
  order+=("$label")
}
measure luma luma resource=mask.png
measure mix mix
measure xfade0r frei0r.xfade0r 'fader=0=0;-1=1'
for name in lrscroll tbscroll percentdot randomdot maskfade; do
  measure "qel_$name" "frei0r.qel_$name" 'progress=0=0;-1=1'
done

printf '\n| transition | ms per frame | / luma |\n|---|---:|---:|\n'
for label in "${order[@]}"; do
  printf '| %s | %.2f | %.2f |\n' "$label" "${ms[$label]}" "$(echo "${ms[$label]} / ${ms[luma]}" | bc -l)"
done
printf '\n(plain cut: %.2f ms per frame, subtracted above)\n' "$(echo "$cut * 1000 / $frames" | bc -l)"
