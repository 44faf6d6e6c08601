// contract_test.cpp - behaviour a host can see only across calls or through
// the record's rewritten fields: a second InitEffect on the same record, a
// wipe whose option changes between calls, MaskFade's 16-bit upper threshold
// at the smallest spreads, MaskFade at a depth it does not draw, drawn
// RandomDot strides however the draw was asked for, and (32-bit) the level
// table that bytes 56-59 refer to.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <set>
#include <vector>

#include "dissolves/dissolves.h"
#include "effect_context.h"
#include "maskfade/mask_fade.h"
#include "support/mask_fade_rig.h"
#include "support/pictures.h"
#include "support/wipe_oracle.h"

using namespace qel_test;

namespace {

// InitEffect starts from what the record holds, host values or not: the
// library keeps no copy of the host's parameters.
TEST(Reinit, SecondInitStartsFromTheRewrittenFields) {
  {
    // MaskFade: option 0 -> 256 -> 512, totalSteps host + 768.
    MaskFadeRig rig(4, 4, 32);
    qel::RowParity = 1;
    ASSERT_EQ(InitEffect(&rig.c), 1);
    ASSERT_EQ(InitEffect(&rig.c), 1);
    EXPECT_EQ(rig.c.option, 512);
    EXPECT_EQ(rig.c.totalSteps, 768);
    EXPECT_EQ(rig.c.duration, 60);
    EXPECT_EQ(rig.c.rate, 768.0f / 60.0f);
    EXPECT_EQ(qel::LevelTable[255], 510);
    EXPECT_EQ(qel::RowParity, 1) << "InitMaskFade leaves RowParity alone";
  }
  {
    // RandomDot on 10 x 7 with tiles of 2: the first init leaves 5 tile
    // columns in duration and 4 tile rows in option. The second takes
    // option 4 as the choice of stride (the prime 7, which T = 4 accepts)
    // and duration 5 as the length of the transition.
    PaddedPicture src(10, 7, 32), dst(10, 7, 32);
    EffectContext c = make_record(QEL_RANDOMDOT, dst, src);
    c.blockSize = 2;
    ASSERT_EQ(InitEffect(&c), 1);
    ASSERT_EQ(c.duration, 5);
    ASSERT_EQ(c.option, 4);
    ASSERT_EQ(InitEffect(&c), 1);
    EXPECT_EQ(c.stride, 7);
    EXPECT_EQ(c.totalSteps, 4);
    EXPECT_EQ(c.rate, 4.0f / 5.0f);
    EXPECT_EQ(c.duration, 5);
    EXPECT_EQ(c.option, 4);
  }
}

// InitEffect picks the initialiser by option once; Effect picks the step
// function by the option of each call, with the T and S that the record
// holds from the initialiser.
TEST(WipeDispatch, EachCallRunsThePatternOfItsOwnOption) {
  struct Case {
    int16_t init_option;
    std::vector<int16_t> call_options;  // one step per call
  };
  const Case cases[] = {
      {2, {2, 0, 1, 3, -1, 2, 7}},  // T 7, S 4: blinds steps use bands of 7
      {0, {0, 2, 3, 1}},            // T 4, S 0: cascade steps copy nothing
  };
  for (uint16_t type : {uint16_t{QEL_LRSCROLL}, uint16_t{QEL_TBSCROLL}})
    for (const Case &k : cases) {
      const bool columns = type == QEL_LRSCROLL;
      PaddedPicture src(columns ? 10 : 2, columns ? 2 : 10, 32, 4), dst(src.w, src.h, 32, 4);
      src.fill_pattern(3);
      dst.fill(0);
      EffectContext c = make_record(type, dst, src);
      c.blockSize = 4;
      c.duration = 4;  // one step per unit
      c.option = k.init_option;
      ASSERT_EQ(InitEffect(&c), 1);
      ASSERT_EQ(c.totalSteps, static_cast<int16_t>(k.call_options.size()));
      for (size_t step = 0; step < k.call_options.size(); ++step) {
        const int16_t option = k.call_options[step];
        c.option = option;
        c.elapsed = 1.0f;
        Effect(&c);
        std::set<int> copied;
        for (const auto &[x, y] : take_copied(dst, src)) copied.insert(columns ? x : y);
        const std::vector<int> lines(copied.begin(), copied.end());
        const int pattern = option >= 0 && option <= 2 ? option : 3;
        EXPECT_EQ(lines, lines_of_step(pattern, c.totalSteps, c.stride, 10, static_cast<int>(step)))
            << "type " << type << " init option " << k.init_option << " step " << step << " option " << option;
      }
    }
}

// Spread 1 (host option -255): the upper threshold P' * 256 no longer fits
// 16 bits. Read back signed it is negative for P' in [128, 256) and, read
// unsigned by the blend, sets no limit; from 256 on it is U - 65536, a
// small limit. A threshold kept wider than 16 bits, saturated, or compared
// signed fails one of these.
TEST(MaskFadeThreshold, SpreadOneWrapsIntoSixteenBits) {
  struct Case {
    float from, to;
    int16_t duration;  // the stored upper threshold
    int last_drawn;    // highest mask value drawn; all below it drawn too
  };
  const Case cases[] = {
      {100.0f, 200.25f, -14272, 255},  // 51264 - 65536: no upper limit
      {250.0f, 256.5f, 128, 128},      // 65664 - 65536
  };
  for (const Case &k : cases) {
    MaskFadeRig rig(256, 1, 32);
    rig.mask_by_column();
    rig.c.option = -255;
    ASSERT_EQ(InitEffect(&rig.c), 1);
    qel::RowParity = 0;
    rig.c.position = k.from;
    rig.c.rate = 1.0f;
    rig.c.elapsed = k.to - k.from;
    EXPECT_EQ(Effect(&rig.c), 1);
    EXPECT_EQ(rig.c.duration, k.duration) << k.to;
    const int level = static_cast<int>(k.to);  // every start step is 0
    for (int x = 0; x < 256; ++x) {
      const uint8_t *d = rig.dst.px(x, 0);
      if (x > k.last_drawn) {
        EXPECT_EQ(d[0] | d[1] | d[2] | d[3], 0) << "P' " << k.to << " mask value " << x << " drawn";
      } else if (level >= 256) {
        EXPECT_TRUE(rig.dst.same_pixel(rig.over, x, 0)) << "P' " << k.to << " mask value " << x;
      } else {
        for (int i = 0; i < 3; ++i) {
          const int b = rig.bg.px(x, 0)[i], o = rig.over.px(x, 0)[i];
          EXPECT_EQ(d[i], (b * 256 + (o - b) * level) >> 8) << "P' " << k.to << " mask value " << x;
        }
      }
    }
  }
}

// At a depth MaskFade does not draw, its clock and thresholds run as usual:
// duration and PendingLower are written on the drawing calls, RowParity is
// not flipped, no pixel is written, and the last call returns 0.
TEST(MaskFadeDepth, UndrawnDepthStillRunsClockAndThresholds) {
  for (int16_t depth : {int16_t{8}, int16_t{15}, int16_t{0}}) {
    MaskFadeRig rig(6, 3, 16);
    rig.mask_by_column();
    rig.c.bitsPerPixel = depth;
    ASSERT_EQ(InitEffect(&rig.c), 1);
    qel::RowParity = 1;
    const std::vector<uint8_t> before = rig.dst.buffer;
    rig.c.rate = 1.0f;
    rig.c.elapsed = 300.5f;
    EXPECT_EQ(Effect(&rig.c), 1);
    EXPECT_EQ(rig.c.duration, 300);
    EXPECT_EQ(qel::PendingLower, 0);
    rig.c.elapsed = 10.0f;  // from 300.5: PendingLower (300.5 - 256) * 256 / 256
    EXPECT_EQ(Effect(&rig.c), 1);
    EXPECT_EQ(rig.c.duration, 310);
    EXPECT_EQ(qel::PendingLower, 44);
    rig.c.elapsed = 1000.0f;
    EXPECT_EQ(Effect(&rig.c), 0);
    EXPECT_EQ(rig.c.duration, 512);
    EXPECT_EQ(qel::RowParity, 1) << "depth " << depth;
    EXPECT_EQ(rig.dst.buffer, before) << "depth " << depth;
  }
}

// The draws restart from the seed on every initialisation, whatever led to
// them: option 0, a negative option, entry 0 (the value 1), or a named prime
// that the tile refuses. Within one seed they all give the same stride.
TEST(RandomDotDraw, EveryWayOfAskingForADrawGivesTheSameStride) {
  const int16_t options[] = {0, -7, 1000, 2, 2000, 0};  // 2 names 3, which divides 9
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::time_t before = std::time(nullptr);
    std::vector<int16_t> strides;
    for (int16_t option : options) {
      PaddedPicture src(6, 6, 32), dst(6, 6, 32);
      EffectContext c = make_record(QEL_RANDOMDOT, dst, src);
      c.blockSize = 3;
      c.option = option;
      ASSERT_EQ(InitEffect(&c), 1);
      strides.push_back(c.stride);
    }
    if (std::time(nullptr) / 3 != before / 3) continue;  // the seed changed mid-way
    for (size_t i = 1; i < strides.size(); ++i)
      EXPECT_EQ(strides[i], strides[0]) << "option " << options[i];
    EXPECT_EQ(qel::EitherDivides(strides[0], 9), 0);
    return;
  }
  FAIL() << "the calendar time kept crossing a three-second boundary";
}

#if UINTPTR_MAX == 0xFFFFFFFFu
// On a 32-bit host bytes 56-59 hold a pointer, and MaskFadeStep blends with
// whatever table it points to, not with the library's own by name.
TEST(MaskFadeLevelTable, StepUsesTheTableThatBytes56To59PointTo) {
  MaskFadeRig rig(32, 1, 32);
  rig.mask_by_column();
  ASSERT_EQ(InitEffect(&rig.c), 1);  // spread 256: LevelTable[m] = m
  qel::RowParity = 0;
  static int32_t host_table[256];
  for (int32_t &v : host_table) v = 300;  // level = k1 - 300 < 0: copied whole
  const uint32_t ref = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host_table));
  std::memcpy(reinterpret_cast<uint8_t *>(&rig.c) + offsetof(EffectContext, stride), &ref, 4);
  rig.c.position = 3.2f;
  rig.c.rate = 1.0f;
  rig.c.elapsed = 7.3f;  // P' 10.5: window 0 ... 10
  EXPECT_EQ(Effect(&rig.c), 1);
  for (int x = 0; x < 32; ++x) EXPECT_EQ(rig.dst.same_pixel(rig.over, x, 0), x <= 10) << "mask value " << x;
}
#endif

}  // namespace
