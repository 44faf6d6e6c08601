#!/usr/bin/env bash
# The fuzz targets under AddressSanitizer and UndefinedBehaviorSanitizer, run
# from their committed seed corpora with a fixed seed. effect_fuzzer: 60 s
# native (build/fuzz), then 30 s as a 32-bit program (build/fuzz-i686), where
# the records have their external layout and MaskFade finds its level table
# through the record's bytes 56-59 (10 s per input at most).
# picture_fuzzer (build/fuzz-pictures): 45 s over the picture readers,
# inputs up to 1 MB, 5 s and 1 GB each at most (the harness allows 4 Mi
# pixels; docs/fuzz.md). show_fuzzer (the same build): 15 s over show
# files; webp_clip_fuzzer: 20 s over animated WebP clips played as a show
# plays them, at the same pixel limit. Fails on any crash, sanitizer
# report, broken invariant, hang or memory over the limit. About 30 s to
# build them and 175 s to run on two cores.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh

configure() {  # preset (its build folder is build/PRESET), targets (one word, space-separated)
  cmake --preset "$1" >/dev/null
  # shellcheck disable=SC2086 # the targets are words
  cmake --build --preset "$1" --target $2 -j "$QEL_JOBS"
}

fuzz() {  # build dir, target, corpus, seconds, fuzzer options...
  local build=$1 target=$2 corpus=$3 seconds=$4 work status=0
  shift 4
  # Work on a copy: the fuzzer adds what it finds to its corpus directory.
  work=$(mktemp -d)
  cp "$corpus"/* "$work/"
  rm -rf "$build/artifacts" && mkdir -p "$build/artifacts"
  "$build/fuzz/$target" -seed=1 -max_total_time="$seconds" "$@" \
    -artifact_prefix="$build/artifacts/" -print_final_stats=1 "$work" \
    >"$work/fuzz.log" 2>&1 || status=$?
  echo "$build:"
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::(number_of_executed_units|peak_rss)' "$work/fuzz.log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$work/fuzz.log" >&2
    echo "60-fuzz: $target in $build failed (exit $status); reproducers in $build/artifacts:" >&2
    ls "$build/artifacts" >&2
    rm -rf "$work"
    exit "$status"
  fi
  rm -rf "$work"
}

effect_options=(-runs=5000000 -timeout=10 -dict=fuzz/effect.dict)
configure fuzz effect_fuzzer
configure fuzz-i686 effect_fuzzer
configure fuzz-pictures "picture_fuzzer show_fuzzer webp_clip_fuzzer"
fuzz build/fuzz effect_fuzzer fuzz/corpus 60 "${effect_options[@]}"
fuzz build/fuzz-i686 effect_fuzzer fuzz/corpus 30 "${effect_options[@]}"
fuzz build/fuzz-pictures picture_fuzzer fuzz/pictures 45 -max_len=1048576 -timeout=5 -rss_limit_mb=1024 \
  -dict=fuzz/picture.dict
fuzz build/fuzz-pictures show_fuzzer fuzz/shows 15 -max_len=65536 -timeout=5 -rss_limit_mb=1024 -dict=fuzz/show.dict
fuzz build/fuzz-pictures webp_clip_fuzzer fuzz/clips 20 -max_len=1048576 -timeout=10 -rss_limit_mb=1024 \
  -dict=fuzz/picture.dict
