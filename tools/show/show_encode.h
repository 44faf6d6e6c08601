// show_encode.h - a show's last stage: the engine's frames of a range into
// the output's sink, with the sound's plan for a video, progress after each
// frame and a stop on interruption.
#pragma once

#include "engine.h"
#include "formats.h"
#include "make_show.h"
#include "sink.h"

namespace show {

// The output's settings for `frames` frames of the show: its size, rate and
// quality, a video's key frames and, unless `part`, its sound.
render::SinkSettings sink_settings(const Engine &engine, const ShowRequest &request, const ShowInput &in,
                                   render::Format format, int frames, bool part);

// Frames [first, end) of the show, in order, into `format` at request.output;
// with a `part_tag`, a part to be joined (video alone, the tag in the file).
Status encode_show(Engine &engine, const ShowRequest &request, const ShowInput &in, render::Format format,
                   FrameRange range, ShowResult &result, const std::string &part_tag = "");

// The one frame the show shows at `at` (0 ... 1 of its frames: frame
// round(at x (frames - 1))) as a still picture (`format` png_still or
// webp_still) at request.output: every item moved on to it as the whole show
// would be.
Status encode_frame_at(Engine &engine, double at, const ShowRequest &request, const ShowInput &in,
                       render::Format format, ShowResult &result);

}  // namespace show
