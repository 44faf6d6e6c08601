#!/usr/bin/env bash
# qeltransition in gst-launch-1.0, headless, with a registry of its own.
#
#   gst.sh CASE PLUGIN_DIR CHECK QEL_RENDER DOCS BUILD_DIR
#
# CHECK is gst_check (pictures, the host library's frame, comparisons);
# DOCS is docs/gstreamer.md, whose examples run as they are written there;
# BUILD_DIR the build folder whose install rules the install case runs.
set -euo pipefail
case_name=$1 plugins=$2 check=$3 qel_render=$4 docs=$5 build=$6
here=$(cd "$(dirname "$0")" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
export GST_PLUGIN_PATH=$plugins GST_REGISTRY=$scratch/gst-registry.bin DISPLAY=

fail() { echo "FAIL: $*" >&2; exit 1; }
command -v gst-launch-1.0 >/dev/null ||
  fail "gst-launch-1.0 is missing: install gstreamer1.0-tools and the plugin sets (scripts/setup.sh)"

# gst-launch-1.0 with a clean stderr: status 0 and no GStreamer warning.
launch() {
  gst-launch-1.0 -q "$@" 2>launch.log || { cat launch.log >&2; fail "gst-launch-1.0 $*"; }
  if grep -E "CRITICAL|WARNING|ERROR" launch.log >&2; then fail "gst-launch-1.0 printed the lines above: $*"; fi
}

# A picture as the element's pad receives it: FORMAT's raw frame.
picture() {  # png format [frames]
  echo "filesrc location=$1 ! pngdec ! videoconvert ! video/x-raw,format=$2 ! imagefreeze num-buffers=${3:-1}" \
    "! video/x-raw,framerate=25/1"
}
raw_of() {  # png format out
  launch filesrc location="$1" ! pngdec ! videoconvert ! "video/x-raw,format=$2" ! filesink location="$3"
}

w=197 h=142  # neither side a multiple of 8; RGB, BGR and RGB16 rows padded (592 and 396 bytes)
# One case a line: the element's properties (the same words set the host
# library's frame in gst_check).
effects=(
  "effect=lrscroll pattern=cascade"
  "effect=tbscroll pattern=blinds-reverse block-size=10"
  "effect=percentdot"
  "effect=randomdot block-size=12 stride=29"
  "effect=maskfade mask=radial spread=64"
  "effect=maskfade mask=mask.png keying=true key=0xff00ff"
)

case $case_name in
  inspect)
    gst-inspect-1.0 qeltransition >inspect.txt 2>&1 || { cat inspect.txt >&2; fail "gst-inspect-1.0 finds no qeltransition"; }
    # What a user reads there that no property spec says: the pads, the
    # frame layouts, progress as a controllable property.
    for expected in "sink_%u" "BGRx" "RGB16" "controllable" "progress is ignored"; do
      grep -qF -- "$expected" inspect.txt || fail "gst-inspect-1.0 qeltransition does not show '$expected'"
    done
    # The property specs against the host catalog.
    "$check" properties || fail "qeltransition's properties differ from the host catalog (above)"
    ;;
  install)
    # The plugin's own install rules into a fresh prefix, found there through GST_PLUGIN_PATH.
    cmake -DCMAKE_INSTALL_PREFIX="$scratch/prefix" -P "$build/tools/gst/cmake_install.cmake" >install.log ||
      { cat install.log >&2; fail "cmake install"; }
    folder=$(find "$scratch/prefix" -name libgstqeltransition.so -printf '%h\n')
    [[ $folder == "$scratch/prefix/lib/"*"/gstreamer-1.0" ]] || fail "installed into '$folder', not <prefix>/lib/<multiarch>/gstreamer-1.0"
    GST_PLUGIN_PATH=$folder gst-inspect-1.0 qeltransition >inspect.txt 2>&1 || fail "no qeltransition in $folder"
    grep -q "Filename.*$folder" inspect.txt || fail "qeltransition was not loaded from $folder"
    ;;
  frames)
    # At each layout, the element's frame at progress 0.5 against the host
    # library's frame from the very raw frames the element received.
    "$check" pictures $w $h .
    for format in BGRx RGBx BGR RGB RGB16; do
      raw_of from.png $format from.raw
      raw_of to.png $format to.raw
      for props in "${effects[@]}"; do
        # shellcheck disable=SC2046,SC2086
        launch qeltransition name=mix progress=0.5 $props ! video/x-raw,format=$format ! filesink location=out.raw \
          $(picture from.png $format) ! mix.sink_0 $(picture to.png $format) ! mix.sink_1
        # shellcheck disable=SC2086
        "$check" frame $format $w $h from.raw to.raw out.raw 0.5 $props || fail "$format, $props"
      done
    done
    # A moving TO with the key's colour in it (a magenta ball): MaskFade
    # keeps TO made ready for the key while TO's bytes stay the same, so
    # each frame must still be drawn from its own TO. At 32 bits keyed, and
    # at 16 bits unkeyed, TO goes in as a copy where it holds the key.
    for item in "BGRx|keying=true key=0xff00ff" "RGB16|key=0xff00ff"; do
      format=${item%%|*} props="effect=maskfade mask=radial ${item#*|}"
      raw_of from.png $format from.raw
      # shellcheck disable=SC2046,SC2086
      launch qeltransition name=mix progress=0.5 $props ! video/x-raw,format=$format ! filesink location=out.raw \
        $(picture from.png $format 3) ! mix.sink_0 \
        videotestsrc num-buffers=3 pattern=ball foreground-color=0xffff00ff \
        ! video/x-raw,format=$format,width=$w,height=$h,framerate=25/1 ! tee name=to \
        ! queue ! mix.sink_1 to. ! queue ! filesink location=to.raw
      for n in 0 1 2; do
        # shellcheck disable=SC2086
        "$check" frame $format $w $h from.raw to.raw@$n out.raw@$n 0.5 $props || fail "$format, moving TO, frame $n"
      done
      if "$check" same $format $w $h to.raw@0 to.raw@2 2>/dev/null; then fail "$format: the ball did not move"; fi
    done
    ;;
  qel-render)
    # The same frames as pictures: qel-render --at 0.5 at 24 and 32 bits
    # (it always keys FF00FF, so MaskFade runs keyed here).
    "$check" pictures $w $h .
    for format in BGRx RGBx BGR RGB; do
      depth=32
      [[ $format == *x ]] || depth=24
      for args in "lrscroll --pattern cascade|effect=lrscroll pattern=cascade" \
        "randomdot --block-size 12 --stride 29|effect=randomdot block-size=12 stride=29" \
        "maskfade --mask radial|effect=maskfade mask=radial keying=true key=0xff00ff"; do
        render=${args%%|*} props=${args#*|}
        # shellcheck disable=SC2046,SC2086
        launch qeltransition name=mix progress=0.5 $props ! video/x-raw,format=$format ! videoconvert ! pngenc \
          ! filesink location=gst.png $(picture from.png $format) ! mix.sink_0 $(picture to.png $format) ! mix.sink_1
        # shellcheck disable=SC2086
        "$qel_render" from.png to.png -e $render --depth $depth --at 0.5 -o at.png --quiet
        "$check" equal gst.png at.png || fail "$format: $props differs from qel-render -e $render --at 0.5"
      done
    done
    ;;
  timing)
    # duration and offset: 20 frames at 25 per second, the transition from
    # 0.2 s to 0.6 s; a seek-free run, so stream time is running time.
    "$check" pictures $w $h .
    raw_of from.png BGRx from.raw
    raw_of to.png BGRx to.raw
    # shellcheck disable=SC2046
    launch qeltransition name=mix effect=maskfade mask=radial offset=200000000 duration=400000000 ! filesink location=out.raw \
      $(picture from.png BGRx 20) ! mix.sink_0 $(picture to.png BGRx 20) ! mix.sink_1
    size=$(stat -c %s out.raw)
    [[ $size == $((20 * w * h * 4)) ]] || fail "out.raw holds $size bytes, not 20 frames"
    "$check" same BGRx $w $h out.raw@0 from.raw || fail "frame 0 is not FROM"
    "$check" same BGRx $w $h out.raw@5 from.raw || fail "frame 5, at the offset, is not FROM"
    "$check" frame BGRx $w $h from.raw to.raw out.raw@10 0.5 effect=maskfade mask=radial || fail "frame 10 is not the frame at 0.5"
    "$check" same BGRx $w $h out.raw@15 to.raw || fail "frame 15, at offset + duration, is not TO"
    "$check" same BGRx $w $h out.raw@19 to.raw || fail "frame 19 is not TO"
    # FROM ends after 5 frames, set to hold its last frame: FROM stays until
    # the transition (0.6 s to 0.8 s) moves on to TO.
    # shellcheck disable=SC2046
    launch qeltransition name=mix sink_0::repeat-after-eos=true effect=maskfade offset=600000000 duration=200000000 \
      ! filesink location=short.raw $(picture from.png BGRx 5) ! mix.sink_0 $(picture to.png BGRx 25) ! mix.sink_1
    size=$(stat -c %s short.raw)
    [[ $size == $((25 * w * h * 4)) ]] || fail "short.raw holds $size bytes, not 25 frames"
    "$check" same BGRx $w $h short.raw@12 from.raw || fail "frame 12, after FROM's end, is not FROM's last frame"
    "$check" same BGRx $w $h short.raw@24 to.raw || fail "frame 24 is not TO"
    ;;
  sizes)
    # TO of another size and format is converted and scaled to FROM's,
    # FROM's size rules even when its link comes last (a decodebin's pad),
    # and a source that can make the output's format is asked for it.
    "$check" pictures $w $h .
    mkdir small && "$check" pictures 99 71 small
    # shellcheck disable=SC2046
    launch qeltransition name=mix progress=1 effect=lrscroll ! video/x-raw,format=BGRx ! filesink location=out.raw \
      filesrc location=from.png ! decodebin ! imagefreeze num-buffers=1 ! video/x-raw,framerate=25/1 ! mix.sink_0 \
      filesrc location=small/to.png ! pngdec ! imagefreeze num-buffers=1 ! video/x-raw,framerate=25/1 ! mix.sink_1
    size=$(stat -c %s out.raw)
    [[ $size == $((w * h * 4)) ]] || fail "the output holds $size bytes, not one $w x $h frame"
    # shellcheck disable=SC2046
    # What videotestsrc makes for sink_0, by the size of one frame of it.
    launch qeltransition name=mix progress=0.5 ! fakesink videotestsrc num-buffers=1 ! video/x-raw,width=64,height=48 \
      ! tee name=made ! queue ! mix.sink_0 made. ! queue ! filesink location=made.raw \
      videotestsrc num-buffers=1 ! mix.sink_1
    size=$(stat -c %s made.raw)
    [[ $size == $((64 * 48 * 4)) ]] || fail "videotestsrc made $size bytes for a 64 x 48 frame, not BGRx's $((64 * 48 * 4))"
    # A converted TO is kept while TO's bytes stay: a still of another size
    # and format gives the first frame's conversion again, a moving one
    # (videotestsrc's ball) a new one each frame.
    for item in "still|filesrc location=small/to.png ! pngdec ! imagefreeze num-buffers=3 ! video/x-raw,framerate=25/1" \
      "moving|videotestsrc num-buffers=3 pattern=ball ! video/x-raw,format=I420,width=99,height=71,framerate=25/1"; do
      kind=${item%%|*} to=${item#*|}
      # shellcheck disable=SC2046,SC2086
      launch qeltransition name=mix progress=1 effect=lrscroll ! video/x-raw,format=BGRx ! filesink location=$kind.raw \
        $(picture from.png BGRx 3) ! mix.sink_0 $to ! mix.sink_1
    done
    for n in 1 2; do
      "$check" same BGRx $w $h still.raw@0 still.raw@$n || fail "a still TO of another size: frame $n is not frame 0"
    done
    if "$check" same BGRx $w $h moving.raw@0 moving.raw@2 2>/dev/null; then fail "a moving TO of another size stood still"; fi
    ;;
  fit)
    # A portrait TO (60 x 120: red, green, blue bands across, converted from
    # RGB) into the 197 x 142 output: contain centres it 71 wide at x 63 on
    # the background, cover fills the frame with the green middle, stretch
    # keeps all three bands across the whole width. Points away from the
    # bands' edges, where scaling blends.
    "$check" pictures $w $h .
    "$check" bands 60 120 tall.png
    cases=(
      "|3,3=000000 3,71=000000 61,71=000000 65,71=00ff00 98,3=ff0000 98,71=00ff00 98,138=0000ff 131,71=00ff00 135,71=000000 193,138=000000"
      "fit=contain background=0x3366cc|3,71=3366cc 61,71=3366cc 98,71=00ff00 135,71=3366cc 193,138=3366cc"
      "fit=cover background=0x3366cc|3,3=00ff00 3,138=00ff00 98,71=00ff00 193,3=00ff00 193,138=00ff00"
      "fit=stretch|3,3=ff0000 193,3=ff0000 3,71=00ff00 193,71=00ff00 3,138=0000ff 193,138=0000ff"
    )
    for format in BGRx RGB16; do
      for item in "${cases[@]}"; do
        props=${item%%|*} points=${item#*|}
        # shellcheck disable=SC2046,SC2086
        launch qeltransition name=mix progress=1 effect=lrscroll $props ! video/x-raw,format=$format ! filesink location=out.raw \
          $(picture from.png $format) ! mix.sink_0 \
          filesrc location=tall.png ! pngdec ! imagefreeze num-buffers=1 ! video/x-raw,framerate=25/1 ! mix.sink_1
        # shellcheck disable=SC2086
        "$check" pixels $format $w $h out.raw $points || fail "$format, ${props:-the defaults}"
      done
      # An input of the output's size is not placed: TO as it came, no border.
      raw_of to.png $format to.raw
      # shellcheck disable=SC2046
      launch qeltransition name=mix progress=1 effect=lrscroll fit=cover background=0x3366cc \
        ! video/x-raw,format=$format ! filesink location=out.raw \
        $(picture from.png $format) ! mix.sink_0 $(picture to.png $format) ! mix.sink_1
      "$check" same $format $w $h out.raw to.raw || fail "$format: TO of the output's size changed"
    done
    ;;
  refusals)
    # Settings that cannot be used and a missing input stop the pipeline
    # with the reason, in the words the other front ends use: the element's
    # properties, the inputs linked (both, FROM only, TO only) and what the
    # error must say.
    "$check" pictures $w $h .
    both="$(picture from.png BGRx) ! mix.sink_0 $(picture to.png BGRx) ! mix.sink_1"
    cases=(
      "mask=missing.png|$both|missing.png"
      "effect=randomdot stride=2|$both|stride 2"
      "effect=lrscroll pattern=cascade block-size=32767|$both|block-size 32767 is too large for LRScroll's cascade at $w columns"
      "effect=tbscroll pattern=cascade-reverse block-size=32767|$both|largest band that works is 32766"
      "|$(picture from.png BGRx) ! mix.sink_0|sink_1 (TO) is not linked"
      "|$(picture to.png BGRx) ! mix.sink_1|sink_0 (FROM) is not linked"
    )
    for item in "${cases[@]}"; do
      IFS='|' read -r props inputs expected <<<"$item"
      # Bounded: without the refusal, a pipeline missing an input would wait for ever.
      # shellcheck disable=SC2086
      if timeout 120 gst-launch-1.0 -q qeltransition name=mix $props progress=0.5 ! fakesink $inputs 2>launch.log; then
        fail "played: $props $inputs"
      fi
      grep -qF "$expected" launch.log || { cat launch.log >&2; fail "the error does not say '$expected': $props $inputs"; }
    done
    ;;
  mask)
    # The mask file is read when the property is set, not while drawing.
    "$check" pictures 64 48 .
    /usr/bin/python3 "$here/mask_file.py" >mask.log 2>&1 || { cat mask.log >&2; fail "mask_file.py"; }
    ;;
  docs)
    # Every gst-launch-1.0 example of the guide, as written, from the
    # guide's pictures, then the files checked: frame count, FROM first, TO last.
    "$check" pictures 320 240 .
    awk '/^```sh$/ { on = 1; block = ""; next } /^```$/ && on { on = 0; if (block ~ /^gst-launch-1.0/) print block "\n#----"; next }
         on { block = block $0 "\n" }' "$docs" >examples.txt
    ran=0
    while IFS= read -r -d $'\x1e' example; do
      [[ -n ${example//[$'\n ']/} ]] || continue
      bash -c "set -e; $example" >example.out 2>launch.log || { cat launch.log >&2; fail "the example failed: $example"; }
      if grep -E "CRITICAL|WARNING|ERROR" launch.log >&2; then fail "the example printed the lines above: $example"; fi
      ran=$((ran + 1))
    done < <(sed 's/^#----$/\x1e/' examples.txt)
    [[ $ran -ge 2 ]] || fail "found $ran gst-launch-1.0 examples in $docs"
    # The Python example, with Debian's Python (where python3-gi is).
    awk '/^```python$/ { on = 1; next } /^```$/ && on { exit } on { print }' "$docs" >example.py
    [[ -s example.py ]] || fail "no Python example in $docs"
    /usr/bin/python3 example.py 2>launch.log || { cat launch.log >&2; fail "the Python example failed"; }
    if grep -E "CRITICAL|WARNING|ERROR" launch.log >&2; then fail "the Python example printed the lines above"; fi
    for file in transition.mp4 transition.webm progress.mp4; do
      [[ -s $file ]] || fail "the examples wrote no $file"
      frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$file")
      [[ $frames == 75 ]] || fail "$file: ffprobe reads $frames frames, not 75"
      pixels=$(ffprobe -v error -select_streams v:0 -show_entries stream=pix_fmt -of csv=p=0 "$file")
      [[ $pixels == yuv420p ]] || fail "$file: $pixels, not the 4:2:0 every player decodes"
      ffmpeg -v error -y -i "$file" -vf "select=eq(n\,0)" -vsync 0 -frames:v 1 first.png
      ffmpeg -v error -y -i "$file" -vf "select=eq(n\,74)" -vsync 0 -frames:v 1 last.png
      "$check" near first.png from.png to.png || fail "$file: the first frame is not FROM"
      "$check" near last.png to.png from.png || fail "$file: the last frame is not TO"
    done
    ;;
  placement)
    # The output starts where FROM starts within a cache line: FROM as
    # videotestsrc makes it when asked for line-aligned memory, and FROM
    # moved off the line as an element that ignores the query hands it on.
    for offset in as-made 16 48; do
      "$check" placement $offset || fail "placement, FROM $offset"
    done
    ;;
  seek)
    # A flushing seek into the transition lands on the straight run's frames.
    "$check" pictures 64 48 .
    /usr/bin/python3 "$here/seek.py" >seek.log 2>&1 || { cat seek.log >&2; fail "seek.py"; }
    ;;
  *)
    fail "no case $case_name"
    ;;
esac
