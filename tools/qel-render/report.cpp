// report.cpp - notes, warnings and summaries.
#include "report.h"

#include <cstdio>

#include "output_file.h"

namespace render {

// Puts notes, warnings and the closing summary on stderr, each line opening with the program's
// name. Notes and the summary are silenced by --quiet, while a warning takes no options and is
// always printed.
void note(const Options &o, const std::string &text) {
  if (!o.quiet) std::fprintf(stderr, "qel-render: note: %s\n", text.c_str());
}

void notes(const Options &o, const std::vector<std::string> &texts) {
  for (const std::string &t : texts) note(o, t);
}

void warning(const std::string &text) { std::fprintf(stderr, "qel-render: warning: %s\n", text.c_str()); }

std::string size_text(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

void print_summary(const Options &o, const std::string &path, Format f, const Outcome &r, int w, int h, int depth) {
  if (o.quiet) return;
  std::string shown = path == "-" ? "standard output" : path, frames = std::to_string(r.written.frames) + " frames";
  if (f == Format::png_sequence) {
    // Numbering starts at 0, so 31 frames end at number 30. The last name is shown without its
    // folder; with no slash, rfind gives npos, and npos + 1 wraps to 0, which keeps the whole
    // name.
    const std::string last = numbered(path, r.written.frames - 1);
    shown = numbered(path, 0) + " ... " + last.substr(last.rfind('/') + 1);
  } else if (f == Format::png_sheet) {
    frames = std::to_string(r.written.frames) + " of " + std::to_string(r.transition_frames) + " frames";
  } else if (f == Format::png_still || f == Format::webp_still) {
    char at[64];
    std::snprintf(at, sizeof at, "the frame at %g", o.at.value_or(0));
    frames = at;
  }
  // A byte count of 0 is shown as "streamed" instead of a size.
  std::fprintf(stderr, "qel-render: wrote %s (%s): %s, %s at %d bits, %s in %.2f s\n", shown.c_str(), format_name(f),
               frames.c_str(), size_text(w, h).c_str(), depth, (r.written.bytes ? human_bytes(r.written.bytes) : "streamed").c_str(), r.seconds);
}

}  // namespace render
