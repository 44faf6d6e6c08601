#!/usr/bin/env bash
# Builds what users install, into build/packages/:
#
#   scripts/package.sh [deb] [wheel] [zip] [npm]    (no argument: all of them)
#
#   deb    the Debian packages (debian/: dpkg-buildpackage with debhelper),
#          checked by lintian, which must report no errors
#   wheel  the Python sdist and the wheel built from it (so the sdist is proved
#          whole), offline with Debian's python3-build
#   zip    the 32-bit Windows zip: the DLL, its headers and .def, host_example.exe and its source
#   npm    the npm package's tarball (web/package with the wasm32 host
#          library), where the sources have one
#
# Each is built from a copy of the sources in build/packages/source, so the
# working tree gains no build files. The version is the one of CMakeLists.txt;
# the files that repeat it by hand must agree first (cmake/check_version.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
root=$PWD
out=$root/build/packages
jobs=${QEL_JOBS:-$(nproc)}
die() { echo "package: $*" >&2; exit 1; }

npm_package=web/package
what=("$@")
if [ ${#what[@]} -eq 0 ]; then
  what=(deb wheel zip)
  [ ! -f $npm_package/package.json ] || what+=(npm)
fi
for w in "${what[@]}"; do
  case "$w" in
    deb|wheel|zip) ;;
    npm) [ -f $npm_package/package.json ] || die "no npm package here ($npm_package/package.json)" ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) die "unknown '$w' (scripts/package.sh [deb] [wheel] [zip] [npm])" ;;
  esac
done
wants() { [[ " ${what[*]} " == *" $1 "* ]]; }

bash scripts/setup.sh package
cmake -DROOT="$root" -P cmake/check_version.cmake >/dev/null
version=$(project_version)
mkdir -p "$out"

# The sources as committed plus edits not yet committed (git's view, so no
# build folder or other leftovers), or the whole tree outside a checkout.
fresh_source() {
  local dest=$out/source/qel-effect-$version
  rm -rf "$out/source"
  mkdir -p "$dest"
  if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
    git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
      [ -e "$f" ] && printf '%s\0' "$f"; done | tar -cf - --null -T - | tar -xf - -C "$dest"
  else
    tar -cf - --exclude=./build --exclude=./out . | tar -xf - -C "$dest"
  fi
  echo "$dest"
}

if wants wheel; then
  src=$(fresh_source)
  rm -f "$out"/qel-*.whl "$out"/qel-*.tar.gz
  # Debian's setuptools, wheel and pybind11, no index and no isolation:
  # nothing is fetched. The sdist first, the wheel from it unpacked
  # elsewhere (setup.py runs the project's CMake build either way).
  (cd "$src/python" && CMAKE_BUILD_PARALLEL_LEVEL=$jobs \
      /usr/bin/python3 -m build --no-isolation --outdir "$out" . >"$out/wheel.log" 2>&1) ||
    { tail -30 "$out/wheel.log" >&2; die "the wheel did not build (log: $out/wheel.log)"; }
  echo "package: $(cd "$out" && ls qel-"$version"-*.whl qel-"$version".tar.gz | tr '\n' ' ')"
fi

if wants deb; then
  src=$(fresh_source)
  rm -f "$out"/*.deb
  # The GStreamer element's package exists where the sources have the element.
  profiles=()
  [ -f tools/gst/CMakeLists.txt ] || profiles=(-Ppkg.qel.nogst)
  # Debian's own tools only: another python3 first on PATH (pyenv, say)
  # lacks Debian's modules and is no interpreter the packages are for.
  (cd "$src" && env PATH=/usr/sbin:/usr/bin:/sbin:/bin DEB_BUILD_OPTIONS="noautodbgsym nocheck parallel=$jobs" \
      dpkg-buildpackage -us -uc -b "${profiles[@]}" >"$out/deb.log" 2>&1) ||
    { tail -40 "$out/deb.log" >&2; die "dpkg-buildpackage failed (log: $out/deb.log)"; }
  # Errors fail the build; the warnings left are listed, with the reasons
  # they stay, in docs/packaging.md.
  lint=0
  lintian --fail-on error "$out"/source/qel-effect_"$version"_*.changes >"$out/lintian.txt" 2>&1 || lint=$?
  grep -v 'root privileges' "$out/lintian.txt" || true
  [ $lint -eq 0 ] || die "lintian reports errors (above; also in $out/lintian.txt)"
  mv "$out"/source/*.deb "$out"/
  echo "package: $(cd "$out" && ls ./*.deb | tr '\n' ' ')"
fi

if wants zip; then
  cmake --preset mingw >/dev/null
  cmake --build --preset mingw -j "$jobs" --target QEL_EffectDLL host_example >/dev/null
  name=qel-effect-$version-win32
  stage=$out/zip/$name
  rm -rf "$out/zip" "$out/$name.zip"
  mkdir -p "$stage"
  cp build/mingw/bin/QEL_EffectDLL.dll build/mingw/bin/host_example.exe src/QEL_EffectDLL.def \
     include/effect_context.h include/qel_pixel_formats.h "$stage"/
  # Text files with Windows line ends, so that Notepad shows them as written.
  sed "s/@VERSION@/$version/g; s/\$/\r/" scripts/package/windows-README.txt >"$stage/README.txt"
  sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
  sed 's/$/\r/' CHANGELOG.md >"$stage/CHANGELOG.md"
  sed 's/$/\r/' examples/host_example.c >"$stage/host_example.c"  # host_example.exe's source
  (cd "$out/zip" && cmake -E tar cf "$out/$name.zip" --format=zip "$name")
  echo "package: $name.zip"
fi

if wants npm; then
  bash scripts/setup.sh web
  cmake --preset wasm >/dev/null
  cmake --build --preset wasm -j "$jobs" >/dev/null
  stage=$out/npm/package
  rm -rf "$out/npm" "$out"/qel-effect-*.tgz
  mkdir -p "$stage"
  # The package's folder, the host library built for wasm32, and the
  # licence (npm packs a LICENSE whatever the package's file list says).
  cp -R $npm_package/. "$stage"/
  cp build/wasm/bin/qel_host.wasm LICENSE "$stage"/
  (cd "$stage" && npm pack --pack-destination "$out" --loglevel=error >/dev/null)
  echo "package: $(cd "$out" && ls qel-effect-*.tgz)"
fi
