// parts_test.cpp - a show's cut into parts: whole, on key frames, and of
// even work where lossy parts lead in.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "parts.h"

namespace {

TEST(ShowParts, CutsCoverTheShowOnKeyFramesWithEvenWork) {
  struct Case {
    int total, count, interval, lead_in;
    size_t parts;  // fewer than asked where the show has fewer intervals
  };
  const std::vector<Case> cases = {
      {1770, 4, 60, 60, 4},  // 20 photos at 30 frames/s, lossy
      {5370, 4, 60, 60, 4},  // 60 photos
      {1770, 4, 60, 0, 4},   // lossless: no lead-in
      {200, 4, 20, 60, 4},   // lead-ins longer than a part's own frames
      {130, 3, 60, 60, 3},   // a short last interval
      {100, 5, 60, 60, 2},   // two intervals: two parts
      {30, 3, 60, 60, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.total << " frames in " << c.count << ", lead-in " << c.lead_in);
    const std::vector<show::FrameRange> parts = show::split_frames(c.total, c.count, c.interval, c.lead_in);
    ASSERT_EQ(parts.size(), c.parts);
    int next = 0, most = 0, least = c.total * 2;
    for (size_t k = 0; k < parts.size(); ++k) {
      EXPECT_EQ(parts[k].first, next);
      EXPECT_GT(parts[k].end, parts[k].first);
      EXPECT_EQ(parts[k].first % c.interval, 0) << "part " << k << " starts on a key frame";
      next = parts[k].end;
      const int work = parts[k].frames() + (k > 0 ? std::min(parts[k].first, c.lead_in) : 0);
      // The last part takes what is left, the short last interval too.
      if (k + 1 < parts.size() || c.total % c.interval == 0) most = std::max(most, work), least = std::min(least, work);
    }
    EXPECT_EQ(next, c.total);
    if (parts.size() > 2) EXPECT_LE(most - least, c.interval) << "each part's frames and lead-in, within a key frame interval";
  }
}

}  // namespace
