// host_test.cpp - the host rules of the host library: easing, the stride and
// spread mappings, and a transition run through the loaded module.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "qel/module.h"
#include "qel/transition.h"

namespace {

// Checks the host library's arithmetic first without a module, then with one loaded. The easing,
// stride and spread tests call plain functions and compare them with tables of expected values.
// The HostTransition tests share a fixture that opens the module before each test, then prepare
// transitions and step them with next_frame() until it returns false. Refusals are checked through
// the text of the returned Status as well as its result.
TEST(Easing, KeepsTheTotalTimeAndNeverStepsBackwards) {
  const qel::Ease eases[] = {qel::Ease::linear, qel::Ease::in, qel::Ease::out, qel::Ease::in_out};
  const struct {
    int frames;
    double per_frame;
  } cases[] = {{1, 1.0}, {2, 0.5}, {45, 1.0}, {61, 2.5}, {1000, 0.01}};
  for (qel::Ease ease : eases) {
    EXPECT_DOUBLE_EQ(qel::ease_curve(ease, 0), 0) << qel::ease_name(ease);
    EXPECT_DOUBLE_EQ(qel::ease_curve(ease, 1), 1) << qel::ease_name(ease);
    for (const auto &c : cases) {
      std::vector<double> e = qel::eased_elapsed(ease, c.frames, c.per_frame);
      ASSERT_EQ(e.size(), static_cast<size_t>(c.frames));
      for (double v : e) EXPECT_GE(v, 0) << qel::ease_name(ease);
      // The eased steps must add up to the linear total, for example 61 * 2.5 = 152.5. The
      // tolerance allows for rounding when up to 1000 steps are summed.
      EXPECT_NEAR(std::accumulate(e.begin(), e.end(), 0.0), c.frames * c.per_frame, 1e-9) << qel::ease_name(ease);
    }
  }
  // The shapes: slow first for "in", slow last for "out", slow at both ends
  // for "in-out".
  auto e = [](qel::Ease ease) { return qel::eased_elapsed(ease, 40, 1.0); };
  EXPECT_LT(e(qel::Ease::in).front(), e(qel::Ease::in).back());
  EXPECT_GT(e(qel::Ease::out).front(), e(qel::Ease::out).back());
  // Index 20 is the middle of the 40 steps, where an in-out curve moves fastest, so both ends must
  // be smaller.
  EXPECT_LT(e(qel::Ease::in_out).front(), e(qel::Ease::in_out)[20]);
  EXPECT_LT(e(qel::Ease::in_out).back(), e(qel::Ease::in_out)[20]);
}

// Entry 0 is 1 and entry k is the k-th prime, so 7907 is the last of the 1000 entries and 7919,
// the next prime, is refused. A block size of 0 stands for 8, which is why prime 2 is refused
// there. A prime that divides the tile is refused too: 3 divides 180, while 11 does not and maps
// to option 5.
TEST(StrideOption, MapsAPrimeToTheEntryThatNamesIt) {
  EXPECT_EQ(qel::stride_table_entry(0), 1);
  EXPECT_EQ(qel::stride_table_entry(1), 2);
  EXPECT_EQ(qel::stride_table_entry(999), 7907);
  const struct {
    int prime, block_size, option;  // option -1: refused
    const char *message;
  } cases[] = {
      {3, 0, 2, ""},        {5, 8, 3, ""},         {7907, 0, 999, ""}, {7, 180, 4, ""},
      {11, 200, 5, ""},     // above 180 the tile is 180
      {2, 0, -1, "divides the block size 8"},     {5, 10, -1, "divides the block size 10"},
      {3, 200, -1, "divides the block size 180"}, {4, 8, -1, "not a prime of the stride table"},
      {1, 8, -1, "not a prime"},                  {7919, 8, -1, "not a prime"},
      {3, 1, -1, "single position"},
  };
  for (const auto &c : cases) {
    // No table index is negative, so a call that succeeds without writing the option fails the
    // comparison below.
    int option = -12345;
    qel::Status st = qel::stride_option(c.prime, c.block_size, option);
    if (c.option >= 0) {
      EXPECT_TRUE(st.ok()) << c.prime << ": " << st.message();
      EXPECT_EQ(option, c.option) << c.prime;
    } else {
      EXPECT_FALSE(st.ok()) << c.prime;
      EXPECT_NE(st.message().find(c.message), std::string::npos) << "\"" << st.message() << "\"";
      // In the host library's own words: no front end's flag.
      EXPECT_EQ(st.message().find("--"), std::string::npos) << st.message();
      // With a block size of 1 the refusal is about the single position, so that message need not
      // list valid strides.
      if (c.block_size != 1) {
        EXPECT_NE(st.message().find("valid"), std::string::npos) << "names valid strides: " << st.message();
      }
    }
  }
}

// The accepted spreads run from 1 to 32511, and the table holds both ends and the first value
// outside each. Spread 1 gives option 1 - 256 = -255.
TEST(SpreadOption, IsTheSpreadLess256WithinItsRange) {
  const struct {
    int spread, option;
    bool ok;
  } cases[] = {{1, -255, true}, {256, 0, true}, {512, 256, true}, {32511, 32255, true}, {0, 0, false}, {32512, 0, false}};
  for (const auto &c : cases) {
    int option = 0;
    qel::Status st = qel::spread_option(c.spread, option);
    EXPECT_EQ(st.ok(), c.ok) << c.spread;
    if (c.ok) {
      EXPECT_EQ(option, c.option) << c.spread;
    } else {
      EXPECT_EQ(st.message().find("--"), std::string::npos) << st.message();
    }
  }
}

class HostTransition : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test works with a module that did
  // not open.
  void SetUp() override { ASSERT_TRUE(module.open(QEL_MODULE_PATH).ok()); }
  qel::Module module;
};

TEST_F(HostTransition, ModuleReportsMissingFileAndNames) {
  qel::Module m;
  qel::Status st = m.open("/nonexistent/QEL_EffectDLL.so");
  EXPECT_FALSE(st.ok());
  EXPECT_NE(st.message().find("/nonexistent/QEL_EffectDLL.so"), std::string::npos);
  EXPECT_EQ(module.category(), "Effect");
  ASSERT_EQ(module.effects().size(), 5u);
  // find() takes a name in any case or an index written as text. With five effects the last index
  // is 4, so "5" gives -1 just as an unknown name does.
  EXPECT_EQ(module.find("maskfade"), 4);
  EXPECT_EQ(module.find("3"), 3);
  EXPECT_EQ(module.find("5"), -1);
  EXPECT_EQ(module.find("Nope"), -1);
}

// Any `elapsed` a caller can give is refused or used without undefined
// arithmetic: tiny ones make counts of frames beyond every integer type, which
// the message gives in powers of ten.
TEST_F(HostTransition, ElapsedOfAnySizeIsRefusedOrUsed) {
  const qel::Picture from = qel::builtin_picture("from", 16, 10), to = qel::builtin_picture("to", 16, 10);
  const struct {
    double elapsed;
    const char *message;  // empty: prepared
  } cases[] = {
      {1e-300, "would take about 4.5e+301 frames"},
      {1e-310, "would take infinitely many frames (45 time units at 1e-310 per frame)"},  // a denormal
      {5e-324, "would take infinitely many frames"},  // the least double
      {1e-3, "would take 45000 frames"},
      {1.7976931348623157e308, ""},  // one frame
      {-1e-300, "elapsed per frame must be above 0"},
      {std::numeric_limits<double>::infinity(), "elapsed per frame must be above 0"},
      {std::numeric_limits<double>::quiet_NaN(), "elapsed per frame must be above 0"},
  };
  // This transition lasts 45 time units, so 1e-300 per frame needs 45 / 1e-300 = 4.5e301 frames.
  // For 1e-310 the quotient exceeds the largest double and becomes infinite, hence the separate
  // wording. 45000 frames fit an integer but are refused as well.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.elapsed);
    qel::Settings s;
    s.effect = 0;
    s.elapsed = c.elapsed;
    qel::Transition t;
    const qel::Status st = t.prepare(module, s, from, to, nullptr);
    if (*c.message == 0) {
      EXPECT_TRUE(st.ok()) << st.message();
      // A single step of the largest double passes all 45 units at once, so the plan has one call.
      EXPECT_EQ(t.planned_frames(), 1);
    } else {
      EXPECT_NE(st.message().find(c.message), std::string::npos) << "\"" << st.message() << "\"";
    }
  }
}

// Easing reshapes time, not its total: the eased transition takes as many
// frames as the linear one and still ends on TO.
TEST_F(HostTransition, EasedTransitionEndsOnTheLastPlannedFrame) {
  qel::Picture from = qel::builtin_picture("from", 33, 21), to = qel::builtin_picture("to", 33, 21);
  qel::GreyPicture mask = qel::builtin_mask("noise", 33, 21);
  for (int effect = 0; effect < 5; ++effect) {
    int linear_frames = 0;
    for (qel::Ease ease : {qel::Ease::linear, qel::Ease::in, qel::Ease::out, qel::Ease::in_out}) {
      qel::Settings s;
      s.effect = effect;
      s.ease = ease;
      s.elapsed = 0.75;
      qel::Transition t;
      ASSERT_TRUE(t.prepare(module, s, from, to, &mask).ok());
      // Linear has to stay first in the list, because its count is the reference for the three
      // easings after it.
      if (ease == qel::Ease::linear) linear_frames = t.planned_frames();
      EXPECT_EQ(t.planned_frames(), linear_frames) << effect << " " << qel::ease_name(ease);
      float before = t.record().position;
      while (t.next_frame()) {
        // Position is compared only while the transition is still running; what the final call
        // leaves in the record is not checked.
        if (!t.ended()) {
          EXPECT_GE(t.record().position, before) << "never steps backwards";
        }
        before = t.record().position;
      }
      EXPECT_TRUE(t.ended()) << effect << " " << qel::ease_name(ease);
      EXPECT_EQ(t.frames_done(), t.planned_frames()) << effect << " " << qel::ease_name(ease);
      // The depth is never set in this test, so comparing with a 32-bit frame relies on 32 being
      // the default in Settings.
      EXPECT_EQ(t.frame().bytes, qel::to_frame(to, 32).bytes) << effect << " " << qel::ease_name(ease);
    }
  }
}

}  // namespace
