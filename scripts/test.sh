#!/usr/bin/env bash
# Builds every configuration and runs every test: scripts/test.d/*.sh in order.
# Each stage fails loudly; nothing is skipped in silence.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
export QEL_JOBS="${QEL_JOBS:-$(nproc)}"
start=$SECONDS
for stage in scripts/test.d/*.sh; do
  echo "==== $(basename "$stage" .sh) ($(( SECONDS - start ))s)"
  bash "$stage"
done
echo "==== all stages passed in $(( SECONDS - start ))s"
