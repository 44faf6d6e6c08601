// timeline.h - a show laid out in frames: each picture held alone, a change
// between each pair.
//
// Segments are cut on the running time, rounded to whole frames, so that a
// show of holds h_i and transitions T_k lasts sum(h_i) + sum(T_k) within half
// a frame however many segments it has. A change takes at least one frame.
#pragma once

#include <vector>

namespace show {

struct Segment {
  bool change = false;  // a transition from picture `index` to index + 1; else picture `index` held
  int index = 0;
  int first_frame = 0, frames = 0;
};

// `holds` has one entry per picture, `transitions` one fewer.
std::vector<Segment> lay_out(const std::vector<double> &holds, const std::vector<double> &transitions, double fps);
int total_frames(const std::vector<Segment> &segments);

// Frames of `seconds` at `fps`, at least one: a transition's length.
int transition_frames(double seconds, double fps);

}  // namespace show
