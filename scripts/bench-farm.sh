#!/usr/bin/env bash
# qel-farm's speed in one run: a photo show at 1080p to MP4
#   1. on 4 workers of 2 cores each (pinned) against one qel-render on 2 cores   (target >= 3.3x)
#   2. in parts on one worker of 2 cores against the single pass on them        (target <= 1.1x)
#   3. 16 shows on 4 workers against one show on one worker, as rates           (target >= 3.6x)
# Each worker is a dask-worker of its own under taskset, on a scheduler of this
# run's own (a free port); everything started is ended on the way out.
#
#   scripts/bench-farm.sh [BUILD]          BUILD: build/native (its qel-render and Python package)
#   PHOTOS=60 HOLD=2 TRANSITION=1 SHOWS=16 SHOW_PHOTOS=60 CORES=0-7 scripts/bench-farm.sh
#
# The defaults are the figures' own show; a loaded machine may take the
# smaller one that PHOTOS, HOLD and SHOW_PHOTOS give, said beside the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
R=$PWD/$build/bin/qel-render
export PYTHONPATH=$PWD/$build/python
py=/usr/bin/python3
PHOTOS=${PHOTOS:-60} HOLD=${HOLD:-2} TRANSITION=${TRANSITION:-1} SHOWS=${SHOWS:-16} SHOW_PHOTOS=${SHOW_PHOTOS:-$PHOTOS}
first=${CORES:-0-7}; first=${first%%-*}
core() { echo $((first + $1)); }   # the n-th core of the run's eight
[ -x "$R" ] || { echo "bench-farm: no $R; build first (cmake --build --preset native)" >&2; exit 1; }
"$py" -c "import distributed" 2>/dev/null || { echo "bench-farm: needs python3-distributed" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 -- -"$p" 2>/dev/null || kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

echo "bench-farm: $PHOTOS photos at 1920x1080, hold $HOLD s, transition $TRANSITION s; load: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
mkdir -p "$work/photos"
for i in $(seq 1 "$PHOTOS"); do
  printf -v name '%03d' "$i"
  ffmpeg -v error -y -f lavfi -i "gradients=s=1920x1080:seed=$i:n=5" -f lavfi -i "testsrc2=s=1920x1080" \
    -filter_complex "[0][1]blend=all_mode=softlight" -frames:v 1 -q:v 3 "$work/photos/$name.jpg"
done
ls "$work"/photos/*.jpg > "$work/show.txt"
mkdir -p "$work/many"
for s in $(seq 1 "$SHOWS"); do ls "$work"/photos/*.jpg | head -n "$SHOW_PHOTOS" > "$work/many/show$s.txt"; done
settings=(--hold "$HOLD" --transition "$TRANSITION" --seed 1 --fps 30)

seconds() { local start; start=$(date +%s.%N); "$@" >/dev/null; echo "$(date +%s.%N) - $start" | bc; }

start_cluster() {  # $1: workers
  rm -f "$work/scheduler.json"
  setsid "$py" -m distributed.cli.dask_scheduler --host 127.0.0.1 --port 0 --no-dashboard \
    --scheduler-file "$work/scheduler.json" >"$work/scheduler.log" 2>&1 &
  pids+=($!); disown
  for _ in $(seq 600); do [ -s "$work/scheduler.json" ] && break; sleep 0.1; done
  for w in $(seq 0 $(($1 - 1))); do
    setsid taskset -c "$(core $((2 * w))),$(core $((2 * w + 1)))" "$py" -m distributed.cli.dask_worker \
      --scheduler-file "$work/scheduler.json" --nthreads 1 --no-nanny --no-dashboard \
      --local-directory "$work/w$w" >"$work/w$w.log" 2>&1 &
    pids+=($!); disown
  done
  for _ in $(seq 600); do
    [ "$(grep -l 'Registered to' "$work"/w*.log 2>/dev/null | wc -l)" -ge "$1" ] && break
    sleep 0.1
  done
  address=$("$py" -c "import json,sys; print(json.load(open(sys.argv[1]))['address'])" "$work/scheduler.json")
}
stop_cluster() {
  for p in "${pids[@]}"; do kill -9 -- -"$p" 2>/dev/null || true; done
  pids=()
  rm -rf "$work"/w* "$work"/*.log
}
farm() { "$py" -m qel.farm --quiet --scheduler "$address" "${settings[@]}" "$@"; }

pin2="$(core 0),$(core 1)"
single=$(seconds taskset -c "$pin2" "$R" --show "$work/show.txt" "${settings[@]}" -q -o "$work/single.mp4")
frames=$(ffprobe -v error -count_packets -select_streams v -show_entries stream=nb_read_packets -of csv=p=0 "$work/single.mp4")

start_cluster 4
four=$(seconds farm "$work/show.txt" -o "$work/four.mp4")
many=$(seconds farm "$work"/many/show*.txt -o "$work/many-out/")
stop_cluster

start_cluster 1
one_parts=$(seconds farm "$work/show.txt" -o "$work/one.mp4" --parts 4)
one_show=$(seconds farm "$work/many/show1.txt" -o "$work/one-show.mp4" --parts 1)
stop_cluster
# The single pass again after the farm runs (A B A): their mean is the peer.
single_first=$single
single_again=$(seconds taskset -c "$pin2" "$R" --show "$work/show.txt" "${settings[@]}" -q -o "$work/single.mp4")
single=$(echo "($single + $single_again) / 2" | bc -l)

ratio() { printf '%.2f' "$(echo "$1" | bc -l)"; }
cat <<EOF
{"show": {"photos": $PHOTOS, "frames": $frames, "size": "1920x1080", "hold": $HOLD, "transition": $TRANSITION},
 "load": "$(cut -d' ' -f1-3 /proc/loadavg)",
 "single_pass_2_cores_s": $(ratio "$single"), "single_pass_runs_s": [$(ratio "$single_first"), $(ratio "$single_again")],
 "four_workers_s": $(ratio "$four"), "speedup_four_workers": $(ratio "$single / $four"), "speedup_target": 3.3,
 "one_worker_in_4_parts_s": $(ratio "$one_parts"), "cost_one_worker_parts": $(ratio "$one_parts / $single"), "cost_target": 1.1,
 "one_show_one_worker_s": $(ratio "$one_show"), "shows": $SHOWS, "shows_four_workers_s": $(ratio "$many"),
 "rate_ratio_shows": $(ratio "$SHOWS * $one_show / $many"), "rate_target": 3.6}
EOF
