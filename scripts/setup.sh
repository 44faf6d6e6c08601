#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test everything here.
# Safe to run again: packages already present are skipped.
set -euo pipefail

need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# i386 packages (wine32) need the architecture enabled first.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  sudo_cmd=""; [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd dpkg --add-architecture i386
  added_arch=1
fi

pkgs=(
  cmake ninja-build g++ g++-multilib pkg-config
  libgtest-dev googletest libbenchmark-dev
  clang-14 lld-14 libclang-rt-14-dev
  mingw-w64 wine wine32:i386
  libstb-dev libwebp-dev libgif-dev libpng-dev
  libpixman-1-dev libsdl2-dev
  wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32
  chromium
  python3
)
for p in "${pkgs[@]}"; do have "$p" || need+=("$p"); done
# The web tests need node and npm; a machine may carry its own (newer) node, so only
# install Debian's when there is none at all.
command -v node >/dev/null 2>&1 || need+=(nodejs)
command -v npm >/dev/null 2>&1 || need+=(npm)

if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=""; [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  echo "setup: installing ${need[*]}" >&2
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
echo "setup: all build and test dependencies present" >&2
