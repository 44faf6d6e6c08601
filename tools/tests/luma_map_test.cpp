// luma_map_test.cpp - the grey map of when each pixel turns, against the
// frames the library draws.
#include <gtest/gtest.h>

#include <algorithm>

#include "frame_at_support.h"
#include "qel/luma_map.h"

namespace {

using frame_at_test::Case;

class LumaMap : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(module.open(QEL_MODULE_PATH).ok()); }
  qel::Module module;
};

// Every planned frame of every wipe pattern and dissolve, with the frame
// drawn from a black FROM and a white TO at this depth and a time per frame
// that lands several steps per call: the frame's white pixels are exactly
// those whose map value is at most the moment of the step the frame is at.
TEST_F(LumaMap, ThresholdAtEachStepIsTheLibrarysFrame) {
  std::vector<Case> cases;
  for (const Case &c : frame_at_test::all_patterns())
    if (c.effect != 4) cases.push_back(c);
  cases.push_back({"RandomDot, stride left to the map", 3, 0, 6, 0, 41, 29});
  cases.push_back({"LRScroll cascade, bands of 3", 0, 2, 3, 0, 50, 9});
  for (const Case &c : cases)
    for (int depth : {16, 32}) {
      qel::Settings s = c.settings(depth);
      qel::LumaMap map;
      ASSERT_TRUE(qel::luma_map(module, s, c.width, c.height, map).ok()) << c.name;
      ASSERT_EQ(map.value.size(), static_cast<size_t>(c.width) * c.height);
      if (s.effect == 3 && s.option == 0 && qel::auto_stride(s.block_size) != 0) {  // the map's stride, for the frames too
        ASSERT_TRUE(qel::stride_option(qel::auto_stride(s.block_size), s.block_size, s.option).ok());
      }
      s.elapsed = 2.5;
      qel::Picture from(c.width, c.height), to(c.width, c.height);
      std::fill(to.rgb.begin(), to.rgb.end(), uint8_t{255});
      qel::Transition t;
      ASSERT_TRUE(t.prepare(module, s, from, to, nullptr).ok()) << c.name;
      EXPECT_EQ(map.steps, t.initialised().totalSteps) << c.name;
      const int n = t.planned_frames();
      for (int i = 0; i <= n; ++i) {
        const int step = i == 0 ? 0 : t.plan()[static_cast<size_t>(i - 1)].step;
        const long long moment = step == 0 ? -1 : std::min<long long>(65535, (step * 65536LL + map.steps - 1) / map.steps);
        qel::FrameBuffer frame;
        ASSERT_TRUE(t.frame_at(static_cast<double>(i) / n, frame).ok());
        const qel::Picture shown = qel::from_frame(frame);
        int wrong = 0;
        for (size_t p = 0; p < map.value.size(); ++p)
          wrong += (shown.rgb[p * 3] > 128) != (map.value[p] <= moment);
        ASSERT_EQ(wrong, 0) << c.name << " depth " << depth << " frame " << i << " of " << n;
      }
    }
}

// The map is a pure function of the settings: RandomDot's stride is the
// host's, not drawn from the clock; the time settings change nothing.
TEST_F(LumaMap, SameSettingsSameMap) {
  qel::Settings s;
  s.effect = 3;
  qel::LumaMap a, b;
  ASSERT_TRUE(qel::luma_map(module, s, 64, 40, a).ok());
  s.duration = 200, s.elapsed = 7, s.depth = 24;
  ASSERT_TRUE(qel::luma_map(module, s, 64, 40, b).ok());
  EXPECT_EQ(a.value, b.value);
}

TEST_F(LumaMap, RefusesWhatHasNoMap) {
  qel::Settings s;
  qel::LumaMap map;
  s.effect = 4;
  EXPECT_NE(qel::luma_map(module, s, 16, 16, map).message().find("mask"), std::string::npos);
  s.effect = 9;
  EXPECT_FALSE(qel::luma_map(module, s, 16, 16, map).ok());
  s.effect = 0, s.block_size = -3;
  EXPECT_FALSE(qel::luma_map(module, s, 16, 16, map).ok());
}

// 8 bits: the same thresholds at a coarser scale; a mask widens exactly.
TEST(LumaScale, EightBitsAndMasks) {
  qel::LumaMap map;
  map.width = 4, map.height = 1;
  map.value = {0, 1, 256, 65535};
  EXPECT_EQ(qel::luma_8bit(map), (std::vector<uint8_t>{0, 1, 1, 255}));
  qel::GreyPicture mask(3, 1);
  mask.grey = {0, 128, 255};
  EXPECT_EQ(qel::luma_from_mask(mask).value, (std::vector<uint16_t>{0, 128 * 257, 65535}));
}

}  // namespace
