#!/usr/bin/env bash
# The host library in the browser: builds the wasm modules, installs the
# pinned playwright-core and typescript, and runs web/gallery/test: the npm package
# packed, installed offline into a fresh folder and run in Node and in
# Debian's headless Chromium, then the gallery page (about 35 s here).
# Screenshots land in build/web-artifacts/, the tarball in build/npm/.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh
chromium_bin="${QEL_CHROMIUM:-/usr/bin/chromium}"
[ -x "$chromium_bin" ] || die "$chromium_bin is missing; scripts/setup.sh installs Debian's chromium"
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$QEL_JOBS"
cd web/gallery
npm ci --no-audit --no-fund --loglevel=error
npm test
