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

}  // namespace
