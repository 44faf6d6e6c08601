// formats.cpp - output names: extensions and frame-number patterns.
#include "formats.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace render {

namespace {

// Decides from an output name, and an optional named format, what kind of output a run writes, and
// builds the frame names of a PNG sequence. format_for takes the lower-cased extension, which is
// empty when the last dot belongs to a folder, and weighs it against the still and sheet flags.
// For PNG the choice also rests on valid_pattern, whose approval numbered relies on later. Nothing
// here keeps state between calls.
std::string lower_extension(const std::string &path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// A frame-number pattern: exactly one %d or %0Nd (N at most two digits), any
// other % doubled. Only such a pattern is ever handed to snprintf.
bool valid_pattern(const std::string &path) {
  int conversions = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') continue;
    // A doubled % prints as one literal %, so both characters are skipped and not counted.
    if (i + 1 < path.size() && path[i + 1] == '%') {
      ++i;
      continue;
    }
    // Digits only after a 0: a space-padded %5d would put spaces in file names.
    size_t j = i + 1;
    if (j < path.size() && path[j] == '0') {
      ++j;
      while (j < path.size() && std::isdigit(static_cast<unsigned char>(path[j]))) ++j;
      if (j == i + 2) return false;  // %0d: a zero and no width
    }
    // j - i is the distance from % to d: %04d gives 3 and %012d gives 4, the longest allowed,
    // while %0123d gives 5 and is refused.
    if (j >= path.size() || path[j] != 'd' || j - i > 4) return false;
    ++conversions;
    i = j;
  }
  // With none, every frame would get the same name; with two, snprintf would read an argument that
  // numbered does not pass.
  return conversions == 1;
}

}  // namespace

// format is assigned only on the paths that succeed, so after an error it still holds the caller's
// value.
Status format_for(const std::string &given, FormatRequest request, Format &format) {
  std::string path = given;
  if (!request.named.empty()) {
    // The added dot lets lower_extension read the bare word as an extension: WebP becomes .WebP
    // and yields webp.
    const std::string named = lower_extension("." + request.named), ext = lower_extension(given);
    if (named != "webp" && named != "gif" && named != "png" && named != "mp4" && named != "webm" && named != "y4m")
      return Status::error("unknown --format '" + request.named + "'; use webp, gif, png, mp4, webm or y4m");
    if (!ext.empty() && ext != named)
      return Status::error("--format " + request.named + " does not match the output's name " + given);
    // This local name serves the checks below and their messages: - becomes -.webp, and out.webp
    // becomes out.webp.webp, which still reads as webp.
    path = given + "." + named;
  } else if (given == "-") {
    return Status::error("-o - writes to standard output, which has no name to tell the format by: give --format webp, "
                         "gif, png, mp4, webm or y4m");
  }
  const std::string ext = lower_extension(path);
  // Without this check -.png would fail further down with advice about frame patterns, which a
  // single stream cannot use.
  if (given == "-" && ext == "png" && !request.still && !request.sheet)
    return Status::error("-o - is one stream, not a frame sequence: a PNG there takes --at T (one frame) or --sheet N");
  if (request.still && request.sheet) return Status::error("--at writes one frame and --sheet many; give one");
  if (request.still) {
    // A .png name with a valid pattern falls through to the error, since one still has no frame
    // number to fill in.
    if (ext == "png" && !valid_pattern(path)) format = Format::png_still;
    else if (ext == "webp") format = Format::webp_still;
    else return Status::error("--at writes one still picture: name the output .png or .webp, not " + path);
    return {};
  }
  if (request.sheet && ext != "png") return Status::error("--sheet writes a PNG; name the output with .png");
  if (request.sheet && valid_pattern(path))
    return Status::error("--sheet writes one picture; name it without a frame number pattern, not " + path);
  // From here on no still is asked for, and a sheet request can only be a .png without a valid
  // pattern.
  if (ext == "webp") format = Format::webp;
  else if (ext == "gif") format = Format::gif;
  else if (ext == "mp4") format = Format::mp4;
  else if (ext == "webm") format = Format::webm;
  else if (ext == "y4m") format = Format::y4m;
  else if (ext == "png" && request.sheet) format = Format::png_sheet;
  else if (ext == "png" && valid_pattern(path)) format = Format::png_sequence;
  else if (ext == "png" && path.find('%') != std::string::npos)
    return Status::error("output pattern " + path +
                         ": a frame number is %d or %0Nd (N: 1 or 2 digits), once; write any other % as %%");
  else if (ext == "png")
    return Status::error(
        "a .png output needs a frame number pattern such as frames%04d.png, --sheet N for one contact sheet, or --at T "
        "for one frame");
  else return Status::error("cannot tell the output format of " + path + "; use .webp, .gif, .png, .mp4, .webm or .y4m");
  return {};
}

const char *format_name(Format format) {
  switch (format) {
    case Format::webp: return "animated WebP";
    case Format::gif: return "animated GIF";
    case Format::png_sequence: return "PNG sequence";
    case Format::png_sheet: return "contact sheet";
    case Format::mp4: return "MP4";
    case Format::webm: return "WebM";
    case Format::png_still: return "PNG";
    case Format::webp_still: return "WebP";
    case Format::y4m: return "Y4M";
  }
  // Reached only by a value outside the enumerators, since each of them has a case.
  return "?";
}

// y4m is left out on purpose of the quality check, which lets through whatever this accepts.
bool is_video(Format format) { return format == Format::mp4 || format == Format::webm; }

Status check_quality(Format format, bool quality_given) {
  if (!quality_given || is_video(format) || format == Format::webp || format == Format::webp_still) return {};
  const std::string why = format == Format::gif ? "a GIF's 256-colour palettes have no quality to set"
                                                : std::string(format_name(format)) + " is lossless";
  return Status::error("the quality setting applies to WebP, MP4 and WebM; " + why);
}

// The pattern must have passed valid_pattern, because it is used as the format string itself:
// frames%04d.png with index 7 gives frames0007.png, and %% comes out as one %.
std::string numbered(const std::string &pattern, int index) {
  std::vector<char> buffer(pattern.size() + 32);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(buffer.data(), buffer.size(), pattern.c_str(), index);
#pragma GCC diagnostic pop
  return buffer.data();
}

}  // namespace render
