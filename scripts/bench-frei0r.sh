#!/usr/bin/env bash
# The frei0r plugins beside MLT's own transitions, in melt's RGBA pipeline at
# 1920x1080: milliseconds per transition frame, each figure less a plain cut
# of the same length, all measured in one run (the best of a few rounds, as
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

# Seconds of one melt run with these arguments.
run_time() {
  local start=$EPOCHREALTIME
  (cd "$work" && melt -quiet -profile atsc_1080p_25 "$@" "${consumer[@]}" 2>/dev/null)
  echo "$EPOCHREALTIME - $start" | bc -l
}

# Every configuration once per round, best of the rounds: a burst of load on
# a shared machine then costs every configuration alike, not one of them.
labels=(cut luma mix xfade0r qel_lrscroll qel_tbscroll qel_percentdot qel_randomdot qel_maskfade)
arguments() {  # label: melt arguments
  local mix=(a.png out=$last b.png out=$last -mix "$frames" -mixer)
  case $1 in
    cut) echo a.png out=$half b.png out=$half ;;
    luma) echo "${mix[@]}" luma resource=mask.png ;;
    mix) echo "${mix[@]}" mix ;;
    xfade0r) echo "${mix[@]}" frei0r.xfade0r 'fader=0=0;-1=1' ;;
    qel_*) echo "${mix[@]}" "frei0r.$1" 'progress=0=0;-1=1' ;;
  esac
}
declare -A best
for ((r = 0; r < repeats; r++)); do
  printf 'round %d of %d ...\r' $((r + 1)) "$repeats" >&2
  for label in "${labels[@]}"; do
    # shellcheck disable=SC2046  # the arguments hold no spaces
    t=$(run_time $(arguments "$label"))
    if [[ -z ${best[$label]:-} ]] || (($(echo "$t < ${best[$label]}" | bc -l))); then best[$label]=$t; fi
  done
done

printf 'melt, 1920x1080, %d transition frames, RGBA pipeline, best of %d rounds\n' "$frames" "$repeats"
cut=${best[cut]}
declare -A ms
for label in "${labels[@]:1}"; do
  ms[$label]=$(echo "(${best[$label]} - $cut) * 1000 / $frames" | bc -l)
done
printf '\n| transition | ms per frame | / luma |\n|---|---:|---:|\n'
for label in "${labels[@]:1}"; do
  printf '| %s | %.2f | %.2f |\n' "$label" "${ms[$label]}" "$(echo "${ms[$label]} / ${ms[luma]}" | bc -l)"
done
printf '\n(plain cut: %.2f ms per frame, subtracted above)\n' "$(echo "$cut * 1000 / $frames" | bc -l)"
