#!/usr/bin/env bash
# The Debian packages as users meet them, run by scripts/test.d/80-packages.sh
# inside a throwaway root (scripts/throwaway-root.sh) and never on the
# machine's own: the packages given are installed with apt-get, every front
# end is used with no environment variable pointing at anything (a bare PATH
# and an empty HOME), and they are purged, which must leave nothing of
# theirs on the file system. They are purged on every way out, failures
# included, so that the purge is tested as users run it.
#
# usage: tests/install/debian_packages.sh VERSION DEB...
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
die() { echo "80-packages: FAILED: $*" >&2; exit 1; }
version=$1
shift
debs=("$@")

packages=()
for deb in "${debs[@]}"; do packages+=("$(dpkg-deb -f "$deb" Package)"); done
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=600)
work=$(mktemp -d)
# Purges those of the packages that dpkg still knows (apt knows the files
# installed from build/packages only while they are installed).
purge() {
  local known=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^.[^n]' && known+=("$p")
  done
  [ ${#known[@]} -gt 0 ] || return 0
  "${apt[@]}" purge "${known[@]}" >"$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; return 1; }
}
cleanup() {
  local status=$?
  purge || status=1
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
for p in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    echo "80-packages: $p was installed: in the throwaway root it is replaced by this build" >&2
  fi
done

"${apt[@]}" install "${debs[@]}" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; die "apt-get install"; }
# Every file of the packages, for the check after the purge.
dpkg -L "${packages[@]}" | grep -vx '/\.' | sort -u >"$work/files"

# The front ends, as a user's shell finds them: nothing in the environment.
mkdir -p "$work/home" "$work/run"
bare() { (cd "$work/run" && env -i PATH=/usr/bin:/bin HOME="$work/home" "$@"); }
names=(lrscroll tbscroll percentdot randomdot maskfade)

listed=$(bare melt -query transitions 2>/dev/null)
for name in "${names[@]}"; do
  grep -qx "  - frei0r.qel_$name" <<<"$listed" || die "melt -query transitions does not list frei0r.qel_$name"
done
described=$(bare melt -query transition=frei0r.qel_maskfade 2>/dev/null)
for expected in "title: Grey-mask cross-fade" "identifier: mask" "identifier: spread"; do
  grep -q "$expected" <<<"$described" || die "melt shows no '$expected' for frei0r.qel_maskfade (its MLT description)"
done
bare melt -quiet color:red out=19 color:blue out=19 -mix 10 -mixer frei0r.qel_maskfade 'progress=0=0;-1=1' mask=radial \
  -consumer avformat:"$work/run/mix.mp4" width=160 height=120 real_time=0 >"$work/melt.log" 2>&1 ||
  { cat "$work/melt.log" >&2; die "melt renders with frei0r.qel_maskfade"; }
[ -s "$work/run/mix.mp4" ] || die "melt wrote no mix.mp4"

for name in "${names[@]}"; do
  bare gst-inspect-1.0 "frei0r-mixer-qel-$name" >/dev/null 2>&1 || die "gst-inspect-1.0 finds no frei0r-mixer-qel-$name"
done
if [[ " ${packages[*]} " == *" gstreamer1.0-qel "* ]]; then
  bare gst-inspect-1.0 qeltransition >"$work/inspect.txt" 2>&1 || die "gst-inspect-1.0 finds no qeltransition"
  grep -Eq "^ +Version +$version\$" "$work/inspect.txt" || die "qeltransition's plugin is not version $version"
fi

got=$(bare /usr/bin/python3 -c "import qel; print(qel.__version__, len(qel.effects()))") || die "import qel"
[ "$got" = "$version 5" ] || die "qel says '$got', not '$version 5'"
# qel-farm, the console script pybuild installs, and its manual page.
bare qel-farm --help | grep -q "^usage: qel-farm" || die "qel-farm --help: $(bare qel-farm --help 2>&1 | head -3)"
[ -s /usr/share/man/man1/qel-farm.1.gz ] || die "python3-qel has no manual page for qel-farm"

# The luma maps where MLT looks ("%name" is its lumas folder) and where
# Kdenlive does, and Kdenlive's descriptions.
bare melt -quiet color:red out=19 color:blue out=19 -mix 10 -mixer luma resource=%qel-tbscroll-cascade.pgm softness=0 \
  -consumer avformat:"$work/run/luma.mp4" width=160 height=120 >"$work/melt.log" 2>&1 ||
  { cat "$work/melt.log" >&2; die "melt renders with the installed luma map"; }
[ -s "$work/run/luma.mp4" ] || die "melt wrote no luma.mp4"
for name in "${names[@]}"; do
  [ -s "/usr/share/kdenlive/transitions/frei0r_qel_$name.xml" ] || die "no Kdenlive description of frei0r.qel_$name"
done
[ -s /usr/share/kdenlive/lumas/HD/qel-randomdot.pgm ] || die "no luma maps in Kdenlive's lumas/HD"
if [[ " ${packages[*]} " == *" qel-view "* ]]; then
  [ "$(bare qel-view --version)" = "qel-view $version" ] || die "qel-view --version: $(bare qel-view --version)"
  [ -s /usr/share/applications/qel-view.desktop ] || die "qel-view has no desktop entry"
fi

[ "$(bare qel-render --version | head -1)" = "qel-render $version" ] || die "qel-render --version: $(bare qel-render --version)"
bare qel-render -e PercentDot --sheet 4 -q -o sheet.png || die "qel-render renders with the installed module"
[ "$(bare pkg-config --modversion qel-effect)" = "$version" ] || die "pkg-config --modversion qel-effect"
module=$(bare pkg-config --variable=module qel-effect)
[ -f "$module" ] || die "pkg-config's module= names no file: $module"

# A project of a user's own finds the CMake package with no prefix given,
# and its hosts run on the installed module.
bare cmake -S "$root/tests/install/consumer" -B "$work/consumer" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DHOST_EXAMPLE="$root/examples/host_example.c" >"$work/consumer.log" 2>&1 &&
  bare cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 &&
  bare "$work/consumer/cpp_host" >>"$work/consumer.log" 2>&1 &&
  bare "$work/consumer/c_host" "$module" >>"$work/consumer.log" 2>&1 ||
  { cat "$work/consumer.log" >&2; die "a CMake project on the installed package"; }
echo "80-packages: installed ${packages[*]}; melt, gst-inspect-1.0, python3, qel-farm, qel-render, pkg-config and CMake use them"

purge || die "apt-get purge"
# Nothing of theirs is left: no file, and no folder that no other package owns.
left=()
while IFS= read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    dpkg-query -S "$path" >/dev/null 2>&1 && continue
  fi
  left+=("$path")
done <"$work/files"
[ ${#left[@]} -eq 0 ] || die "left after the purge: ${left[*]}"
echo "80-packages: purged, nothing left"
