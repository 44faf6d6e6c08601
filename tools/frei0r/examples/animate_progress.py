#!/usr/bin/python3
# GStreamer: animate progress with a controller. Needs python3-gi and
# gir1.2-gstreamer-1.0; run it in a folder holding a.png and b.png of one size:
#   FREI0R_PATH=<build>/frei0r tools/frei0r/examples/animate_progress.py
# Progress from 0 to 1 over two seconds (50 frames at 25 fps), written as frame-0000.png ...
# A missing picture, a missing plugin or an error on the bus ends it with status 1.
import os
import sys

import gi
gi.require_version("Gst", "1.0")
gi.require_version("GstController", "1.0")
from gi.repository import GLib, Gst, GstController


def fail(why):
    print("animate_progress: " + why, file=sys.stderr)
    sys.exit(1)


for picture in ("a.png", "b.png"):
    if not os.path.isfile(picture):
        fail(picture + " is missing: run this in a folder holding a.png and b.png of one size")

Gst.init(None)
frozen = "filesrc location={} ! pngdec ! videoconvert ! imagefreeze num-buffers=50 ! video/x-raw,format=RGBA,framerate=25/1 ! mix.{}"
try:
    pipeline = Gst.parse_launch(
        "frei0r-mixer-qel-maskfade name=mix mask=radial ! videoconvert ! pngenc ! multifilesink location=frame-%04d.png "
        + frozen.format("a.png", "sink_0") + " " + frozen.format("b.png", "sink_1"))
except GLib.Error as error:
    fail(error.message + " (is FREI0R_PATH set to the plugins' folder?)")

curve = GstController.InterpolationControlSource(mode=GstController.InterpolationMode.LINEAR)
curve.set(0, 0.0)
curve.set(49 * Gst.SECOND // 25, 1.0)  # the last frame's time
mix = pipeline.get_by_name("mix")
mix.add_control_binding(GstController.DirectControlBinding.new_absolute(mix, "progress", curve))

if pipeline.set_state(Gst.State.PLAYING) == Gst.StateChangeReturn.FAILURE:
    fail("the pipeline does not start")
message = pipeline.get_bus().timed_pop_filtered(Gst.CLOCK_TIME_NONE, Gst.MessageType.EOS | Gst.MessageType.ERROR)
pipeline.set_state(Gst.State.NULL)
if message.type == Gst.MessageType.ERROR:
    error, detail = message.parse_error()
    fail(error.message + (" (" + detail + ")" if detail else ""))
