#!/usr/bin/env bash
# Builds every configuration and runs every test: scripts/test.d/*.sh in order.
# Each stage fails loudly; nothing is skipped in silence.
#
#   ./scripts/test.sh                 every stage
#   ./scripts/test.sh asan python     chosen stages, named with or without their number
#                                     (20-asan or asan), in the order of scripts/test.d
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

stages=()
for stage in scripts/test.d/*.sh; do
  name=$(basename "$stage" .sh)
  if [ $# -eq 0 ]; then stages+=("$stage"); continue; fi
  for wanted in "$@"; do
    [ "$wanted" = "$name" ] || [ "$wanted" = "${name#*-}" ] && stages+=("$stage")
  done
done
for wanted in "$@"; do
  found=
  for stage in scripts/test.d/*.sh; do
    name=$(basename "$stage" .sh)
    [ "$wanted" = "$name" ] || [ "$wanted" = "${name#*-}" ] && found=1
  done
  [ -n "$found" ] || die "no stage '$wanted'; the stages are: $(cd scripts/test.d && ls *.sh | sed 's/\.sh$//' | tr '\n' ' ')"
done

bash scripts/setup.sh test
export QEL_SETUP_DONE=test
start=$SECONDS
for stage in "${stages[@]}"; do
  echo "==== $(basename "$stage" .sh) ($(( SECONDS - start ))s)"
  bash "$stage"
done
if [ $# -eq 0 ]; then echo "==== all stages passed in $(( SECONDS - start ))s"
else echo "==== ${#stages[@]} chosen stage(s) passed in $(( SECONDS - start ))s"; fi
