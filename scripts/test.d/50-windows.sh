#!/usr/bin/env bash
# The drop-in 32-bit Windows DLL: cross-build it with mingw-w64, check what it
# exports and imports, run the digest host under Wine and require the very
# same stream as the 32-bit Linux build. About 15 s from an empty build/
# with two jobs (4 s of it the Wine prefix).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh
start=$SECONDS

for tool in i686-w64-mingw32-objdump i686-w64-mingw32-gcc-win32 wine wineboot wineserver; do
  command -v "$tool" >/dev/null || die "$tool not found (scripts/setup.sh installs mingw-w64, wine and wine32:i386)"
done

# 1. The DLL and the Windows digest host.
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$QEL_JOBS"
dll=build/mingw/bin/QEL_EffectDLL.dll
host=build/mingw/bin/digest_host.exe
[ -f "$dll" ] && [ -f "$host" ] || die "the mingw build made no $dll or $host"

# Every library object is compiled with the floating-point flags of the
# 32-bit Linux build (the progress clock must round alike).
# (the version resource goes through windres, which takes no such flags).
library_commands=$(grep '"command":.*/src/' build/mingw/compile_commands.json | grep -v windres || true)
[ -n "$library_commands" ] || die "no library objects in build/mingw/compile_commands.json"
for flag in -msse2 -mfpmath=sse -ffp-contract=off; do
  if grep -qv -e "$flag" <<<"$library_commands"; then
    die "a library object of the mingw build is compiled without $flag"
  fi
done

# 2. Exports and imports, and proof that the check turns away each fault.
check="tests/digest/check_dll.cmake"
cmake -DDLL="$dll" -P "$check" || die "$dll has the wrong exports or imports"
fixtures=build/mingw/export-check-fixtures
rm -rf "$fixtures"
fake=tests/digest/fixtures/fake_module.c
def=src/QEL_EffectDLL.def
# name | compiler flags | .def file | what the check must say ("" = passes)
while IFS='|' read -r name flags deffile expect; do
  mkdir -p "$fixtures/$name"
  # shellcheck disable=SC2086
  i686-w64-mingw32-gcc-win32 -O2 -shared $flags "$fake" $deffile -o "$fixtures/$name/QEL_EffectDLL.dll" ||
    die "cannot build the $name fixture"
  if out=$(cmake -DDLL="$fixtures/$name/QEL_EffectDLL.dll" -P "$check" 2>&1); then
    [ -z "$expect" ] || die "the export check passed the $name fixture"
  else
    [ -n "$expect" ] || die "the export check refused the sound fixture: $out"
    grep -q -- "$expect" <<<"$(tr -s ' \n' ' ' <<<"$out")" ||
      die "the export check refused the $name fixture for another reason: $out"
  fi
done <<EOF
sound||$def|
decorated|-DFAKE_STDCALL||GetDllName@0
extra_export|-DFAKE_EXTRA|$def|6:FillRect
swapped_ordinals||tests/digest/fixtures/swapped.def|4:EndEffect;5:Effect
runtime_dll|-DFAKE_LIBGCC -shared-libgcc|$def|imports \[libgcc_s_dw2-1.dll\]
EOF
echo "50-windows: export check ok, and it refuses each faulty fixture"

# 3. The stream of the 32-bit Linux build (normally built by 30-i686;
# QEL_I686_BUILD names another build folder of that preset).
i686_dir=${QEL_I686_BUILD:-build/i686}
if [ ! -f "$i686_dir/build.ninja" ]; then
  cmake --preset i686 -B "$i686_dir" >/dev/null
fi
cmake --build "$i686_dir" -j "$QEL_JOBS" --target QEL_EffectDLL qel_digest_host
linux_stream=$i686_dir/digest-linux.txt
rm -f "$linux_stream"
ctest --test-dir "$i686_dir" -R '^digest_host$' --no-tests=error --output-on-failure >/dev/null ||
  die "the digest host failed on 32-bit Linux"
[ -s "$linux_stream" ] || die "no $linux_stream"

# 4. The same host under Wine, in a fresh 32-bit prefix, with no display:
# Mono and Gecko are not installed (their installers would want a window).
export WINEPREFIX="$PWD/build/mingw/wineprefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wineserver -k >/dev/null 2>&1 || true  # a server left on this prefix by an earlier run
rm -rf "$WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine_start=$SECONDS
if ! timeout 300 wineboot --init >build/mingw/wineboot.log 2>&1; then
  tail -20 build/mingw/wineboot.log >&2
  die "Wine cannot start (wineboot --init failed; log in build/mingw/wineboot.log). Wine and wine32:i386 must be installed."
fi
windows_stream=build/mingw/digest-windows.txt
if ! timeout 300 wine "$host" >"$windows_stream" 2>build/mingw/digest-windows.err; then
  cat build/mingw/digest-windows.err >&2
  die "the digest host failed under Wine"
fi
echo "50-windows: Wine ran the digest host ($(( SECONDS - wine_start ))s with the prefix set-up)"

# 5. Identical, byte for byte.
if ! diff -u "$linux_stream" "$windows_stream" >build/mingw/digest.diff; then
  head -40 build/mingw/digest.diff >&2
  die "Windows and 32-bit Linux digests differ (full diff in build/mingw/digest.diff)"
fi
echo "50-windows: $(wc -l <"$windows_stream") digest lines identical on Windows (Wine) and 32-bit Linux ($(( SECONDS - start ))s)"

# 6. The zip users get (scripts/package.sh zip): unpacked, its host_example.exe
# runs every effect on the DLL beside it, started from another folder; the
# DLL's version resource names the project's version.
bash scripts/package.sh zip >/dev/null
version=$(project_version)
unpacked=build/mingw/zip-check
rm -rf "$unpacked"
mkdir -p "$unpacked/elsewhere"
(cd "$unpacked" && cmake -E tar xf "../../packages/qel-effect-$version-win32.zip")
folder=$unpacked/qel-effect-$version-win32
for f in QEL_EffectDLL.dll QEL_EffectDLL.def effect_context.h qel_pixel_formats.h host_example.exe host_example.c README.txt LICENSE.txt; do
  [ -f "$folder/$f" ] || die "the zip has no $f"
done
strings -el "$folder/QEL_EffectDLL.dll" | grep -qx "$version" || die "the DLL's version resource does not name $version"
cmake -DDLL="$folder/QEL_EffectDLL.dll" -P "$check" >/dev/null || die "the zip's DLL has the wrong exports or imports"
i686-w64-mingw32-objdump -p "$folder/host_example.exe" | awk '/DLL Name/ { print $3 }' | sort | tr '\n' ' ' |
  grep -qx "KERNEL32.dll msvcrt.dll " || die "host_example.exe needs more than KERNEL32.dll and msvcrt.dll"
if ! (cd "$unpacked/elsewhere" && timeout 300 wine "../qel-effect-$version-win32/host_example.exe") >"$unpacked/run.txt" 2>"$unpacked/run.err"; then
  cat "$unpacked/run.txt" "$unpacked/run.err" >&2
  die "host_example.exe from the zip failed under Wine"
fi
[ "$(grep -c 'ends on the incoming picture' "$unpacked/run.txt")" -eq 5 ] || { cat "$unpacked/run.txt" >&2; die "host_example.exe did not run all five effects"; }
# A name given on the command line means that file where it is, not the
# DLL that a search would find beside the program.
if (cd "$unpacked/elsewhere" && wine "../qel-effect-$version-win32/host_example.exe" QEL_EffectDLL.dll) >/dev/null 2>&1; then
  die "host_example.exe QEL_EffectDLL.dll loaded a DLL from outside the current folder"
fi
# The zip's source builds, with the zip's headers alone, as its README says,
# into a host that runs the five effects on the zip's DLL.
i686-w64-mingw32-gcc -std=c99 -Wall -Wextra -Werror -static-libgcc -I"$folder" "$folder/host_example.c" \
  -o "$folder/rebuilt_host.exe" || die "the zip's host_example.c does not build against its headers"
(cd "$unpacked/elsewhere" && timeout 300 wine "../qel-effect-$version-win32/rebuilt_host.exe") >"$unpacked/rebuilt.txt" 2>&1 ||
  { cat "$unpacked/rebuilt.txt" >&2; die "host_example.c from the zip, built, failed under Wine"; }
[ "$(grep -c 'ends on the incoming picture' "$unpacked/rebuilt.txt")" -eq 5 ] ||
  { cat "$unpacked/rebuilt.txt" >&2; die "host_example.c from the zip, built, did not run all five effects"; }
echo "50-windows: the zip's host_example.exe, and its source built, ran the five effects under Wine ($(( SECONDS - start ))s)"
