#!/usr/bin/env bash
# Builds the library and runs the demo host on built-in pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)"
./build/native/bin/host_example ./build/native/bin/QEL_EffectDLL.so
