#!/usr/bin/env bash
# The speed table: builds the native Release configuration in build/bench and
# runs qel_bench, which prints every figure as a ratio to a memcpy of one
# frame. A full run (three sizes, three depths) takes two to three minutes;
# --quick (1920x1080 only, fewer repeats) about ten seconds.
#
#   scripts/bench.sh [--quick] [--svg FILE]
#
# The JSON of the run lands in build/bench/bench.json; --svg FILE also draws
# the chart from it (scripts/plot_bench.py), e.g. --svg docs/bench.svg.
set -euo pipefail
cd "$(dirname "$0")/.."

bench_args=()
svg=""
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) bench_args+=(--quick) ;;
    --svg) svg="${2:?--svg needs a file}"; shift ;;
    *) echo "usage: $0 [--quick] [--svg FILE]" >&2; exit 2 ;;
  esac
  shift
done

build=build/bench
cmake --preset native -B "$build" >/dev/null
cmake --build "$build" --target qel_bench -j "$(nproc)" >/dev/null
"$build/bench/qel_bench" "${bench_args[@]}" --json "$build/bench.json"
if [ -n "$svg" ]; then
  python3 scripts/plot_bench.py "$build/bench.json" "$svg"
  echo "chart: $svg"
fi
