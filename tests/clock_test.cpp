// clock_test.cpp - the progress clock and the entry points' refusals, seen
// through LRScroll (16 blinds steps) and its drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "effect_context.h"
#include "support/pictures.h"
#include "support/wipe_oracle.h"

using namespace qel_test;

namespace {

// LRScroll blinds with 16 columns of one row: column k is step k.
struct BlindsFixture : ::testing::Test {
  PaddedPicture src{16, 1, 32}, dst{16, 1, 32};
  EffectContext c{};

  void start(int16_t duration) {
    src.fill_pattern(5);
    dst.fill(0);
    c = make_record(QEL_LRSCROLL, dst, src);
    c.blockSize = 16;
    c.duration = duration;
    ASSERT_EQ(InitEffect(&c), 1);
  }
  // Columns (= steps) drawn by the last call, ascending.
  std::vector<int> drawn() {
    std::vector<int> steps;
    for (const auto &p : take_copied(dst, src)) steps.push_back(p.first);
    return steps;
  }
  int call(float elapsed) {
    c.elapsed = elapsed;
    return Effect(&c);
  }
};

TEST_F(BlindsFixture, OneCallOfTheWholeDurationDrawsEveryStepAndEnds) {
  // 16/25 * 25 lies just below 16 and rounds to 16.0f: the call ends.
  start(25);
  EXPECT_EQ(call(25.0f), 0);
  EXPECT_EQ(drawn().size(), 16u);
  EXPECT_EQ(c.position, 0.0f);  // the ending call keeps the old position
}

TEST_F(BlindsFixture, EachStepOnceInOrderWhenCallsAreShorterThanSteps) {
  start(24);
  std::vector<int> order;
  int empty_calls = 0;
  for (int n = 1; n <= 24; ++n) {
    const int result = call(1.0f);
    EXPECT_EQ(result, n < 24 ? 1 : 0) << "call " << n;
    const std::vector<int> steps = drawn();
    if (steps.empty()) ++empty_calls;
    order.insert(order.end(), steps.begin(), steps.end());
  }
  std::vector<int> expected(16);
  for (int k = 0; k < 16; ++k) expected[static_cast<size_t>(k)] = k;
  EXPECT_EQ(order, expected);
  EXPECT_EQ(empty_calls, 8);
}

TEST_F(BlindsFixture, ACallAfterTheEndDrawsItsFinalStepsAgain) {
  start(16);  // one step per unit
  for (int n = 0; n < 13; ++n) call(1.0f);
  drawn();
  EXPECT_EQ(call(4.0f), 0);
  EXPECT_EQ(drawn(), (std::vector<int>{13, 14, 15}));
  EXPECT_EQ(c.position, 13.0f);
  EXPECT_EQ(call(4.0f), 0);
  EXPECT_EQ(drawn(), (std::vector<int>{13, 14, 15}));
  EXPECT_EQ(call(0.5f), 1);  // no whole step passes: goes on, draws nothing
  EXPECT_TRUE(drawn().empty());
}

TEST_F(BlindsFixture, ZeroElapsedDrawsNothing) {
  start(16);
  call(2.5f);
  drawn();
  EXPECT_EQ(call(0.0f), 1);
  EXPECT_TRUE(drawn().empty());
  EXPECT_EQ(c.position, 2.5f);
}

TEST_F(BlindsFixture, EndEffectMarksCompleteWithoutDrawing) {
  start(16);
  call(3.0f);
  drawn();
  EXPECT_EQ(EndEffect(&c), 1);
  EXPECT_EQ(c.position, 16.0f);
  EXPECT_TRUE(drawn().empty());
  for (float e : {0.0f, 1.0f, 100.0f}) {
    EXPECT_EQ(call(e), 1);
    EXPECT_TRUE(drawn().empty());
    EXPECT_EQ(c.position, 16.0f);
  }
}

TEST_F(BlindsFixture, EndEffectOnARefusedRecordStillSetsPosition) {
  start(16);
  c.dstBits = nullptr;
  EXPECT_EQ(EndEffect(&c), 0);
  EXPECT_EQ(c.position, 16.0f);
}

TEST_F(BlindsFixture, NegativeElapsedRedrawsTheStepsPassedOver) {
  start(16);
  call(6.5f);
  drawn();
  EXPECT_EQ(call(-3.0f), 1);  // back to 3.5: nothing drawn
  EXPECT_TRUE(drawn().empty());
  EXPECT_EQ(c.position, 3.5f);
  call(3.0f);  // 3.5 -> 6.5 draws steps 3, 4, 5 again
  EXPECT_EQ(drawn(), (std::vector<int>{3, 4, 5}));
}

TEST_F(BlindsFixture, StepsBelowZeroDrawNothing) {
  // Driven below 0 by negative elapsed, the clock hands out step indices
  // below 0; those draw nothing, and steps from 0 on draw as usual.
  start(16);
  call(-7.5f);
  EXPECT_EQ(c.position, -7.5f);
  call(9.0f);  // -7.5 -> 1.5: steps -7 ... 0
  EXPECT_EQ(drawn(), (std::vector<int>{0}));
  EXPECT_TRUE(dst.guards_intact());
}

TEST_F(BlindsFixture, NonFiniteAndHugeValuesEndEveryCallQuickly) {
  start(16);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A NaN new position counts as no time passed.
  EXPECT_EQ(call(nan), 1);
  EXPECT_EQ(c.position, 0.0f);
  EXPECT_TRUE(drawn().empty());
  c.rate = nan;
  EXPECT_EQ(call(1.0f), 1);
  EXPECT_EQ(c.position, 0.0f);
  c.rate = 1.0f;
  // Minus infinity, then a huge span back: no step below 0 draws, no hang.
  EXPECT_EQ(call(-inf), 1);
  EXPECT_EQ(c.position, -inf);
  EXPECT_EQ(call(1e30f), 1);  // -inf + 1e30 is still -inf
  c.position = -3e9f;
  EXPECT_EQ(call(inf), 0);  // held at totalSteps: steps 0 ... 15 drawn
  EXPECT_EQ(drawn().size(), 16u);
  c.position = 2.0f;
  c.rate = inf;
  EXPECT_EQ(call(0.0f), 1);  // inf * 0 is NaN: no time
  EXPECT_EQ(call(1.0f), 0);
  EXPECT_TRUE(dst.guards_intact());
}

TEST(EntryPoints, RefusedRecordsAreLeftUntouched) {
  PaddedPicture src(8, 8, 32), dst(8, 8, 32);
  src.fill_pattern(1);
  dst.fill(0);
  struct Case {
    const char *what;
    uint16_t type;
    bool null_src, null_dst;
    bool init_refuses;
  };
  const Case cases[] = {{"type 5", 5, false, false, true},
                        {"type 65535", 65535, false, false, true},
                        {"null srcBits", QEL_LRSCROLL, true, false, false},
                        {"null dstBits", QEL_RANDOMDOT, false, true, false},
                        {"null overBits", QEL_MASKFADE, false, false, false}};
  for (const Case &k : cases) {
    EffectContext c = make_record(k.type, dst, src);
    if (k.null_src) c.srcBits = nullptr;
    if (k.null_dst) c.dstBits = nullptr;
    c.elapsed = 1000.0f;
    c.rate = 1.0f;
    c.totalSteps = 4;
    std::memset(c.reserved0, 0xA5, sizeof c.reserved0);
    EffectContext before = c;
    if (k.init_refuses) {
      EXPECT_EQ(InitEffect(&c), 0) << k.what;
      EXPECT_EQ(std::memcmp(&c, &before, sizeof c), 0) << k.what;
    }
    EXPECT_EQ(Effect(&c), 0) << k.what;
    EXPECT_EQ(std::memcmp(&c, &before, sizeof c), 0) << k.what;
    EXPECT_TRUE(take_copied(dst, src).empty()) << k.what;
  }
}

TEST(EntryPoints, OptionChoosesTheWipePatternAtInitAndAtEveryCall) {
  // InitEffect tells 0 and 1 from the rest, Effect 0, 1, 2 and the rest: so
  // option 3, 7 and -1 all run the reverse cascade.
  for (int16_t option : {int16_t{3}, int16_t{7}, int16_t{-1}}) {
    PaddedPicture src(10, 1, 32), dst(10, 1, 32);
    src.fill_pattern(2);
    dst.fill(0);
    EffectContext c = make_record(QEL_LRSCROLL, dst, src);
    c.blockSize = 4;
    c.duration = 4;
    c.option = option;
    ASSERT_EQ(InitEffect(&c), 1);
    EXPECT_EQ(c.totalSteps, 7);
    std::vector<std::vector<int>> steps;
    for (int k = 0; k < 7; ++k) {
      c.elapsed = 1.0f;
      Effect(&c);
      std::vector<int> cols;
      for (const auto &p : take_copied(dst, src)) cols.push_back(p.first);
      EXPECT_EQ(cols, lines_of_step(3, 7, 4, 10, k)) << option << " step " << k;
    }
  }
}

}  // namespace
