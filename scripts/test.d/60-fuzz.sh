#!/usr/bin/env bash
# The fuzz target under AddressSanitizer and UndefinedBehaviorSanitizer, run
# for about a minute from the committed seed corpus with a fixed seed. Fails
# on any crash, sanitizer report, broken invariant or hang (10 s per input).
# About 25 s to build and 60 s to run on two cores.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DQEL_FUZZ=ON -DQEL_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" --target effect_fuzzer -j "${QEL_JOBS:-$(nproc)}"

# Work on a copy: the fuzzer adds what it finds to its corpus directory.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp fuzz/corpus/* "$work/"
rm -rf "$build/artifacts" && mkdir -p "$build/artifacts"
status=0
"$build/fuzz/effect_fuzzer" -seed=1 -max_total_time=60 -runs=5000000 -timeout=10 \
  -dict=fuzz/effect.dict -artifact_prefix="$build/artifacts/" -print_final_stats=1 "$work" \
  >"$work/fuzz.log" 2>&1 || status=$?
grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::(number_of_executed_units|peak_rss)' "$work/fuzz.log" || true
if [ "$status" -ne 0 ]; then
  tail -n 60 "$work/fuzz.log" >&2
  echo "60-fuzz: effect_fuzzer failed (exit $status); reproducers in $build/artifacts:" >&2
  ls "$build/artifacts" >&2
  exit "$status"
fi
