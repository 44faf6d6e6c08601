// timeline.cpp - items and their overlapping changes cut into frames on the
// running time.
#include "timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace show {

qel::Status lay_out_items(const std::vector<double> &lengths, const std::vector<double> &transitions, double fps,
                          std::vector<Segment> &out) {
  out.clear();
  const size_t n = lengths.size();
  for (size_t i = 0; i < n; ++i) {
    const double overlapped = (i > 0 ? transitions[i - 1] : 0) + (i < transitions.size() ? transitions[i] : 0);
    if (lengths[i] + 1e-9 < overlapped) {
      char said[160];
      std::snprintf(said, sizeof said, "item %zu lasts %.3g s, less than the %.3g s of changes that overlap it", i + 1,
                    lengths[i], overlapped);
      return qel::Status::error(said);
    }
  }
  // Every boundary is a frame number an int holds: a clip that declares
  // 429,496,731.6 s would otherwise wrap to a show of a few frames.
  bool too_long = false;
  auto frame_of = [&](double seconds) {
    int frame = 0;
    too_long |= !frame_count(seconds, fps, frame);
    return frame;
  };
  double start = 0;
  int solo_from = 0;
  for (size_t i = 0; i < n; ++i) {
    const double end = start + lengths[i];
    if (i + 1 == n) {
      out.push_back({false, static_cast<int>(i), solo_from, std::max(0, frame_of(end) - solo_from)});
      break;
    }
    const double next_start = end - transitions[i];
    const int change_from = std::max(solo_from, frame_of(next_start));
    const int change_to = std::max(change_from + 1, frame_of(end));
    out.push_back({false, static_cast<int>(i), solo_from, change_from - solo_from});
    out.push_back({true, static_cast<int>(i), change_from, change_to - change_from});
    solo_from = change_to;
    start = next_start;
  }
  if (too_long) {
    out.clear();
    char said[160];
    double seconds = 0;
    for (double l : lengths) seconds += l;
    std::snprintf(said, sizeof said, "the show would last %.6g s, more frames at %g frames/s than are counted (%d)",
                  seconds, fps, kMostFrames);
    return qel::Status::error(said);
  }
  return {};
}

std::vector<Segment> lay_out(const std::vector<double> &holds, const std::vector<double> &transitions, double fps) {
  std::vector<double> lengths(holds.size());
  for (size_t i = 0; i < holds.size(); ++i)
    lengths[i] = holds[i] + (i > 0 ? transitions[i - 1] : 0) + (i < transitions.size() ? transitions[i] : 0);
  std::vector<Segment> out;
  (void)lay_out_items(lengths, transitions, fps, out);  // a still covers its own changes
  return out;
}

int total_frames(const std::vector<Segment> &segments) {
  return segments.empty() ? 0 : segments.back().first_frame + segments.back().frames;
}

bool frame_count(double seconds, double fps, int &frames) {
  const double v = std::round(seconds * fps);
  if (!(v >= 0 && v <= kMostFrames)) {  // NaN too
    frames = v < 0 ? 0 : kMostFrames;
    return false;
  }
  frames = static_cast<int>(v);
  return true;
}

int transition_frames(double seconds, double fps) {
  int frames = 0;
  (void)frame_count(seconds, fps, frames);  // past the count, the most: every frame limit refuses it
  return std::max(1, frames);
}

}  // namespace show
