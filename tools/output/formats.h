// formats.h - which output an output name asks for.
#pragma once

#include <string>

#include "qel/status.h"

namespace render {

using qel::Status;

enum class Format { webp, gif, png_sequence, png_sheet, mp4, webm, png_still, webp_still, y4m };

struct FormatRequest {
  bool sheet = false;  // --sheet N given
  bool still = false;  // --at T given
  std::string named;   // --format F given: F stands for the extension
};

// The format that the output name (or --format) asks for, or an error for an
// extension we do not write, a .png that is neither a frame pattern nor a
// sheet nor a still, an animated output asked for one still frame, and "-"
// (standard output) without --format.
Status format_for(const std::string &path, FormatRequest request, Format &format);
const char *format_name(Format format);
bool is_video(Format format);
// Refuses --quality for a format that has no quality to set (GIF, PNG, y4m),
// rather than ignore it.
Status check_quality(Format format, bool quality_given);

// Frame `index` of a PNG sequence named by `pattern` (frames%04d.png).
std::string numbered(const std::string &pattern, int index);

}  // namespace render
