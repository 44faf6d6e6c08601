// parts.cpp - a show's parts: their frames, their cut and their join.
#include "parts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "frame_rate.h"
#include "make_show.h"
#include "video_join.h"

namespace show {

namespace {

// from_chars stops at the first character that is no digit, so comparing `end` with the text's end
// is what refuses "12x". A number too large for an int sets `err`, and "-1" parses but fails the
// sign test. `out` may have been written even when the answer is false.
bool whole(const std::string &text, int &out) {
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && err == std::errc() && end == text.data() + text.size() && out >= 0;
}

std::string range_text(const FrameRange &r) { return std::to_string(r.first) + ":" + std::to_string(r.end); }

}  // namespace

Status parse_frames(const std::string &text, PartRequest &out) {
  const size_t colon = text.find(':');
  FrameRange r;
  const std::string to = colon == std::string::npos ? "" : text.substr(colon + 1);
  if (colon == std::string::npos || !whole(text.substr(0, colon), r.first) || (!to.empty() && !whole(to, r.end)))
    return Status::error("--frames expects FIRST:END (frames FIRST up to END, not included; END left out: to the end), got '" +
                         text + "'");
  // An END left out is kept as -1, because the show's length is not known here; part_range puts
  // the total in its place.
  if (to.empty()) r.end = -1;
  else if (r.end <= r.first) return Status::error("--frames " + text + " holds no frame: END must be above FIRST");
  out.frames = r;
  return {};
}

Status parse_segment(const std::string &text, PartRequest &out) {
  const size_t slash = text.find('/');
  int k = 0, n = 0;
  if (slash == std::string::npos || !whole(text.substr(0, slash), k) || !whole(text.substr(slash + 1), n))
    return Status::error("--segment expects K/N (the K-th of N parts, K from 1), got '" + text + "'");
  if (n < 1 || k < 1 || k > n) return Status::error("--segment " + text + ": K must be 1 ... N, and N at least 1");
  out.index = k, out.count = n;
  return {};
}

// 29.97 frames/s gives 59.94, rounded to 60. The floor of 1 matters because the functions here
// divide by the interval.
int keyframe_interval(double fps) { return std::max(1, static_cast<int>(std::lround(2 * fps))); }

int lead_in_length(int interval) {
  // x264 sets a key frame's quantiser from the frames before it, their
  // weight falling by a twentieth a frame: 50 frames leave a few hundredths.
  // (With none, frames up to a second into a part were 4 dB off the whole's.)
  constexpr int kSettled = 50;
  // Rounds 50 up to whole intervals: an interval of 60 gives 60, one of 24 gives 72.
  return (kSettled + interval - 1) / interval * interval;
}

int lead_in_frames(const FrameRange &range, int interval, bool lossless) {
  // A range starting at frame 0, or off a key frame, gets no lead-in. For the others both values
  // below are multiples of the interval, so the lead-in itself starts on a key frame: with an
  // interval of 24, a part from frame 48 leads in by 48, not 72.
  if (lossless || range.first < interval || range.first % interval != 0) return 0;
  return std::min(range.first, lead_in_length(interval));
}

std::vector<FrameRange> split_frames(int total, int count, int interval, int lead_in) {
  // Counts the key-frame intervals, a short last one included. No part can be smaller than one, so
  // this caps the number of parts.
  const int groups = std::max(1, (total + interval - 1) / interval);
  const int n = std::max(1, std::min(count, groups));
  // Every part after the first also encodes its lead-in: the first takes
  // that many frames more, so that each part's work (its frames and its
  // lead-in) is the same share of the whole's. Each cut is then moved to the
  // nearest key frame, at least one interval after the last cut and leaving
  // one for each part after it.
  const double share = (static_cast<double>(total) + static_cast<double>(n - 1) * lead_in) / n;
  std::vector<FrameRange> parts;
  int first = 0;
  for (int k = 1; k < n; ++k) {
    // The k-th cut lies after k equal shares less the k - 1 lead-ins that earlier parts spend. For
    // 600 frames, 3 parts, an interval of 60 and a lead-in of 60, the share is 240 and the cuts
    // fall at 240 and 420: each part then encodes 240 frames.
    const double at = k * share - (k - 1) * static_cast<double>(lead_in);
    // The bounds cannot cross, as std::clamp requires: the cut before left an interval for each
    // part still to come, this one included.
    const int key = std::clamp(static_cast<int>(std::llround(at / interval)), first / interval + 1, groups - (n - k));
    parts.push_back({first, key * interval});
    first = key * interval;
  }
  // The last part ends at the total, which need not be a multiple of the interval.
  parts.push_back({first, total});
  return parts;
}

Status part_range(const PartRequest &request, int total, int interval, int lead_in, FrameRange &out) {
  if (request.frames) {
    out = *request.frames;
    // Resolved before the range check, so "40:" in a show of 100 frames becomes 40:100. The
    // message below reads the request instead, to show the range as it was typed.
    if (out.end < 0) out.end = total;
    if (out.first >= total || out.end > total)
      return Status::error("--frames " + std::to_string(request.frames->first) + ":" +
                           (request.frames->end < 0 ? std::string() : std::to_string(request.frames->end)) +
                           " lies beyond the show's " + std::to_string(total) + " frames (0:" + std::to_string(total) + ")");
    return {};
  }
  const std::vector<FrameRange> parts = split_frames(total, request.count, interval, lead_in);
  // split_frames returns fewer parts than asked when the intervals run out. Refusing that here
  // also keeps the index below within the list, given that parse_segment holds K to 1 ... N.
  if (request.count > static_cast<int>(parts.size()))
    return Status::error("--segment " + std::to_string(request.index) + "/" + std::to_string(request.count) +
                         ": the show's " + std::to_string(total) + " frames cut on key frames (every " +
                         std::to_string(interval) + ") make at most " + std::to_string(parts.size()) +
                         " parts; cut it into fewer");
  out = parts[static_cast<size_t>(request.index - 1)];
  return {};
}

std::string part_tag(const FrameRange &range, int total, int lead_in) {
  // Frames 240 to 420 of 600 after a lead-in of 60 read "qel-part 240:420/600 lead 60".
  // parse_part_tag must accept exactly this form, so the two change together.
  return "qel-part " + range_text(range) + "/" + std::to_string(total) +
         (lead_in > 0 ? " lead " + std::to_string(lead_in) : std::string());
}

bool parse_part_tag(const std::string &tag, FrameRange &range, int &total, int &lead_in) {
  int used = 0;
  lead_in = 0;
  // %n stores how many characters were read and is not counted in sscanf's result, hence 3 for
  // four conversions. Comparing it with the tag's length refuses trailing text.
  if (std::sscanf(tag.c_str(), "qel-part %d:%d/%d%n", &range.first, &range.end, &total, &used) != 3) return false;
  if (used != static_cast<int>(tag.size())) {
    int more = 0;
    if (std::sscanf(tag.c_str() + used, " lead %d%n", &lead_in, &more) != 1 || used + more != static_cast<int>(tag.size()))
      return false;
  }
  // A lead-in is made of the frames just before the part, so it cannot be longer than the frames
  // there are before it.
  return range.first >= 0 && range.end > range.first && total >= range.end && lead_in >= 0 && lead_in <= range.first;
}

bool is_joinable(render::Format format) {
  return format == render::Format::mp4 || format == render::Format::webm || format == render::Format::y4m;
}

Status join_parts(const std::vector<std::string> &parts, render::Format format, const render::SinkSettings &s,
                  const std::string &output, ShowResult &result) {
  // Stays 2 while the parts are only being checked, and turns to 1 just before join_video, when a
  // failure is one of writing.
  result.exit_code = 2;
  if (!is_joinable(format))
    return Status::error("parts join into .mp4, .webm or .y4m, not " + std::string(render::format_name(format)));
  const std::string rate = frame_rate_text(result.fps);
  // A video's sizes are even (an odd one was padded); y4m keeps the show's own.
  const bool padded = format != render::Format::y4m;
  // A show 641 wide is compared as 642 for MP4 and WebM, and as 641 for y4m.
  const int w = result.width + (padded ? result.width % 2 : 0), h = result.height + (padded ? result.height % 2 : 0);
  struct Held {
    std::string path;
    FrameRange range;
    int lead = 0;
  };
  std::vector<Held> held;
  for (const std::string &path : parts) {
    render::Format f;
    if (Status st = render::format_for(path, {}, f); !st || f != format)
      return Status::error("the part " + path + " is not " + render::format_name(format) + " like the output");
    render::PartInfo info;
    if (Status st = render::probe_part(format, path, info); !st) return st;
    FrameRange range;
    int total = 0, lead = 0;
    if (!parse_part_tag(info.tag, range, total, lead))
      return Status::error(path + " is not a part of a show (one written by --frames or --segment)");
    if (total != result.total_frames)
      return Status::error(path + " is a part of a show of " + std::to_string(total) + " frames; this show has " +
                           std::to_string(result.total_frames));
    if (info.width != w || info.height != h || info.rate != rate)
      return Status::error(path + " is " + std::to_string(info.width) + "x" + std::to_string(info.height) + " at " +
                           info.rate + " frames/s; this show is " + std::to_string(w) + "x" + std::to_string(h) + " at " +
                           rate);
    // The file's frame count includes its lead-in: a part 240:420 with a lead of 60 must hold 240
    // frames.
    if (info.frames != lead + range.frames())
      return Status::error(path + " should hold frames " + range_text(range) + " (" + std::to_string(range.frames()) +
                           (lead ? " after a lead-in of " + std::to_string(lead) : std::string()) + ") but holds " +
                           std::to_string(info.frames) + "; render that part again");
    held.push_back({path, range, lead});
  }
  std::stable_sort(held.begin(), held.end(), [](const Held &a, const Held &b) { return a.range.first < b.range.first; });
  // `next` is the first frame not yet covered. With the parts sorted by first frame, one that
  // starts above it leaves a gap and one that starts below it overlaps, which also catches a part
  // given twice.
  int next = 0;
  for (const Held &p : held) {
    if (p.range.first > next)
      return Status::error("no part holds frames " + range_text({next, p.range.first}) + " of the show's " +
                           std::to_string(result.total_frames));
    if (p.range.first < next)
      return Status::error(p.path + " holds frames " + range_text(p.range) + ", which overlap another part's");
    next = p.range.end;
  }
  if (next != result.total_frames)
    return Status::error("no part holds frames " + range_text({next, result.total_frames}) + " of the show's " +
                         std::to_string(result.total_frames));
  std::vector<render::JoinPart> ordered;
  // The lead-in is passed on in seconds: 60 frames at 30 frames/s make 2.
  for (const Held &p : held) ordered.push_back({p.path, p.lead / result.fps});
  result.exit_code = 1;
  render::SinkSettings joined = s;
  joined.planned_frames = result.total_frames;
  return render::join_video(format, ordered, joined, output, result.written);
}

}  // namespace show
