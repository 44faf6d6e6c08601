#!/usr/bin/env bash
# The fuzz target under AddressSanitizer and UndefinedBehaviorSanitizer, run
# from the committed seed corpus with a fixed seed: 60 s native (build/fuzz),
# then 30 s as a 32-bit program (build/fuzz-i686), where the records have
# their external layout and MaskFade finds its level table through the
# record's bytes 56-59. Fails on any crash, sanitizer report, broken
# invariant or hang (10 s per input). About 15 s to build both and 90 s to
# run on two cores.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs="${QEL_JOBS:-$(nproc)}"

configure() {  # build dir, extra flags for the compilers and linkers
  local build=$1 flags=$2
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    -DQEL_FUZZ=ON -DQEL_BUILD_TOOLS=OFF >/dev/null
  cmake --build "$build" --target effect_fuzzer -j "$jobs"
}

fuzz() {  # build dir, seconds
  local build=$1 seconds=$2 work status=0
  # Work on a copy: the fuzzer adds what it finds to its corpus directory.
  work=$(mktemp -d)
  cp fuzz/corpus/* "$work/"
  rm -rf "$build/artifacts" && mkdir -p "$build/artifacts"
  "$build/fuzz/effect_fuzzer" -seed=1 -max_total_time="$seconds" -runs=5000000 -timeout=10 \
    -dict=fuzz/effect.dict -artifact_prefix="$build/artifacts/" -print_final_stats=1 "$work" \
    >"$work/fuzz.log" 2>&1 || status=$?
  echo "$build:"
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::(number_of_executed_units|peak_rss)' "$work/fuzz.log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$work/fuzz.log" >&2
    echo "60-fuzz: effect_fuzzer in $build failed (exit $status); reproducers in $build/artifacts:" >&2
    ls "$build/artifacts" >&2
    rm -rf "$work"
    exit "$status"
  fi
  rm -rf "$work"
}

configure build/fuzz ""
configure build/fuzz-i686 "-m32 -msse2 -mfpmath=sse"
fuzz build/fuzz 60
fuzz build/fuzz-i686 30
