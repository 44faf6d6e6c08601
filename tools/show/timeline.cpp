// timeline.cpp - holds and changes cut into frames on the running time.
#include "timeline.h"

#include <algorithm>
#include <cmath>

namespace show {

std::vector<Segment> lay_out(const std::vector<double> &holds, const std::vector<double> &transitions, double fps) {
  std::vector<Segment> out;
  double time = 0;
  int frame = 0;
  auto add = [&](bool change, int index, double seconds) {
    time += seconds;
    const int end = std::max(frame + (change ? 1 : 0), static_cast<int>(std::llround(time * fps)));
    out.push_back({change, index, frame, end - frame});
    frame = end;
  };
  for (size_t i = 0; i < holds.size(); ++i) {
    add(false, static_cast<int>(i), holds[i]);
    if (i < transitions.size()) add(true, static_cast<int>(i), transitions[i]);
  }
  return out;
}

int total_frames(const std::vector<Segment> &segments) {
  return segments.empty() ? 0 : segments.back().first_frame + segments.back().frames;
}

int transition_frames(double seconds, double fps) { return std::max(1, static_cast<int>(std::llround(seconds * fps))); }

}  // namespace show
