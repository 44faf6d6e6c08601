// moving_frame.h - what one frame of a move on a still costs: a 1920x1080
// frame drawn through a moving window from a 4000x3000 photo, one thread,
// against one memcpy of the output frame (R, G, B); pixman's bilinear
// affine transform over the same window beside it, where pixman is built in.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct MovingFrameRow {
  std::string what;
  double ms = -1, memcpy_ms = -1;
  double ratio() const { return ms >= 0 && memcpy_ms > 0 ? ms / memcpy_ms : -1; }
};

// Empty without the codecs' library (the tools not built).
std::vector<MovingFrameRow> moving_frame_rows(int repeats, bool smoke);

}  // namespace bench
