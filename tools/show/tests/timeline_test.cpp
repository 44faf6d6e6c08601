// timeline_test.cpp - a show's timeline: holds and changes laid out in
// frames of the output's rate.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "timeline.h"

namespace {

// Segments cut on the running time: many short holds do not drift.
TEST(ShowTimeline, TotalStaysWithinHalfAFrameOfTheSum) {
  std::vector<double> holds(50, 0.37), transitions(49, 0.23);
  const std::vector<show::Segment> segments = show::lay_out(holds, transitions, 29.97);
  const double seconds = 50 * 0.37 + 49 * 0.23;
  EXPECT_LE(std::fabs(show::total_frames(segments) - seconds * 29.97), 0.5);
  for (const show::Segment &s : segments) EXPECT_GE(s.frames, s.change ? 1 : 0);
  // A change shorter than a frame still takes one.
  EXPECT_EQ(show::lay_out({1, 1}, {0.001}, 10)[1].frames, 1);
}

// Seconds to frames never wraps: a length past what an int counts is
// refused, not cut to a show of a few frames.
TEST(ShowTimeline, ConversionsAreRangeChecked) {
  std::vector<show::Segment> segments;
  for (const double seconds : {429496731.6, 1e300, std::nan(""), HUGE_VAL}) {
    SCOPED_TRACE(seconds);
    const qel::Status st = show::lay_out_items({1, seconds, 1}, {0.5, 0.5}, 10, segments);
    EXPECT_FALSE(st);
    EXPECT_NE(st.message().find("more frames at 10 frames/s than are counted"), std::string::npos) << st.message();
    EXPECT_TRUE(segments.empty());
  }
  EXPECT_TRUE(show::lay_out_items({1, 100000, 1}, {0.5, 0.5}, 10, segments));
  EXPECT_EQ(show::total_frames(segments), 1000010);
  EXPECT_EQ(show::transition_frames(1e300, 30), show::kMostFrames);
  EXPECT_EQ(show::transition_frames(-5, 30), 1);
}

}  // namespace
