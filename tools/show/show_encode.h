// show_encode.h - a show's last stage: the engine's frames of a range into
// the output's sink, with the sound's plan for a video, progress after each
// frame and a stop on interruption.
#pragma once

#include "engine.h"
#include "formats.h"
#include "make_show.h"

namespace show {

// Frames [first, end) of the show, in order, into `format` at request.output.
Status encode_show(Engine &engine, const ShowRequest &request, const ShowInput &in, render::Format format,
                   FrameRange range, ShowResult &result);

}  // namespace show
