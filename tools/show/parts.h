// parts.h - a show cut into parts that render anywhere and join back into
// the whole: which frames a part holds, how a show is cut, and the join's
// checks.
//
// A part is frames [first, end) of the show, drawn exactly as the whole show
// draws them (every frame of a show depends on its index alone), encoded on
// its own with the show's settings: video alone, starting on a key frame.
// Joined in order by stream copy, with the sound rendered once over the
// whole, the parts make the single pass's file: the same frames, each at
// the same time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "formats.h"
#include "sink.h"
#include "timeline.h"

namespace show {

using qel::Status;
struct ShowResult;

// --frames A:B (end -1: to the show's end), or --segment K/N (K from 1).
struct PartRequest {
  std::optional<FrameRange> frames;
  int index = 0, count = 0;
};

// "A:B" (or "A:" to the end) and "K/N" as the command line writes them.
Status parse_frames(const std::string &text, PartRequest &out);
Status parse_segment(const std::string &text, PartRequest &out);

// The frames a request asks for in a show of `total` frames (a segment's
// as split_frames cuts them).
Status part_range(const PartRequest &request, int total, int interval, int lead_in, FrameRange &out);
// A show's video has a key frame every this many frames (two seconds'
// worth), at those frames only: parts cut on them encode as the whole does.
int keyframe_interval(double fps);

// The frames a part encodes before its own to lead into them: whole
// key-frame intervals, at least 50 frames (lead_in_length) where the show
// has them, before a part that starts on a key frame (the encoder's state at
// its first frame then matches the whole's); none for lossless video, whose
// frames do not depend on it.
int lead_in_length(int interval);
int lead_in_frames(const FrameRange &range, int interval, bool lossless);

// The show cut into `count` parts, each cut on a key frame (fewer parts when
// the show has fewer intervals), in order, of near-equal work: `lead_in`
// (lead_in_length, or 0 where parts have none) frames more in the first,
// whose parts after it encode that many before their own.
std::vector<FrameRange> split_frames(int total, int count, int interval, int lead_in);

// What a part's file says of itself ("qel-part A:B/TOTAL", and " lead L"
// for a lead-in), and its reading back.
std::string part_tag(const FrameRange &range, int total, int lead_in);
bool parse_part_tag(const std::string &tag, FrameRange &range, int &total, int &lead_in);

// The formats a part may be written in: those that join by copying.
bool is_joinable(render::Format format);

// The parts (any order) checked against the show planned in `result` (its
// frames, size and rate) and joined into `output` in frame order, with the
// sound of `s`. A part missing, doubled, of another show or with other than
// the frames it declares is refused (exit code 2) before anything is
// written.
Status join_parts(const std::vector<std::string> &parts, render::Format format, const render::SinkSettings &s,
                  const std::string &output, ShowResult &result);

}  // namespace show
