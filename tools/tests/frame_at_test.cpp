// frame_at_test.cpp - the plan and the frame at any time: what the forward
// sequence shows, MaskFade's two row parities, and order independence.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "frame_at_support.h"

namespace {

using frame_at_test::Case;
using frame_at_test::all_patterns;
using frame_at_test::keyed_to;

const qel::Ease kEases[] = {qel::Ease::linear, qel::Ease::in, qel::Ease::out, qel::Ease::in_out};

class FrameAt : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(module.open(QEL_MODULE_PATH).ok()); }
  qel::Module module;
};

// The plan ends on the very call on which Effect returns 0. The cascade at
// width 640 with "out" easing once planned 161 calls and ended at 151.
TEST_F(FrameAt, PlanHasExactlyTheCallsTheTransitionTakes) {
  std::vector<Case> cases = all_patterns();
  cases.push_back({"LRScroll cascade, 640 wide", 0, 2, 0, 0, 640, 4});
  for (const Case &c : cases)
    for (int depth : {16, 24, 32})
      for (qel::Ease ease : kEases)
        for (double elapsed : {1.0, 0.37}) {
          qel::Settings s = c.settings(depth);
          s.ease = ease, s.elapsed = elapsed;
          qel::Transition t;
          frame_at_test::Pictures p(c.width, c.height);
          ASSERT_TRUE(t.prepare(module, s, p.from, p.to, &p.mask).ok()) << c.name;
          const std::string what = c.name + " " + std::to_string(depth) + " " + qel::ease_name(ease) + " " +
                                   std::to_string(elapsed);
          EffectContext r = t.record();
          int calls = 0;
          for (const qel::PlannedCall &call : t.plan()) {
            r.elapsed = call.elapsed;
            const bool goes_on = module.effect(r) != 0;
            ++calls;
            if (calls < t.planned_frames()) {
              ASSERT_TRUE(goes_on) << what << ": ended early, at call " << calls << " of " << t.planned_frames();
              EXPECT_EQ(r.position, call.position) << what << " call " << calls;
            } else {
              EXPECT_FALSE(goes_on) << what << ": still going after the last planned call";
            }
          }
          EXPECT_EQ(t.plan().back().step, t.initialised().totalSteps) << what;
          if (ease == qel::Ease::linear) continue;
          // Easing reshapes time over the same number of calls.
          qel::Settings linear = s;
          linear.ease = qel::Ease::linear;
          qel::Transition l;
          ASSERT_TRUE(l.prepare(module, linear, p.from, p.to, &p.mask).ok());
          EXPECT_EQ(t.planned_frames(), l.planned_frames()) << what;
        }
}

// For the wipes and dissolves, the frame at i / N is the forward frame i
// byte for byte, eased or not, with whole and fractional elapsed.
TEST_F(FrameAt, EqualsTheForwardFramesOfWipesAndDissolves) {
  for (const Case &c : all_patterns()) {
    if (c.effect == 4) continue;
    for (int depth : {16, 24, 32})
      for (qel::Ease ease : {qel::Ease::linear, qel::Ease::in_out})
        for (double elapsed : {1.0, 0.37}) {
          qel::Settings s = c.settings(depth);
          s.ease = ease, s.elapsed = elapsed;
          frame_at_test::Pictures p(c.width, c.height);
          qel::Transition t;
          ASSERT_TRUE(t.prepare(module, s, p.from, p.to, &p.mask).ok()) << c.name;
          const int n = t.planned_frames();
          const std::vector<int> wanted = {0, 1, n / 3, n / 2 + 1, n - 1, n};
          const std::string what = c.name + " " + std::to_string(depth) + " " + qel::ease_name(ease) + " " +
                                   std::to_string(elapsed);
          int i = 0;
          qel::FrameBuffer at;
          do {
            if (std::find(wanted.begin(), wanted.end(), i) == wanted.end()) continue;
            ASSERT_TRUE(t.frame_at(static_cast<double>(i) / n, at).ok());
            ASSERT_EQ(at.bytes, t.frame().bytes) << what << ": frame " << i << " of " << n;
          } while ((++i, t.next_frame()));
          ASSERT_TRUE(t.ended()) << what;
          ASSERT_TRUE(t.frame_at(7.5, at).ok());
          EXPECT_EQ(at.bytes, t.frame().bytes) << what << ": past the end is the last frame";
        }
  }
}

// MaskFade at t = 0 is FROM, at t = 1 TO wherever TO is not keyed, and the
// forward sequence's last frame is that same picture, at every spread
// (spread 1's upper threshold wraps from position 256 on).
TEST_F(FrameAt, MaskFadeBeginsOnFromAndEndsOnToAtEverySpread) {
  const int width = 29, height = 17;
  frame_at_test::Pictures p(width, height, "noise", /*key_holes=*/true);
  for (int spread : {1, 2, 3, 100, 256, 700})
    for (int depth : {16, 24, 32})
      for (double elapsed : {1.0, 0.1}) {  // 0.1: several calls between positions 256 and 257
        qel::Settings s;
        s.effect = 4, s.depth = depth, s.elapsed = elapsed;
        ASSERT_TRUE(qel::spread_option(spread, s.option).ok());
        qel::Transition t;
        ASSERT_TRUE(t.prepare(module, s, p.from, p.to, &p.mask).ok());
        const std::string what = "spread " + std::to_string(spread) + " depth " + std::to_string(depth) +
                                 " elapsed " + std::to_string(elapsed);
        qel::FrameBuffer at;
        ASSERT_TRUE(t.frame_at(0, at).ok());
        EXPECT_EQ(at.bytes, qel::to_frame(p.from, depth).bytes) << what;
        const qel::FrameBuffer expected = keyed_to(p, depth, s.key_rgb);
        ASSERT_TRUE(t.frame_at(1, at).ok());
        EXPECT_EQ(at.bytes, expected.bytes) << what;
        while (t.next_frame()) {
        }
        ASSERT_TRUE(t.ended()) << what;
        EXPECT_EQ(t.frame().bytes, expected.bytes) << what << ": the forward sequence's last frame";
      }
}

}  // namespace
