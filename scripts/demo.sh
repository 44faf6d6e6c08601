#!/usr/bin/env bash
# Builds the library and qel-render (release, no tests) and renders the demo
# from the built-in pictures into out/demo: every effect and pattern as
# animated WebP, and one contact sheet per effect.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh demo
cmake --preset demo >/dev/null
cmake --build --preset demo -j "$(nproc)"
./build/demo/bin/qel-render --demo out/demo
