#!/usr/bin/python3
# GStreamer: animate progress with a controller. Needs python3-gi and
# gir1.2-gstreamer-1.0; run it in a folder holding a.png and b.png of one size:
#   FREI0R_PATH=<build>/frei0r tools/frei0r/examples/animate_progress.py
# Progress from 0 to 1 over two seconds (50 frames at 25 fps), written as frame-0000.png ...
import gi
gi.require_version("Gst", "1.0")
gi.require_version("GstController", "1.0")
from gi.repository import Gst, GstController

Gst.init(None)
frozen = "filesrc location={} ! pngdec ! videoconvert ! imagefreeze num-buffers=50 ! video/x-raw,format=RGBA,framerate=25/1 ! mix.{}"
pipeline = Gst.parse_launch(
    "frei0r-mixer-qel-maskfade name=mix mask=radial ! videoconvert ! pngenc ! multifilesink location=frame-%04d.png "
    + frozen.format("a.png", "sink_0") + " " + frozen.format("b.png", "sink_1"))

curve = GstController.InterpolationControlSource(mode=GstController.InterpolationMode.LINEAR)
curve.set(0, 0.0)
curve.set(49 * Gst.SECOND // 25, 1.0)  # the last frame's time
mix = pipeline.get_by_name("mix")
mix.add_control_binding(GstController.DirectControlBinding.new_absolute(mix, "progress", curve))

pipeline.set_state(Gst.State.PLAYING)
pipeline.get_bus().timed_pop_filtered(Gst.CLOCK_TIME_NONE, Gst.MessageType.EOS | Gst.MessageType.ERROR)
pipeline.set_state(Gst.State.NULL)
