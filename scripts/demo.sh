#!/usr/bin/env bash
# Builds the library and qel-render, then renders the demo from the built-in
# pictures into out/demo: every effect and pattern as animated WebP, and one
# contact sheet per effect.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)"
./build/native/bin/qel-render --demo out/demo
