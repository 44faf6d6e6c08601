#!/usr/bin/env bash
# The gallery in a real browser: builds the wasm module, installs the pinned
# playwright-core, and runs the page's tests in Debian's headless Chromium
# (about 40 s here). Screenshots land in build/web-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/../.."
chromium_bin="${QEL_CHROMIUM:-/usr/bin/chromium}"
if [ ! -x "$chromium_bin" ]; then
  echo "70-web: $chromium_bin is missing; scripts/setup.sh installs Debian's chromium" >&2
  exit 1
fi
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "${QEL_JOBS:-$(nproc)}"
cd web
npm ci --no-audit --no-fund --loglevel=error
npm test
