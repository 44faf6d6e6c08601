// sinks.cpp - the format to sink table and what the animated sinks share.
#include <cmath>

#include "sink.h"

namespace render {

// Each start is rounded from the index itself, not summed from rounded durations, so errors don't
// build up: at 30 fps frames 1, 2 and 3 start at 33, 67 and 100 ms. The fps must not be zero.
int64_t frame_start_ms(const SinkSettings &s, int i) {
  return std::llround(i * 1000.0 / s.fps);
}

Status open_sink(Format format, const std::string &path, const SinkSettings &settings, std::unique_ptr<FrameSink> &out,
                 std::vector<std::string> &notes) {
  switch (format) {
    case Format::webp: return open_webp_sink(path, settings, out, notes);
    case Format::gif: return open_gif_sink(path, settings, out, notes);
    case Format::png_sequence: return open_png_sequence_sink(path, settings, out, notes);
    case Format::png_sheet: return open_sheet_sink(path, settings, out, notes);
    // Both containers share one opener, so it alone is also passed the format.
    case Format::mp4:
    case Format::webm: return open_video_sink(format, path, settings, out, notes);
    case Format::y4m: return open_y4m_sink(path, settings, out, notes);
    // Stills leave the switch for the error below, with out untouched; having no default lets
    // compilers warn about an unhandled Format.
    case Format::png_still:
    case Format::webp_still: break;
  }
  return Status::error(std::string(format_name(format)) + " is a still picture, not a sequence of frames");
}

}  // namespace render
