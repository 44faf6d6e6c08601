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

}  // namespace show
