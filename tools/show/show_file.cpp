// show_file.cpp - reading a show file.
#include "show_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "images.h"
#include "qel/catalog.h"

namespace show {

namespace {

// A show file is text written by hand: a megabyte holds tens of thousands
// of lines, and a line longer than a path and its settings is not one.
constexpr long long kLargestShowFile = 1 << 20;
constexpr size_t kLongestLine = 8192;

// A value as a message repeats it: a long one cut short.
std::string echoed(const std::string &text) {
  constexpr size_t kShown = 60;
  // A value of exactly 60 bytes is repeated whole; one of 61 becomes its first 60 bytes and "...
  // (61 bytes)".
  return text.size() <= kShown ? text : text.substr(0, kShown) + "... (" + std::to_string(text.size()) + " bytes)";
}

// Takes the value only if strtod consumes it to the end, so "1.5s" stops at the s and is refused.
// Both bounds are allowed values, and `out` is written on success alone.
Status number(const std::string &key, const std::string &value, double lo, double hi, double &out) {
  char *end = nullptr;
  const double v = std::strtod(value.c_str(), &end);
  if (value.empty() || *end != '\0' || std::isnan(v)) return Status::error(key + " expects a number, got '" + echoed(value) + "'");
  // Infinity parses as a number and is turned away here: "inf" or "1e999" for hold gets the range
  // message, not the "expects a number" one.
  if (!(v >= lo && v <= hi)) {
    char range[96];
    std::snprintf(range, sizeof range, " must be %g ... %g, got ", lo, hi);
    return Status::error(key + range + echoed(value));
  }
  out = v;
  return {};
}

// Strict decimal digits with an optional minus: from_chars skips no blanks and takes no plus sign,
// so "+5" and "12x" are both refused. The bounds passed in must fit an int, since the result is
// narrowed to one.
Status whole(const std::string &key, const std::string &value, long lo, long hi, std::optional<int> &out) {
  long v = 0;
  // On overflow from_chars leaves v at 0 but still moves `end` past the digits. So a twenty-digit
  // number passes the `all` test, and the error code, not v, has to mark it as out of range.
  auto [end, err] = std::from_chars(value.data(), value.data() + value.size(), v);
  const bool all = end == value.data() + value.size();
  // A whole number too large for a long is out of range like any other.
  if (value.empty() || (err != std::errc() && err != std::errc::result_out_of_range) || !all)
    return Status::error(key + " expects a whole number, got '" + echoed(value) + "'");
  if (err == std::errc::result_out_of_range || v < lo || v > hi)
    return Status::error(key + " must be " + std::to_string(lo) + " ... " + std::to_string(hi) + ", got " + echoed(value));
  out = static_cast<int>(v);
  return {};
}

// Puts one KEY=VALUE into the line; a key given twice keeps its last value. A field may already be
// overwritten when an error is returned, so the caller must drop the line then, as parse_show_text
// does by stopping.
Status apply(const std::string &key, const std::string &value, ShowLine &line) {
  ChangeSpec &c = line.next;
  // True for an unknown key too, but that one returns before the flag is used.
  const bool change = key != "hold" && key != "motion" && key != "zoom" && key != "focus";
  Status st;
  // A name, a colour or a mask's path: none is longer than a path.
  constexpr size_t kLongestValue = 4096;
  if (value.size() > kLongestValue)
    return Status::error(echoed(key) + " is " + std::to_string(value.size()) + " bytes long; a value holds at most " +
                         std::to_string(kLongestValue));
  if (key == "hold") {
    double v = 0;
    st = number(key, value, 0, 3600, v);
    line.hold = v;
  } else if (key == "motion") {
    qel::MoveKind kind;
    if (!qel::parse_move_kind(value, kind)) return Status::error("motion expects none, in, out, pan or auto, got '" + value + "'");
    // Set only when the line gives it: move_of lays motion, zoom and focus over the request's move
    // one by one, and an empty one leaves the request's value standing.
    line.motion = kind;
  } else if (key == "zoom") {
    double v = 0;
    st = number(key, value, 1, 8, v);
    line.zoom = v;
  } else if (key == "focus") {
    // Split at the first comma: "0.35,0.3" gives x 0.35 and y 0.3, while "0.1,0.2,0.3" leaves
    // "0.2,0.3" for y, which number() refuses.
    const size_t comma = value.find(',');
    double x = 0, y = 0;
    if (comma == std::string::npos) return Status::error("focus expects x,y in fractions of the picture, got '" + value + "'");
    st = number("focus's x", value.substr(0, comma), 0, 1, x);
    if (st) st = number("focus's y", value.substr(comma + 1), 0, 1, y);
    line.focus = std::make_pair(x, y);
  } else if (key == "transition") {
    double v = 0;
    // Unlike a hold, a change cannot last 0 seconds.
    st = number(key, value, 0.001, 3600, v);
    c.transition = v;
  } else if (key == "effect") c.effect = value;
  else if (key == "pattern") c.pattern = value;
  else if (key == "mask") c.mask = value;
  else if (key == "key") c.key = value;
  else if (key == "ease") c.ease = value;
  else if (key == "block-size") st = whole(key, value, 0, qel::kLargestField, c.block_size);
  else if (key == "duration") st = whole(key, value, 0, qel::kLargestField, c.duration);
  else if (key == "option") st = whole(key, value, -32768, 32767, c.option);
  else if (key == "stride") st = whole(key, value, 0, 65535, c.stride);
  else if (key == "spread") {
    // The limits come from the library's own range for this effect, so they follow it if it
    // changes.
    const qel::Range spread = qel::parameter_range(qel::EffectKind::mask_fade, "spread");
    st = whole(key, value, spread.lowest, spread.highest, c.spread);
  }
  else
    return Status::error("unknown setting '" + echoed(key) +
                         "'; use hold, motion, zoom, focus, effect, transition, pattern, block-size, duration, option, stride, spread, mask, key or ease");
  // Lets parse_show_text refuse change settings on the last picture, which the values alone would
  // not reveal.
  if (change) line.gives_change = true;
  return st;
}

}  // namespace

// Stops at the first error, leaving in `out` the lines read before it. `name` serves messages
// alone; an empty `folder` leaves relative paths as written.
Status parse_show_text(const std::string &text, const std::string &folder, const std::string &name,
                       std::vector<ShowLine> &out) {
  out.clear();
  // An editor's byte order mark is not part of the first path.
  const bool bom = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
  std::istringstream in(bom ? text.substr(3) : text);
  std::string raw;
  int number_of_line = 0;
  while (std::getline(in, raw)) {
    ++number_of_line;
    // getline removes the newline alone; a carriage return left behind would join the last word,
    // and "hold=3\r" would not parse as a number.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::string at = name + " line " + std::to_string(number_of_line) + ": ";
    // A path or value cannot hold a NUL: it would end it without a word.
    if (raw.find('\0') != std::string::npos) return Status::error(at + "holds a NUL byte; a show file is text");
    if (raw.size() > kLongestLine)
      return Status::error(at + "is " + std::to_string(raw.size()) + " bytes long; a line holds at most " +
                           std::to_string(kLongestLine));
    size_t i = raw.find_first_not_of(" \t");
    // A # opens a comment only at the start of a word: "a#b.jpg" is a path, and a name beginning
    // with # needs quotes.
    if (i == std::string::npos || raw[i] == '#') continue;
    ShowLine line;
    line.line = number_of_line;
    if (raw[i] == '"') {
      // There is no escape, so the next quote always ends the path.
      const size_t close = raw.find('"', i + 1);
      if (close == std::string::npos) return Status::error(at + "the quoted path has no closing \"");
      line.path = raw.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      const size_t end = raw.find_first_of(" \t", i);
      line.path = raw.substr(i, end == std::string::npos ? std::string::npos : end - i);
      // npos when the path is the whole line, which ends the settings loop before it starts.
      i = end;
    }
    if (line.path.empty()) return Status::error(at + "an empty path");
    if (line.path[0] != '/' && !folder.empty()) line.path = folder + "/" + line.path;
    while (i != std::string::npos && i < raw.size()) {
      i = raw.find_first_not_of(" \t", i);
      if (i == std::string::npos || raw[i] == '#') break;
      const size_t end = raw.find_first_of(" \t", i);
      const std::string word = raw.substr(i, end == std::string::npos ? std::string::npos : end - i);
      i = end;
      // The first = splits the word, so a value may hold more of them, as a mask's path can.
      const size_t eq = word.find('=');
      if (eq == std::string::npos || eq == 0)
        return Status::error(at + "'" + echoed(word) + "' is not KEY=VALUE (a path with spaces goes in double quotes)");
      if (Status st = apply(word.substr(0, eq), word.substr(eq + 1), line); !st) return Status::error(at + st.message());
    }
    // A mask file is found as the pictures are, from the file's folder; a
    // built-in mask's name stays a name.
    std::string &mask = line.next.mask;
    // A mask file that shares a built-in's name can be given as ./name, which matches no built-in
    // and gets the folder.
    const std::vector<std::string> &builtin = qel::mask_names();
    if (!mask.empty() && mask[0] != '/' && !folder.empty() &&
        std::find(builtin.begin(), builtin.end(), mask) == builtin.end())
      mask = folder + "/" + mask;
    out.push_back(std::move(line));
  }
  // Reached by an empty file or one of comments alone.
  if (out.empty()) return Status::error(name + " names no pictures");
  if (out.back().gives_change)
    return Status::error(name + " line " + std::to_string(out.back().line) +
                         ": the last picture has no change after it; its change settings apply to nothing");
  return {};
}

Status read_show_file(const std::string &path, std::vector<ShowLine> &out) {
  struct stat info;
  // If stat fails, the path goes on to read_file, whose error is returned.
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    return Status::error("--show takes a show file, and " + path +
                         " is a folder; give a folder as an input (without --show) to show its pictures and clips");
  std::vector<uint8_t> bytes;
  if (Status st = imageio::read_file(path, "the show file", bytes, kLargestShowFile); !st) return st;
  const size_t slash = path.rfind('/');
  // The path as given doubles as the name that begins the parser's messages.
  return parse_show_text(std::string(bytes.begin(), bytes.end()), slash == std::string::npos ? "" : path.substr(0, slash),
                         path, out);
}

}  // namespace show
