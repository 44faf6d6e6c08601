// audio_part.h - a stretch of sound under a video: what a show plans and the
// video outputs mix.
#pragma once

#include <string>

namespace render {

// `seconds` of the file from its start, laid at `start` seconds, faded in
// and out over the given seconds.
struct AudioPart {
  std::string path;
  double start = 0, seconds = 0, fade_in = 0, fade_out = 0;
};

}  // namespace render
