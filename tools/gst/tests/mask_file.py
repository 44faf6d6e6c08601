#!/usr/bin/python3
# qeltransition reads a mask file when the property is set on a started
# element (or when it starts), never while it draws: a mask file set on a
# paused pipeline and removed at once still makes the next frame, which
# equals the frame of a pipeline given that file from the start. Run in a
# folder holding from.png, to.png and mask.png (a grey picture).
import os
import shutil
import sys

import gi
gi.require_version("Gst", "1.0")
from gi.repository import Gst

WAIT = 120 * Gst.SECOND  # a bound on any one wait, far past what a loaded machine takes
Gst.init(None)


def pipeline(mask):
    source = "filesrc location={} ! pngdec ! videoconvert ! imagefreeze ! video/x-raw,framerate=25/1 ! mix.{}"
    return Gst.parse_launch(
        "qeltransition name=mix effect=maskfade progress=0.5 mask=" + mask +
        " ! video/x-raw,format=BGRx ! appsink name=out sync=false " +
        source.format("from.png", "sink_0") + " " + source.format("to.png", "sink_1"))


def preroll(p):
    """The frame the paused pipeline holds; exits on an error."""
    if p.get_state(WAIT)[0] != Gst.StateChangeReturn.SUCCESS:
        error = p.get_bus().pop_filtered(Gst.MessageType.ERROR)
        p.set_state(Gst.State.NULL)
        sys.exit("mask_file: " + (error.parse_error()[0].message if error else "the pipeline does not pause"))
    sample = p.get_by_name("out").emit("try-pull-preroll", WAIT)
    if sample is None:
        error = p.get_bus().pop_filtered(Gst.MessageType.ERROR)
        p.set_state(Gst.State.NULL)
        sys.exit("mask_file: no frame" + (": " + error.parse_error()[0].message if error else ""))
    buffer = sample.get_buffer()
    return buffer.extract_dup(0, buffer.get_size())


shutil.copy("mask.png", "gone.png")
p = pipeline("linear")
p.set_state(Gst.State.PAUSED)
linear = preroll(p)
p.get_by_name("mix").set_property("mask", "gone.png")
os.remove("gone.png")
# A flushing seek makes the paused pipeline draw its frame again.
if not p.seek_simple(Gst.Format.TIME, Gst.SeekFlags.FLUSH, 0):
    sys.exit("mask_file: the seek was refused")
drawn = preroll(p)
p.set_state(Gst.State.NULL)

q = pipeline("mask.png")
q.set_state(Gst.State.PAUSED)
expected = preroll(q)
q.set_state(Gst.State.NULL)
if drawn == linear:
    sys.exit("mask_file: the frame after the mask was set is still the linear mask's")
if drawn != expected:
    sys.exit("mask_file: the frame with the removed file differs from the frame with the file from the start")
print("mask_file: the mask file was read when it was set")
