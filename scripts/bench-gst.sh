#!/usr/bin/env bash
# qeltransition beside GStreamer's compositor, at 1920x1080 BGRx, one thread
# each: milliseconds per output frame, each figure less a pass-through of the
# same two streams, all measured in one run (the best of a few rounds, as the
# machine may be shared, each round running every configuration in turn),
# and the host library's bare frame at t, measured in the same rounds, for
# the element's own price: it draws that frame straight into the output
# buffer. Targets: the element at most 1.15 x the bare frame; against
# compositor's alpha blend, MaskFade at most 0.8 x and the wipes and
# dissolves at most 0.5 x.
#
#   scripts/bench-gst.sh [FRAMES] [ROUNDS] [JSON]   (300 frames, 3 rounds; JSON: write the rows there)
#
# Needs gstreamer1.0-tools and the plugin sets (scripts/setup.sh). Takes
# about half a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-300}
rounds=${2:-3}
json=${3:+$(realpath -m "$3")}
command -v gst-launch-1.0 >/dev/null || { echo "gst-launch-1.0 is missing: scripts/setup.sh test" >&2; exit 1; }

build=build/native
cmake --preset native >/dev/null
cmake --build --preset native -j "${QEL_JOBS:-$(nproc)}" --target gstqeltransition gst_check >/dev/null
check=$build/tools/gst/tests/gst_check

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GST_PLUGIN_PATH=$PWD/$build/gstreamer GST_REGISTRY=$work/registry.bin
gst-inspect-1.0 qeltransition >/dev/null 2>&1 || { echo "qeltransition is not in $GST_PLUGIN_PATH" >&2; exit 1; }

# Two still streams of FRAMES frames: a frame made once and handed on again,
# so that the sources cost next to nothing.
caps="video/x-raw,format=BGRx,width=1920,height=1080,framerate=25/1"
stream() {  # pattern pad
  echo "videotestsrc num-buffers=1 pattern=$1 ! $caps ! imagefreeze num-buffers=$frames ! $2"
}
sink="video/x-raw,format=BGRx ! fakesink sync=false"
# The transition over all frames: duration = FRAMES frames of 1/25 s.
duration=$((frames * 40000000))

labels=(pass-through compositor lrscroll tbscroll percentdot randomdot maskfade)
pipeline() {  # label
  case $1 in
    pass-through) echo "$(stream smpte fakesink sync=false) $(stream ball fakesink sync=false)" ;;
    compositor)
      echo "compositor name=mix max-threads=1 background=black sink_1::alpha=0.5 ! $sink" \
        "$(stream smpte mix.sink_0) $(stream ball mix.sink_1)" ;;
    *)
      echo "qeltransition name=mix effect=$1 duration=$duration ! $sink" \
        "$(stream smpte mix.sink_0) $(stream ball mix.sink_1)" ;;
  esac
}
run_time() {
  local start=$EPOCHREALTIME
  # shellcheck disable=SC2046  # the pipeline's words hold no spaces
  gst-launch-1.0 -q $(pipeline "$1") >/dev/null 2>"$work/log" || { cat "$work/log" >&2; exit 1; }
  echo "$EPOCHREALTIME - $start" | bc -l
}

# Every configuration once per round, best of the rounds: a burst of load on
# a shared machine then costs every configuration alike, not one of them.
declare -A best bare copy
for ((r = 0; r < rounds; r++)); do
  printf 'round %d of %d ...\r' $((r + 1)) "$rounds" >&2
  for label in "${labels[@]}"; do
    t=$(run_time "$label")
    if [[ -z ${best[$label]:-} ]] || (($(echo "$t < ${best[$label]}" | bc -l))); then best[$label]=$t; fi
  done
  for label in "${labels[@]:2}"; do
    read -r drawn copied < <("$check" bare "$frames" "effect=$label")
    if [[ -z ${bare[$label]:-} ]] || (($(echo "$drawn < ${bare[$label]}" | bc -l))); then bare[$label]=$drawn; fi
    if [[ -z ${copy[$label]:-} ]] || (($(echo "$copied < ${copy[$label]}" | bc -l))); then copy[$label]=$copied; fi
  done
done

base=${best[pass-through]}
ms() { echo "(${best[$1]} - $base) * 1000 / $frames" | bc -l; }
load=$(cut -d' ' -f1 /proc/loadavg)
printf 'gst-launch-1.0, 1920x1080 BGRx, %d frames to fakesink, one thread, best of %d rounds, load average %s\n' \
  "$frames" "$rounds" "$load"
printf '\n| element | ms per frame | / compositor | target | bare frame, ms | / bare | target |\n'
printf '|---|---:|---:|---:|---:|---:|---:|\n'
comp=$(ms compositor)
printf '| compositor (alpha 0.5) | %.2f | 1.00 | | | | |\n' "$comp"
met() { if (($(echo "$1 <= $2" | bc -l))); then echo true; else echo false; fi; }
rows=()
for label in "${labels[@]:2}"; do
  m=$(ms "$label")
  vs_comp=$(echo "$m / $comp" | bc -l) vs_bare=$(echo "$m / ${bare[$label]}" | bc -l)
  comp_target=0.5
  [[ $label == maskfade ]] && comp_target=0.8
  printf '| qeltransition effect=%s | %.2f | %.2f | %s | %.2f | %.2f | 1.15 |\n' "$label" "$m" "$vs_comp" \
    "$comp_target" "${bare[$label]}" "$vs_bare"
  rows+=("$(printf '    {"effect": "%s", "ms": %.4f, "compositor_ms": %.4f, "bare_ms": %.4f, "memcpy_ms": %.4f, ' \
    "$label" "$m" "$comp" "${bare[$label]}" "${copy[$label]}")$(printf '"vs_compositor": %.4f, "compositor_target": %s, "compositor_met": %s, ' \
    "$vs_comp" "$comp_target" "$(met "$vs_comp" "$comp_target")")$(printf '"vs_bare": %.4f, "target": 1.15, "met": %s}' \
    "$vs_bare" "$(met "$vs_bare" 1.15)")")
done
printf '\n(pass-through: %.2f ms per frame, subtracted above; a memcpy of a frame: %.2f ms)\n' \
  "$(echo "$base * 1000 / $frames" | bc -l)" "${copy[lrscroll]}"
if [ -n "$json" ]; then
  {
    printf '{\n  "load": %s,\n  "frames": %d,\n  "rounds": %d,\n  "element": [\n' "$load" "$frames" "$rounds"
    for i in "${!rows[@]}"; do
      printf '%s%s\n' "${rows[$i]}" "$([ "$i" -lt $((${#rows[@]} - 1)) ] && echo ,)"
    done
    printf '  ]\n}\n'
  } >"$json"
  echo "json: $json"
fi
