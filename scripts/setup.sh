#!/usr/bin/env bash
# Installs the Debian 12 packages one purpose needs, skipping those present:
#
#   scripts/setup.sh demo    the library and qel-render (what ./scripts/demo.sh builds)
#   scripts/setup.sh web     the gallery's wasm module and node (what ./scripts/serve-web.sh needs)
#   scripts/setup.sh package what ./scripts/package.sh builds the packages, the wheel, the zip and
#                            the npm tarball with (the last also takes the web set)
#   scripts/setup.sh [test]  everything the test command builds and runs (./scripts/test.sh)
#
# Root or sudo is needed only when something is missing; with everything in
# place the script installs nothing and asks for nothing.
set -euo pipefail

# One list per purpose: a package goes into the list of what needs it. The
# test set is every *_PACKAGES list, so a new purpose is one more line.
DEMO_PACKAGES=(                  # compiler, build tools, qel-render's image libraries
  g++ cmake ninja-build pkg-config
  libpng-dev libjpeg62-turbo-dev libwebp-dev libgif-dev
)
TEST_PACKAGES=(                  # the GoogleTest suites; ffmpeg for qel-render's MP4 and WebM outputs
  libgtest-dev googletest python3 ffmpeg
)
I686_PACKAGES=(g++-multilib)     # the 32-bit Linux build (preset i686)
BENCH_PACKAGES=(libpixman-1-dev) # the benchmark's peer, smoke-run with the tests
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)
MINGW_PACKAGES=(g++-mingw-w64-i686-win32)  # the 32-bit Windows DLL
WINE_PACKAGES=(wine wine32:i386)           # which runs under Wine in the tests
WASM_PACKAGES=(                  # the gallery's wasm module (node comes apart, below)
  cmake ninja-build clang-14 lld-14 wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32
)
WEB_TEST_PACKAGES=(chromium)     # the gallery's browser tests
PYTHON_PACKAGES=(                # the qel package, its tests and the offline pip-into-venv check
  python3-dev python3-pybind11 pybind11-dev python3-setuptools python3-wheel python3-venv python3-numpy python3-pil
  python3-pytest cmake ninja-build  # setup.py builds the extension through the CMake build
  mypy                           # the type hints and stubs against the code and the extension
  python3-distributed iproute2   # qel-farm's Dask clusters, one across network namespaces (ip netns)
)
PACKAGE_PACKAGES=(               # scripts/package.sh: the Debian packages and lintian, the wheel
  debhelper dh-python lintian python3-build
)
FREI0R_PACKAGES=(                # the frei0r plugins, and the hosts their tests run them in
  frei0r-plugins-dev frei0r-plugins melt libmlt7 libmlt-data
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
)
VIEW_PACKAGES=(libsdl2-dev libx11-dev)  # qel-view, the picture viewer (it waits on the X connection itself)
VIEW_TEST_PACKAGES=(xvfb xdotool x11-apps)  # its tests: a real X server, keys sent, window screenshots (xwd)
GSTREAMER_PACKAGES=(             # qeltransition; x264enc and PyGObject for its tests and examples
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-ugly python3-gi gir1.2-gstreamer-1.0
)

# The usage is the header above, so the two never disagree.
usage() { awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; }
if [ $# -gt 1 ]; then
  echo "setup: one purpose at a time, got $#: $*" >&2
  echo "usage: scripts/setup.sh [demo|web|package|test] (scripts/setup.sh --help says what each installs)" >&2
  exit 2
fi
purpose=${1:-test}
case "$purpose" in
  -h|--help|help) usage; exit 0 ;;
  demo) wanted=("${DEMO_PACKAGES[@]}") ;;
  web) wanted=("${WASM_PACKAGES[@]}") ;;
  package) wanted=("${DEMO_PACKAGES[@]}" "${PYTHON_PACKAGES[@]}" "${FREI0R_PACKAGES[@]}" "${MINGW_PACKAGES[@]}"
                   "${VIEW_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}") ;;
  test)
    wanted=()
    # Arrays only: they come from this file, never from the environment.
    for list in $(compgen -A arrayvar -X '!*_PACKAGES'); do
      declare -n packages=$list
      wanted+=("${packages[@]}")
      unset -n packages
    done ;;
  *)
    echo "setup: unknown purpose '$purpose'" >&2
    echo "usage: scripts/setup.sh [demo|web|package|test] (scripts/setup.sh --help says what each installs)" >&2
    exit 2 ;;
esac

# Within one run of the test command, which has set up everything (every
# purpose's packages) at its start, the scripts it calls need nothing more.
if [ "${QEL_SETUP_DONE:-}" = test ] && [ "$purpose" != test ]; then exit 0; fi

have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
need=()
for p in "${wanted[@]}"; do
  have "$p" || [[ " ${need[*]} " == *" $p "* ]] || need+=("$p")
done
if [ "$purpose" != demo ]; then
  # The gallery's server needs node, its tests npm too; a machine may carry
  # its own (newer) node, so Debian's is installed only where there is none.
  command -v node >/dev/null 2>&1 || need+=(nodejs)
  [ "$purpose" = web ] || command -v npm >/dev/null 2>&1 || need+=(npm)
fi

if [ ${#need[@]} -eq 0 ]; then
  echo "setup: everything for '$purpose' is present" >&2
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup: missing for '$purpose': ${need[*]}" >&2
    echo "setup: neither root nor sudo here; ask an administrator to run: apt-get install ${need[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi

# wine32 is an i386 package: the architecture is added only when it is wanted.
if [[ " ${need[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${as_root[@]}" dpkg --add-architecture i386
fi
echo "setup: installing for '$purpose': ${need[*]}" >&2
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
echo "setup: everything for '$purpose' is present" >&2
