#!/usr/bin/env bash
# qel-farm's speed in one run, on eight named cores: a photo show at 1080p to MP4
#   1. on 4 workers of 2 cores each (pinned) against one qel-render on 2 cores   (target >= 3.3x)
#   2. in 4 parts on one worker of 2 cores against the single pass on them       (target <= 1.1x)
#   3. 16 shorter shows on 4 workers against one of them on one worker, as rates (target >= 3.6x)
# The runs interleave: single pass, 4 workers, 1 worker in parts, single
# pass, 4 workers (the peer of 1 and 2 is the mean of the two single passes,
# 1 the mean of its two runs); then one short show, the 16 shows, the one
# short show again. Each worker is a dask-worker of
# its own under taskset, on a scheduler of this run's own (a free port);
# everything started is ended on the way out.
#
#   scripts/bench-farm.sh [BUILD]       BUILD: build/native (its qel-render and Python package)
#   CORES=0-7 PHOTOS=60 SHOWS=16 SHOW_PHOTOS=6 HOLD=2 TRANSITION=1 JSON=out.json scripts/bench-farm.sh
#
# CORES names the eight cores (ranges and lists: 0-7, or 2,3,5-10); the
# single passes and the one worker run on the first two. The defaults are the
# figures' own: a 60-photo show (5370 frames; about 8 minutes on a quiet
# machine, 9 under a load of 20), and 16 shows of 6 photos for the rates. PHOTOS=20 makes a quick
# run whose parts' lead-ins weigh three times as much (say which beside it).
# The table goes to stderr, the JSON to stdout (and to JSON=FILE).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
R=$PWD/$build/bin/qel-render
export PYTHONPATH=$PWD/$build/python
py=/usr/bin/python3
PHOTOS=${PHOTOS:-60} HOLD=${HOLD:-2} TRANSITION=${TRANSITION:-1} SHOWS=${SHOWS:-16} SHOW_PHOTOS=${SHOW_PHOTOS:-6}
[ -x "$R" ] || { echo "bench-farm: no $R; build first (cmake --build --preset native)" >&2; exit 1; }
"$py" -c "import distributed" 2>/dev/null || { echo "bench-farm: needs python3-distributed" >&2; exit 1; }
[ "$SHOW_PHOTOS" -le "$PHOTOS" ] || { echo "bench-farm: SHOW_PHOTOS ($SHOW_PHOTOS) above PHOTOS ($PHOTOS)" >&2; exit 1; }

cores=()
IFS=, read -ra spans <<<"${CORES:-0-7}"
for span in "${spans[@]}"; do
  if [[ $span == *-* ]]; then for ((c = ${span%-*}; c <= ${span#*-}; c++)); do cores+=("$c"); done; else cores+=("$span"); fi
done
[ ${#cores[@]} -ge 8 ] || { echo "bench-farm: CORES names ${#cores[@]} cores; the run needs eight" >&2; exit 1; }
pair() { echo "${cores[$((2 * $1))]},${cores[$((2 * $1 + 1))]}"; }   # worker n's two cores

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 -- -"$p" 2>/dev/null || kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
load() { cut -d' ' -f1 /proc/loadavg; }
# How busy each of the run's cores is before it starts (over two seconds, in
# %): others' work there slows the pinned runs more than the load says.
busy() {
  local before after
  before=$(grep '^cpu[0-9]' /proc/stat); sleep 2; after=$(grep '^cpu[0-9]' /proc/stat)
  paste <(echo "$before") <(echo "$after") | awk -v want=" ${cores[*]:0:8} " '{
    n = NF / 2; cpu = substr($1, 4); if (index(want, " " cpu " ") == 0) next
    total = 0; for (i = 2; i <= n; i++) total += $(i + n) - $i
    idle = $(5 + n) + $(6 + n) - $5 - $6
    printf "%s%d", sep, total ? 100 * (1 - idle / total) : 0; sep = "," }'
}
began=$SECONDS
cores_busy=$(busy)

echo "bench-farm: $PHOTOS photos at 1920x1080, hold $HOLD s, transition $TRANSITION s, on cores ${cores[*]:0:8}" \
  "(busy before: $cores_busy %); load $(load)" >&2
mkdir -p "$work/photos" "$work/many"
seq -f '%03g' 1 "$PHOTOS" | taskset -c "$(IFS=,; echo "${cores[*]:0:8}")" xargs -P 4 -I{} ffmpeg -v error -y \
  -f lavfi -i "gradients=s=1920x1080:seed={}:n=5" -f lavfi -i "testsrc2=s=1920x1080" \
  -filter_complex "[0][1]blend=all_mode=softlight" -frames:v 1 -q:v 3 "$work/photos/{}.jpg"
ls "$work"/photos/*.jpg >"$work/show.txt"
# Each of the many shows its own run of photos, as a library's shows would be.
for s in $(seq 1 "$SHOWS"); do
  ls "$work"/photos/*.jpg | awk -v from=$(((s * 7) % PHOTOS)) -v n="$SHOW_PHOTOS" -v all="$PHOTOS" \
    '{ p[NR - 1] = $0 } END { for (i = 0; i < n; i++) print p[(from + i) % all] }' >"$work/many/show$s.txt"
done
settings=(--hold "$HOLD" --transition "$TRANSITION" --seed 1 --fps 30)

start_cluster() {  # $1: a name, $2: workers; sets address_$1
  local dir=$work/$1
  mkdir -p "$dir"
  setsid "$py" -m distributed.cli.dask_scheduler --host 127.0.0.1 --port 0 --no-dashboard \
    --scheduler-file "$dir/scheduler.json" >"$dir/scheduler.log" 2>&1 &
  pids+=($!); disown
  for _ in $(seq 600); do [ -s "$dir/scheduler.json" ] && break; sleep 0.1; done
  for w in $(seq 0 $(($2 - 1))); do
    setsid taskset -c "$(pair "$w")" "$py" -m distributed.cli.dask_worker --scheduler-file "$dir/scheduler.json" \
      --nthreads 1 --no-nanny --no-dashboard --local-directory "$dir/w$w" >"$dir/w$w.log" 2>&1 &
    pids+=($!); disown
  done
  for _ in $(seq 600); do
    [ "$(grep -l 'Registered to' "$dir"/w*.log 2>/dev/null | wc -l)" -ge "$2" ] && break
    sleep 0.1
  done
  [ "$(grep -l 'Registered to' "$dir"/w*.log 2>/dev/null | wc -l)" -ge "$2" ] ||
    { echo "bench-farm: the $1 cluster's workers did not start within a minute (see $dir)" >&2; exit 1; }
  printf -v "address_$1" '%s' "$("$py" -c "import json,sys; print(json.load(open(sys.argv[1]))['address'])" "$dir/scheduler.json")"
}
farm() { local at=$1; shift; "$py" -m qel.farm --quiet --scheduler "$at" "${settings[@]}" "$@"; }
single() { taskset -c "$(pair 0)" "$R" --show "$work/show.txt" "${settings[@]}" -q -o "$work/single.mp4"; }

# Both clusters stay up, idle between their runs; the one worker shares the
# single pass's two cores, as the comparison wants.
start_cluster four 4
start_cluster one 1
loads=()
timed() {  # $1: the variable for the seconds, $2: what is run, then the command
  local start end
  loads+=("$(load)")
  echo "bench-farm: $2" >&2
  start=$(date +%s.%N); "${@:3}" >/dev/null; end=$(date +%s.%N)
  printf -v "$1" '%s' "$(echo "$end - $start" | bc)"
  echo "  ${!1} s (load $(load))" >&2
}
timed single_a "the single pass on cores $(pair 0)" single
timed four "4 workers" farm "$address_four" "$work/show.txt" -o "$work/four.mp4"
timed one_parts "1 worker, 4 parts" farm "$address_one" "$work/show.txt" -o "$work/one.mp4" --parts 4
timed single_b "the single pass again" single
timed four_b "4 workers again" farm "$address_four" "$work/show.txt" -o "$work/four.mp4"
timed one_a "one show of $SHOW_PHOTOS photos on 1 worker" farm "$address_one" "$work/many/show1.txt" -o "$work/one-show.mp4"
timed many "$SHOWS shows on 4 workers" farm "$address_four" "$work"/many/show*.txt -o "$work/many-out/"
timed one_b "one show on 1 worker again" farm "$address_one" "$work/many/show1.txt" -o "$work/one-show.mp4"

count() { ffprobe -v error -count_packets -select_streams v -show_entries stream=nb_read_packets -of csv=p=0 "$1"; }
frames=$(count "$work/single.mp4")
[ "$(count "$work/four.mp4")" = "$frames" ] && [ "$(count "$work/one.mp4")" = "$frames" ] ||
  { echo "bench-farm: a farm's output has other than the single pass's $frames frames" >&2; exit 1; }
lead=$("$py" -c "
import qel, sys
items = qel.read_show(sys.argv[1])
plan = qel.plan(items, 'x.mp4', split=4, hold=$HOLD, transition=$TRANSITION, seed=1, fps=30)
lead = -(-50 // plan['keyframe_interval']) * plan['keyframe_interval']  # whole intervals, 50 frames or more
print(sum(min(first, lead) for first, _ in plan['parts'][1:]))" "$work/show.txt")
short_frames=$(count "$work/one-show.mp4")

r() { printf '%.2f' "$(echo "$1" | bc -l)"; }
single=$(echo "($single_a + $single_b) / 2" | bc -l)
four_a=$four four=$(echo "($four_a + $four_b) / 2" | bc -l)
speedup=$(r "$single / $four") cost=$(r "$one_parts / $single") rate=$(r "$SHOWS * ($one_a + $one_b) / 2 / $many")
met() { if [ "$(echo "$1" | bc -l)" = 1 ]; then echo true; else echo false; fi; }
m1=$(met "$speedup >= 3.3") m2=$(met "$cost <= 1.1") m3=$(met "$rate >= 3.6")
{
  echo
  echo "qel-farm, a $PHOTOS-photo show ($frames frames) at 1080p to MP4; cores ${cores[*]:0:8} (busy before: $cores_busy %); load at each run: ${loads[*]}"
  printf '  %-52s %6s  %-7s %s\n' "figure" "ratio" "target" "met"
  printf '  %-52s %6s  %-7s %s\n' "4 workers x 2 cores vs qel-render on 2 (x faster)" "$speedup" ">= 3.3" "$m1"
  printf '  %-52s %6s  %-7s %s\n' "1 worker in 4 parts vs the single pass (x time)" "$cost" "<= 1.1" "$m2"
  printf '  %-52s %6s  %-7s %s\n' "$SHOWS shows ($short_frames frames each) on 4 vs 1 on 1 (rate)" "$rate" ">= 3.6" "$m3"
  echo "  single passes $(r "$single_a") s and $(r "$single_b") s; 4 workers $(r "$four_a") s and $(r "$four_b") s (at best 4.00x); 1 worker in parts $(r "$one_parts") s,"
  echo "  of which the parts' lead-ins are $lead of $((frames + lead)) frames encoded ($(r "100 * $lead / ($frames + $lead)") %)"
  echo "  one short show $(r "$one_a") s and $(r "$one_b") s; $SHOWS shows $(r "$many") s (at best 4.00x); the run took $((SECONDS - began)) s"
} >&2
json=$(cat <<EOF
{"show": {"photos": $PHOTOS, "frames": $frames, "size": "1920x1080", "hold": $HOLD, "transition": $TRANSITION, "fps": 30},
 "cores": [$(IFS=,; echo "${cores[*]:0:8}")], "cores_busy_before_percent": [$cores_busy], "load": [$(IFS=,; echo "${loads[*]}")],
 "single_pass_2_cores_s": [$(r "$single_a"), $(r "$single_b")],
 "four_workers": {"seconds": [$(r "$four_a"), $(r "$four_b")], "speedup": $speedup, "target": ">= 3.3", "met": $m1},
 "one_worker_in_4_parts": {"seconds": $(r "$one_parts"), "cost": $cost, "target": "<= 1.1", "met": $m2,
                           "lead_in_frames": $lead},
 "shows_on_four_workers": {"shows": $SHOWS, "photos_each": $SHOW_PHOTOS, "frames_each": $short_frames,
                           "one_show_one_worker_s": [$(r "$one_a"), $(r "$one_b")], "seconds": $(r "$many"),
                           "rate_ratio": $rate, "target": ">= 3.6", "met": $m3},
 "run_seconds": $((SECONDS - began))}
EOF
)
echo "$json"
[ -z "${JSON:-}" ] || echo "$json" >"$JSON"
