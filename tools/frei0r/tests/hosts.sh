#!/usr/bin/env bash
# The plugins in real hosts, headless: melt (MLT) and gst-launch-1.0
# (GStreamer), each checked against the host library's frames.
#
#   hosts.sh CASE PLUGIN_DIR CHECK METADATA_DIR QEL_RENDER [KDENLIVE_DESCRIPTIONS]
#
# CHECK is frei0r_check (pictures, the library's frame at t, comparison).
set -euo pipefail
case_name=$1 plugins=$2 check=$3 metadata=$4 qel_render=$5 descriptions=${6:-}
names=(lrscroll tbscroll percentdot randomdot maskfade)
examples=$(cd "$(dirname "$0")/../examples" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
export FREI0R_PATH=$plugins
export GST_REGISTRY=$scratch/gst-registry.bin DISPLAY= QT_QPA_PLATFORM=offscreen
# MLT reads pictures through Qt, which wants a runtime folder of its own:
# with none set, every melt here would share one under /tmp.
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"

need() {
  command -v "$1" >/dev/null || { echo "$1 is missing: install $2" >&2; exit 1; }
}
fail() { echo "FAIL: $*" >&2; exit 1; }

# A square-pixel profile of the pictures' size, so that melt scales nothing.
# 198 x 142: neither side a multiple of 8.
setup_pictures() {
  "$check" pictures 198 142 .
  cat > profile <<PROFILE
description=198x142 square pixels
frame_rate_num=25
frame_rate_den=1
width=198
height=142
progressive=1
sample_aspect_num=1
sample_aspect_den=1
display_aspect_num=99
display_aspect_den=71
colorspace=709
PROFILE
}

# Two clips of 50 frames mixed over 25 (frames 25 ... 49, files
# f0026 ... f0050), progress animated from 0 to 1 over the mix. melt
# renders every frame in turn (real_time=0): its default (1) drops the
# frames it cannot render in real time, so on a loaded machine a file would
# hold another frame. Every frame must be there.
melt_mix() {  # name folder [consumer properties...]
  local name=$1 out=$2
  shift 2
  local written
  written=$(melt_frames "$out" "melt on $name" -profile profile a.png out=49 b.png out=49 -mix 25 \
    -mixer "frei0r.qel_$name" 'progress=0=0;-1=1' -consumer "avformat:$out/f%04d.png" vcodec=png real_time=0 "$@")
  [[ $written == 75 ]] || fail "melt on $name $*: $written frames written, not 75"
}

# melt ARGS into the fresh folder OUT; prints how many frames it wrote. On a
# loaded machine melt now and then (whatever its real_time) ends with status
# 0 before it has written any frame; such a run (nothing written) is melt's
# and is made again, at most three times.
melt_frames() {  # out what melt-args...
  local out=$1 what=$2 written=0 tries=0
  shift 2
  while ((written == 0 && tries < 3)); do
    tries=$((tries + 1))
    rm -rf "$out" && mkdir -p "$out"
    melt -quiet "$@" 2>melt.log || { cat melt.log >&2; fail "$what"; }
    written=$(find "$out" -name 'f*.png' | wc -l)
  done
  echo "$written"
}

case $case_name in
  exports)
    for name in "${names[@]}"; do
      got=$(nm -D --defined-only "$plugins/qel_$name.so" | awk '{print $3}' | sort | tr '\n' ' ')
      want="f0r_construct f0r_deinit f0r_destruct f0r_get_param_info f0r_get_param_value f0r_get_plugin_info f0r_init f0r_set_param_value f0r_update f0r_update2 "
      [[ $got == "$want" ]] || fail "qel_$name.so exports: $got"
    done
    ;;
  melt-query)
    need melt "melt libmlt7 libmlt-data"
    listed=$(melt -query transitions 2>/dev/null)
    for name in "${names[@]}"; do
      grep -qx "  - frei0r.qel_$name" <<<"$listed" || fail "melt does not list frei0r.qel_$name"
    done
    ;;
  melt-metadata)
    need melt "melt libmlt7 libmlt-data"
    # MLT reads a service's description from MLT_DATA/frei0r: a copy of
    # the installed data folder with ours added.
    data=$(pkg-config --variable=mltdatadir mlt-framework-7 2>/dev/null || echo /usr/share/mlt-7)
    cp -r "$data" mlt-data
    cp "$metadata"/*.yml mlt-data/frei0r/
    for name in "${names[@]}"; do
      MLT_DATA=$scratch/mlt-data melt -query "transition=frei0r.qel_$name" >query.yml 2>/dev/null
      grep -q "^title: qel-" query.yml && fail "melt shows no description for frei0r.qel_$name"
      grep -q "identifier: progress" query.yml || fail "frei0r.qel_$name: no progress parameter in $(cat query.yml)"
    done
    MLT_DATA=$scratch/mlt-data melt -query transition=frei0r.qel_maskfade >query.yml 2>/dev/null
    for expected in "title: Grey-mask cross-fade" "identifier: mask" "identifier: spread" "identifier: keying" \
      "default: linear" "widget: fileopen" "- radial" "animation: yes"; do
      grep -q -- "$expected" query.yml || fail "frei0r.qel_maskfade's description lacks '$expected'"
    done
    ;;
  melt-render)
    need melt "melt libmlt7 libmlt-data"
    setup_pictures
    for name in "${names[@]}"; do
      melt_mix "$name" "$name"
      "$check" compare "$name/f0025.png" a.png || fail "$name: the frame before the mix is not A"
      "$check" compare "$name/f0026.png" a.png || fail "$name: the mix's first frame is not A"
      "$check" compare "$name/f0050.png" b.png || fail "$name: the mix's last frame is not B"
      # Frame 37 is the mix's 13th of 25: progress 12 / 24.
      "$check" at 0.5 "qel-$name" a.png b.png "$name-middle.png"
      "$check" compare "$name/f0038.png" "$name-middle.png" || fail "$name: the middle frame is not the frame at 0.5"
    done
    ;;
  kdenlive-descriptions)
    python3 "$(dirname "$0")/kdenlive.py" check "$descriptions" || fail "the Kdenlive descriptions are not built as Kdenlive's"
    ;;
  kdenlive-project)
    # A project as Kdenlive writes it, each transition a composition at its
    # description's defaults: melt renders the frame at t of each.
    need melt "melt libmlt7 libmlt-data"
    setup_pictures
    python3 "$(dirname "$0")/kdenlive.py" project "$descriptions" a.png b.png project.kdenlive
    written=$(melt_frames out "melt on the Kdenlive project" -profile profile project.kdenlive \
      -consumer "avformat:out/f%04d.png" vcodec=png real_time=0)
    ((written >= 25 + 50 * ${#names[@]})) || fail "melt wrote $written frames of the Kdenlive project"
    for i in "${!names[@]}"; do
      name=${names[$i]} first=$((25 + 50 * i))
      # The composition's 13th frame of 25: progress 12 / 24; its first, 0.
      "$check" compare "out/f$(printf %04d $((first + 1))).png" a.png || fail "kdenlive $name: the first frame is not A"
      "$check" at 0.5 "qel-$name" a.png b.png "$name-middle.png"
      "$check" compare "out/f$(printf %04d $((first + 13))).png" "$name-middle.png" ||
        fail "kdenlive $name: the composition's middle frame is not the frame at 0.5"
    done
    ;;
  melt-threads)
    need melt "melt libmlt7 libmlt-data"
    setup_pictures
    for name in "${names[@]}"; do
      melt_mix "$name" "$name-1"
      melt_mix "$name" "$name-4" real_time=-4
      for f in "$name-1"/f*.png; do
        "$check" compare "$f" "$name-4/${f##*/}" || fail "$name: real_time=-4 differs from one frame at a time"
      done
    done
    ;;
  gst-inspect)
    need gst-inspect-1.0 "gstreamer1.0-tools gstreamer1.0-plugins-bad"
    for name in "${names[@]}"; do
      gst-inspect-1.0 "frei0r-mixer-qel-$name" >inspect.txt 2>&1 || fail "gst-inspect-1.0 finds no frei0r-mixer-qel-$name"
      grep -q "progress" inspect.txt || fail "frei0r-mixer-qel-$name has no progress property"
    done
    ;;
  gst-frame)
    need gst-launch-1.0 "gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad"
    setup_pictures
    frozen() {  # picture pad
      echo "filesrc location=$1 ! pngdec ! videoconvert ! imagefreeze num-buffers=1 ! video/x-raw,format=RGBA,framerate=25/1 ! mix.$2"
    }
    # shellcheck disable=SC2046
    gst-launch-1.0 -q frei0r-mixer-qel-lrscroll name=mix progress=0.5 pattern=cascade ! videoconvert ! pngenc \
      ! filesink location=gst.png $(frozen a.png sink_0) $(frozen b.png sink_1) 2>gst.log || { cat gst.log >&2; fail "gst-launch-1.0"; }
    "$qel_render" a.png b.png -e LRScroll --pattern cascade --at 0.5 -o at.png --quiet
    "$check" compare gst.png at.png || fail "GStreamer's frame differs from qel-render --at 0.5"
    ;;
  gst-example)
    # The controller example, with Debian's Python (where python3-gi is):
    # a missing picture is an error with status 1, the pictures give 50 frames.
    if /usr/bin/python3 "$examples/animate_progress.py" 2>example.log; then fail "animate_progress.py played without a.png"; fi
    grep -q "a.png is missing" example.log || { cat example.log >&2; fail "animate_progress.py does not name a.png"; }
    setup_pictures
    /usr/bin/python3 "$examples/animate_progress.py" 2>example.log || { cat example.log >&2; fail "animate_progress.py"; }
    frames=(frame-*.png)
    [[ ${#frames[@]} == 50 ]] || fail "animate_progress.py wrote ${#frames[@]} frames, not 50"
    "$check" compare frame-0000.png a.png || fail "animate_progress.py's first frame is not A"
    "$check" compare frame-0049.png b.png || fail "animate_progress.py's last frame is not B"
    ;;
  *)
    fail "no case $case_name"
    ;;
esac
