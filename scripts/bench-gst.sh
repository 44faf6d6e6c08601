#!/usr/bin/env bash
# qeltransition beside GStreamer's compositor, at 1920x1080 BGRx, one thread
# each: milliseconds per output frame (a run of FRAMES frames less one of a
# fifth of them, see below), each figure less a pass-through of the same two
# streams, all measured in one run (the best of a few rounds, as the
# machine may be shared, each round running every configuration in turn),
# and the host library's bare frame at t, measured in the same rounds, for
# the element's own price: it draws that frame straight into the output
# buffer. The bare frame is timed in two forms, FROM, TO and the outputs in
# memory from GStreamer's allocator as the element meets them: into one
# buffer, which stays in the cache from frame to frame ("hot"), and into
# two buffers in turn, as the element meets its output here ("cycled":
# fakesink keeps the frame it had last, so the pool hands the element the
# other of two 8 MB buffers). The element's figure of record is against
# the cycled form, the hot one printed beside it. Targets: the element at
# most 1.15 x the bare frame; against compositor's alpha blend, MaskFade at
# most 0.8 x and the wipes and dissolves at most 0.5 x. Beside the
# wall-clock figures, the same ratios by processor time (every thread of
# gst-launch-1.0, the bare loop's thread): on a shared machine these leave
# out the time the pipeline's threads wait for a processor other work holds.
#
#   scripts/bench-gst.sh [FRAMES] [ROUNDS] [JSON]   (600 frames, 5 rounds; JSON: write the rows there)
#
# Every command runs under taskset on one processor, the last one unless
# QEL_BENCH_CPUS names others (QEL_BENCH_CPUS= with nothing: not pinned).
# On one processor the pipelines' threads hand frames to each other without
# waking another processor, the best form of every pipeline here, and the
# bare loop runs where they do.
#
# Needs gstreamer1.0-tools and the plugin sets (scripts/setup.sh). Takes
# about 40 seconds on a shared machine.
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-600}
rounds=${2:-5}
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

# Two still streams of N frames: a frame made once and handed on again, so
# that the sources cost next to nothing. Each configuration runs twice, with
# FRAMES frames and with a fifth of them, the transition over all frames of
# each (duration = N frames of 1/25 s): the difference over the frames
# between is what a frame of a whole transition costs, with what a run
# costs once (starting the process, loading plugins, negotiating, the first
# touch of the pools' memory) left out, as the bare loop leaves its set-up
# out.
caps="video/x-raw,format=BGRx,width=1920,height=1080,framerate=25/1"
short=$((frames / 5))
stream() {  # pattern frames pad
  echo "videotestsrc num-buffers=1 pattern=$1 ! $caps ! imagefreeze num-buffers=$2 ! $3"
}
sink="video/x-raw,format=BGRx ! fakesink sync=false"

labels=(pass-through compositor lrscroll tbscroll percentdot randomdot maskfade)
pipeline() {  # label frames
  case $1 in
    pass-through) echo "$(stream smpte "$2" fakesink sync=false) $(stream ball "$2" fakesink sync=false)" ;;
    compositor)
      echo "compositor name=mix max-threads=1 background=black sink_1::alpha=0.5 ! $sink" \
        "$(stream smpte "$2" mix.sink_0) $(stream ball "$2" mix.sink_1)" ;;
    *)
      echo "qeltransition name=mix effect=$1 duration=$(($2 * 40000000)) ! $sink" \
        "$(stream smpte "$2" mix.sink_0) $(stream ball "$2" mix.sink_1)" ;;
  esac
}
cpus=${QEL_BENCH_CPUS-$(($(nproc) - 1))}
pin=()
[[ -n $cpus ]] && pin=(taskset -c "$cpus")
# "wall processor" seconds of one run: real, and user + system of every thread.
run_time() {  # label frames
  local TIMEFORMAT='%R %U %S' t
  # shellcheck disable=SC2046  # the pipeline's words hold no spaces
  t=$({ time "${pin[@]}" gst-launch-1.0 -q $(pipeline "$1" "$2") >/dev/null 2>"$work/log"; } 2>&1) ||
    { cat "$work/log" >&2; exit 1; }
  read -r real user sys <<<"$t"
  echo "$real $(echo "$user + $sys" | bc -l)"
}
less() { (($(echo "$1 < $2" | bc -l))); }
keep_best() {  # array key value: the smaller value stays
  local -n into=$1
  if [[ -z ${into[$2]:-} ]] || less "$3" "${into[$2]}"; then into[$2]=$3; fi
}

# Every configuration once per round, best of the rounds: a burst of load on
# a shared machine then costs every configuration alike, not one of them.
declare -A best cpu best_short cpu_short hot cycled copy hot_cpu cycled_cpu
for ((r = 0; r < rounds; r++)); do
  printf 'round %d of %d ...\r' $((r + 1)) "$rounds" >&2
  for label in "${labels[@]}"; do
    read -r wall processor < <(run_time "$label" "$frames")
    keep_best best "$label" "$wall"
    keep_best cpu "$label" "$processor"
    read -r wall processor < <(run_time "$label" "$short")
    keep_best best_short "$label" "$wall"
    keep_best cpu_short "$label" "$processor"
  done
  for label in "${labels[@]:2}"; do
    read -r h c m hc cc < <("${pin[@]}" "$check" bare "$frames" "effect=$label")
    keep_best hot "$label" "$h"
    keep_best cycled "$label" "$c"
    keep_best copy "$label" "$m"
    keep_best hot_cpu "$label" "$hc"
    keep_best cycled_cpu "$label" "$cc"
  done
done

# Milliseconds per frame: the long run less the short, per frame between them.
per_frame() {  # long short
  echo "($1 - $2) * 1000 / ($frames - $short)" | bc -l
}
pass=$(per_frame "${best[pass-through]}" "${best_short[pass-through]}")
pass_cpu=$(per_frame "${cpu[pass-through]}" "${cpu_short[pass-through]}")
ms() { echo "$(per_frame "${best[$1]}" "${best_short[$1]}") - $pass" | bc -l; }
cpu_ms() { echo "$(per_frame "${cpu[$1]}" "${cpu_short[$1]}") - $pass_cpu" | bc -l; }
load=$(cut -d' ' -f1 /proc/loadavg)
printf 'gst-launch-1.0, 1920x1080 BGRx, %d less %d frames to fakesink, one thread, best of %d rounds, load average %s%s\n' \
  "$frames" "$short" "$rounds" "$load" "${cpus:+, on processor(s) $cpus}"
printf '\n| element | ms per frame | / compositor | target | bare frame hot, ms | cycled, ms | / bare cycled | target | / bare hot |\n'
printf '|---|---:|---:|---:|---:|---:|---:|---:|---:|\n'
comp=$(ms compositor) comp_cpu=$(cpu_ms compositor)
printf '| compositor (alpha 0.5) | %.2f | 1.00 | | | | | | |\n' "$comp"
met() { if (($(echo "$1 <= $2" | bc -l))); then echo true; else echo false; fi; }
rows=() cpu_rows=()
for label in "${labels[@]:2}"; do
  m=$(ms "$label") mc=$(cpu_ms "$label")
  vs_comp=$(echo "$m / $comp" | bc -l) vs_bare=$(echo "$m / ${cycled[$label]}" | bc -l)
  vs_hot=$(echo "$m / ${hot[$label]}" | bc -l)
  cpu_vs_comp=$(echo "$mc / $comp_cpu" | bc -l) cpu_vs_bare=$(echo "$mc / ${cycled_cpu[$label]}" | bc -l)
  cpu_vs_hot=$(echo "$mc / ${hot_cpu[$label]}" | bc -l)
  comp_target=0.5
  [[ $label == maskfade ]] && comp_target=0.8
  printf '| qeltransition effect=%s | %.2f | %.2f | %s | %.2f | %.2f | %.2f | 1.15 | %.2f |\n' "$label" "$m" "$vs_comp" \
    "$comp_target" "${hot[$label]}" "${cycled[$label]}" "$vs_bare" "$vs_hot"
  cpu_rows+=("$(printf '| qeltransition effect=%s | %.2f | %.2f | %.2f | %.2f |' "$label" "$mc" "$cpu_vs_comp" \
    "$cpu_vs_bare" "$cpu_vs_hot")")
  rows+=("$(printf '    {"effect": "%s", "ms": %.4f, "compositor_ms": %.4f, "bare_hot_ms": %.4f, "bare_cycled_ms": %.4f, "memcpy_ms": %.4f, ' \
    "$label" "$m" "$comp" "${hot[$label]}" "${cycled[$label]}" "${copy[$label]}")$(printf '"vs_compositor": %.4f, "compositor_target": %s, "compositor_met": %s, ' \
    "$vs_comp" "$comp_target" "$(met "$vs_comp" "$comp_target")")$(printf '"vs_bare": %.4f, "target": 1.15, "met": %s, "vs_bare_hot": %.4f, "hot_met": %s, ' \
    "$vs_bare" "$(met "$vs_bare" 1.15)" "$vs_hot" "$(met "$vs_hot" 1.15)")$(printf '"cpu_ms": %.4f, "cpu_vs_compositor": %.4f, "cpu_vs_bare": %.4f, "cpu_vs_bare_hot": %.4f}' \
    "$mc" "$cpu_vs_comp" "$cpu_vs_bare" "$cpu_vs_hot")")
done
printf '\n(pass-through: %.3f ms per frame, subtracted above; a memcpy of a frame: %.2f ms; "/ bare cycled" is the figure\n' \
  "$pass" "${copy[lrscroll]}"
printf 'of record, the bare frame into two buffers in turn as the element meets its output here)\n'
printf '\nBy processor time (compositor %.2f ms):\n\n| element | ms per frame | / compositor | / bare cycled | / bare hot |\n|---|---:|---:|---:|---:|\n' "$comp_cpu"
printf '%s\n' "${cpu_rows[@]}"
if [ -n "$json" ]; then
  {
    printf '{\n  "load": %s,\n  "frames": %d,\n  "rounds": %d,\n  "processors": "%s",\n  "element": [\n' "$load" "$frames" "$rounds" "$cpus"
    for i in "${!rows[@]}"; do
      printf '%s%s\n' "${rows[$i]}" "$([ "$i" -lt $((${#rows[@]} - 1)) ] && echo ,)"
    done
    printf '  ]\n}\n'
  } >"$json"
  echo "json: $json"
fi
