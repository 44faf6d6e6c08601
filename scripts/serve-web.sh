#!/usr/bin/env bash
# Builds the wasm module and serves the gallery on the loopback address.
#   scripts/serve-web.sh [port]     (default 8000)
# Then open the printed address, http://127.0.0.1:PORT/web/gallery/
set -euo pipefail
cd "$(dirname "$0")/.."
port="${1:-8000}"
bash scripts/setup.sh web
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$(nproc)"
exec node web/gallery/tools/static-server.mjs "$port"
