#!/usr/bin/python3
# qeltransition across a flushing seek: the frames after the seek equal the
# frames a straight run gives at the same stream times, and the frame at each
# time follows duration and offset. Run in a folder holding from.png and to.png.
import sys

import gi
gi.require_version("Gst", "1.0")
from gi.repository import Gst

FRAMES, RATE = 20, 25
Gst.init(None)


def pipeline():
    source = ("filesrc location={} ! pngdec ! videoconvert ! imagefreeze num-buffers={} "
              "! video/x-raw,framerate={}/1 ! mix.{}")
    return Gst.parse_launch(
        "qeltransition name=mix effect=maskfade mask=radial offset=200000000 duration=400000000 "
        "! video/x-raw,format=BGRx ! appsink name=out sync=false "
        + source.format("from.png", FRAMES, RATE, "sink_0") + " " + source.format("to.png", FRAMES, RATE, "sink_1"))


def frames(p, seek_to=None):
    """Every frame the appsink gets, by timestamp, from the start or after a seek."""
    sink = p.get_by_name("out")
    p.set_state(Gst.State.PAUSED)
    if p.get_state(5 * Gst.SECOND)[0] != Gst.StateChangeReturn.SUCCESS:
        sys.exit("seek: the pipeline does not pause")
    if seek_to is not None and not p.seek_simple(Gst.Format.TIME, Gst.SeekFlags.FLUSH | Gst.SeekFlags.ACCURATE, seek_to):
        sys.exit("seek: the seek was refused")
    p.set_state(Gst.State.PLAYING)
    got = {}
    while True:
        sample = sink.emit("try-pull-sample", 5 * Gst.SECOND)
        if sample is None:
            break
        buffer = sample.get_buffer()
        got[buffer.pts] = buffer.extract_dup(0, buffer.get_size())
    message = p.get_bus().pop_filtered(Gst.MessageType.ERROR)
    p.set_state(Gst.State.NULL)
    if message:
        sys.exit("seek: " + message.parse_error()[0].message)
    return got


straight = frames(pipeline())
if len(straight) != FRAMES:
    sys.exit("seek: the straight run gave %d frames, not %d" % (len(straight), FRAMES))
times = sorted(straight)
first, last = straight[times[0]], straight[times[-1]]
if straight[times[10]] in (first, last):
    sys.exit("seek: the middle frame is FROM or TO")
start = times[8]  # 0.32 s, inside the transition
after = frames(pipeline(), start)
if not after or min(after) != start:
    sys.exit("seek: the first frame after the seek is at %s, not %d" % (min(after) if after else None, start))
for pts, frame in after.items():
    # imagefreeze counts its buffers afresh from the seek: past the straight
    # run's end the transition is over, and the frame is TO.
    if straight.get(pts, last) != frame:
        sys.exit("seek: the frame at %d ns differs from the straight run's" % pts)
print("seek: %d frames after the seek equal the straight run's" % len(after))
