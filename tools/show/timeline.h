// timeline.h - a show laid out in frames.
//
// Each item (a picture or a clip) plays for its own length; a change
// overlaps the end of one item and the start of the next, both moving, so
// items of lengths a and b with a change of T between make a + b - T. A
// picture is a still item of hold + T at either end of a show and hold + 2T
// between two changes, so a show of pictures alone lasts n x hold + (n - 1)
// x T.
//
// Item boundaries are cut on the running time, rounded to whole frames, so
// the total stays within half a frame of the sum however many items there
// are. A change takes at least one frame.
#pragma once

#include <string>
#include <vector>

#include "qel/status.h"

namespace show {

struct Segment {
  bool change = false;  // a transition from item `index` to index + 1; else item `index` alone
  int index = 0;
  int first_frame = 0, frames = 0;
};

// `lengths` in seconds, one per item; `transitions` one fewer. Refuses an
// item shorter than the changes that overlap it, and a show of more than
// kMostFrames frames.
qel::Status lay_out_items(const std::vector<double> &lengths, const std::vector<double> &transitions, double fps,
                          std::vector<Segment> &out);
// Pictures only: `holds` one per picture.
std::vector<Segment> lay_out(const std::vector<double> &holds, const std::vector<double> &transitions, double fps);
int total_frames(const std::vector<Segment> &segments);

// Frames [first, end) of a show: the whole show is {0, total_frames}.
struct FrameRange {
  int first = 0, end = 0;
  int frames() const { return end - first; }
};

// The most frames a show may count: every frame number, and every sum of
// them, stays well inside an int.
constexpr int kMostFrames = 1 << 30;

// `seconds` at `fps` rounded to whole frames; false (and `frames` clamped to
// 0 ... kMostFrames) where that is negative, not a number or more than
// kMostFrames.
bool frame_count(double seconds, double fps, int &frames);

// Frames of `seconds` at `fps`, at least one and at most kMostFrames: a
// transition's length.
int transition_frames(double seconds, double fps);

}  // namespace show
