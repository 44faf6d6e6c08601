#!/usr/bin/python3
# qeltransition across a flushing seek: the frames after the seek equal the
# frames a straight run gives at the same stream times, and the frame at each
# time follows duration and offset. Run in a folder holding from.png and to.png.
#
# The seeked run's sources end at the seek's stop, not after a number of
# buffers: imagefreeze counts num-buffers from the pipeline's start, across
# seeks, and how many each source had pushed before the seek (while the
# pipeline prerolled) depends on the scheduler. Counted sources would end at
# different times after the seek, and where one pad has ended the element
# shows the other pad's frame. The stop is the same for both sources, so the
# frames after the seek depend on the stream times alone.
import sys

import gi
gi.require_version("Gst", "1.0")
from gi.repository import Gst

FRAMES, RATE = 20, 25
END = FRAMES * Gst.SECOND // RATE
WAIT = 120 * Gst.SECOND  # a bound on any one wait, far past what a loaded machine takes
Gst.init(None)


def pipeline(buffers):
    source = ("filesrc location={} ! pngdec ! videoconvert ! imagefreeze num-buffers={} "
              "! video/x-raw,framerate={}/1 ! mix.{}")
    return Gst.parse_launch(
        "qeltransition name=mix effect=maskfade mask=radial offset=200000000 duration=400000000 "
        "! video/x-raw,format=BGRx ! appsink name=out sync=false "
        + source.format("from.png", buffers, RATE, "sink_0") + " " + source.format("to.png", buffers, RATE, "sink_1"))


def fail(p, what):
    p.set_state(Gst.State.NULL)
    sys.exit("seek: " + what)


def frames(p, seek_to=None):
    """Every frame the appsink gets up to its end of stream, by timestamp,
    from the start or after a seek to [seek_to, END)."""
    sink = p.get_by_name("out")
    p.set_state(Gst.State.PAUSED)
    if p.get_state(WAIT)[0] != Gst.StateChangeReturn.SUCCESS:
        fail(p, "the pipeline does not pause")
    if seek_to is not None and not p.seek(1.0, Gst.Format.TIME, Gst.SeekFlags.FLUSH | Gst.SeekFlags.ACCURATE,
                                          Gst.SeekType.SET, seek_to, Gst.SeekType.SET, END):
        fail(p, "the seek was refused")
    p.set_state(Gst.State.PLAYING)
    got, idle = {}, 0
    while not sink.get_property("eos"):
        sample = sink.emit("try-pull-sample", Gst.SECOND)
        if sample is None:  # nothing yet: an error ends the wait at once, and the wait is bounded
            idle += Gst.SECOND
            error = p.get_bus().pop_filtered(Gst.MessageType.ERROR)
            if error or idle >= WAIT:
                p.set_state(Gst.State.NULL)
                sys.exit("seek: " + (error.parse_error()[0].message if error else "no frame nor end of stream"))
            continue
        idle = 0
        buffer = sample.get_buffer()
        got[buffer.pts] = buffer.extract_dup(0, buffer.get_size())
    error = p.get_bus().pop_filtered(Gst.MessageType.ERROR)
    p.set_state(Gst.State.NULL)
    if error:
        sys.exit("seek: " + error.parse_error()[0].message)
    return got


straight = frames(pipeline(FRAMES))
if len(straight) != FRAMES:
    sys.exit("seek: the straight run gave %d frames, not %d" % (len(straight), FRAMES))
times = sorted(straight)
first, last = straight[times[0]], straight[times[-1]]
if straight[times[10]] in (first, last):
    sys.exit("seek: the middle frame is FROM or TO")
start = times[8]  # 0.32 s, inside the transition
after = frames(pipeline(-1), start)
if sorted(after) != times[8:]:
    sys.exit("seek: the seek gave frames at %s ns, not the straight run's from %d ns" % (sorted(after), start))
for pts, frame in after.items():
    if straight[pts] != frame:
        sys.exit("seek: the frame at %d ns differs from the straight run's" % pts)
print("seek: %d frames after the seek equal the straight run's" % len(after))
