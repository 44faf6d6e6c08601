// dissolves_test.cpp - PercentDot and RandomDot: initialisers, the worked
// examples step by step, stride choice, exactly-once copying, and records
// whose tile size would never end or reach outside the picture.
#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <utility>
#include <vector>

#include "dissolves/dissolves.h"
#include "dissolves/tables.h"
#include "effect_context.h"
#include "support/pictures.h"

using namespace qel_test;

namespace {

using Pixels = std::set<std::pair<int, int>>;

// One transition with its own pictures. The record c points at the buffers of src and dst in the
// same object, so build a run in place: in a copy, c would still address the first object's
// pixels.
struct DissolveRun {
  PaddedPicture src, dst;
  EffectContext c{};
  DissolveRun(uint16_t type, int w, int h, int bpp, int pad = 3) : src(w, h, bpp, pad), dst(w, h, bpp, pad) {
    src.fill_pattern(static_cast<uint32_t>(w * 31 + h));
    dst.fill(0);
    c = make_record(type, dst, src);
  }
  // Pixels copied by one call of `elapsed`.
  Pixels call(float elapsed, int *result = nullptr) {
    c.elapsed = elapsed;
    // Effect keeps its clock in c.position, so successive calls on one run carry on where the last
    // one stopped.
    const int r = Effect(&c);
    if (result) *result = r;
    return take_copied(dst, src);
  }
};

// PercentDot has a fixed tile of 4x4 and reuses two input fields for its tile counts, rounded up:
// width 10 gives 3 columns in duration, height 6 gives 2 rows in option. It has no use for stride,
// so the 1234 must survive.
TEST(PercentDot, InitOverwritesTheHostParameters) {
  DissolveRun run(QEL_PERCENTDOT, 10, 6, 32);
  run.c.blockSize = 9;
  run.c.duration = 100;
  run.c.option = 7;
  run.c.stride = 1234;
  run.c.flags = 5;
  ASSERT_EQ(InitEffect(&run.c), 1);
  EXPECT_EQ(run.c.blockSize, 4);
  EXPECT_EQ(run.c.duration, 3);  // tile columns
  EXPECT_EQ(run.c.option, 2);    // tile rows
  EXPECT_EQ(run.c.totalSteps, 16);
  // A duration of 100 was asked for, yet the rate still spreads the 16 steps over 45 units.
  EXPECT_EQ(run.c.rate, 16.0f / 45.0f);
  EXPECT_EQ(run.c.position, 0.0f);
  EXPECT_EQ(run.c.flags, 0);
  EXPECT_EQ(run.c.stride, 1234);
}

TEST(PercentDot, WorkedExampleStepByStep) {
  // Step k copies one position of every tile. Step 0 is offset (1,1), so x is 1, 5, 9 and y is 1,
  // 5. Step 1 is offset (3,3), where x = 11 and y = 7 fall outside 10x6 and only two pixels
  // remain. Pixels is a set, so the order within a step is not checked.
  const Pixels expected[16] = {
      {{9, 5}, {5, 5}, {1, 5}, {9, 1}, {5, 1}, {1, 1}}, {{7, 3}, {3, 3}},
      {{7, 5}, {3, 5}, {7, 1}, {3, 1}},                 {{9, 3}, {5, 3}, {1, 3}},
      {{8, 4}, {4, 4}, {0, 4}, {8, 0}, {4, 0}, {0, 0}}, {{6, 2}, {2, 2}},
      {{6, 4}, {2, 4}, {6, 0}, {2, 0}},                 {{8, 2}, {4, 2}, {0, 2}},
      {{9, 4}, {5, 4}, {1, 4}, {9, 0}, {5, 0}, {1, 0}}, {{7, 2}, {3, 2}},
      {{7, 4}, {3, 4}, {7, 0}, {3, 0}},                 {{9, 2}, {5, 2}, {1, 2}},
      {{8, 5}, {4, 5}, {0, 5}, {8, 1}, {4, 1}, {0, 1}}, {{6, 3}, {2, 3}},
      {{6, 5}, {2, 5}, {6, 1}, {2, 1}},                 {{8, 3}, {4, 3}, {0, 3}},
  };
  for (int bpp : {16, 24, 32}) {
    DissolveRun run(QEL_PERCENTDOT, 10, 6, bpp);
    ASSERT_EQ(InitEffect(&run.c), 1);
    for (int k = 0; k < 16; ++k) {
      int result = -1;
      // One step per call: the host's record is set to step k, rate 1.
      run.c.position = static_cast<float>(k);
      // InitEffect left 16/45 here; with rate 1 an elapsed of 1 moves the clock by exactly one
      // step.
      run.c.rate = 1.0f;
      EXPECT_EQ(run.call(1.0f, &result), expected[k]) << "bpp " << bpp << " step " << k;
      // The call that brings the clock to 16, the step count, already returns 0; no extra empty
      // call is needed to end.
      EXPECT_EQ(result, k < 15 ? 1 : 0);
    }
    EXPECT_TRUE(run.dst.padding_intact());
  }
}

TEST(PercentDot, SmallPictures) {
  {
    // A 1x1 picture holds only offset (0,0) of its tile, and that offset comes up at step 4. The
    // other fifteen steps must copy nothing and still advance the clock.
    DissolveRun run(QEL_PERCENTDOT, 1, 1, 32);
    ASSERT_EQ(InitEffect(&run.c), 1);
    run.c.rate = 1.0f;
    for (int k = 0; k < 16; ++k)
      EXPECT_EQ(run.call(1.0f), (k == 4 ? Pixels{{0, 0}} : Pixels{})) << "step " << k;
  }
  {
    // Width and height 5 need two tiles each way, the second cut to one pixel. Offset (3,3)
    // therefore exists only in the first tile, while offset (0,0) exists in all four.
    DissolveRun run(QEL_PERCENTDOT, 5, 5, 24);
    ASSERT_EQ(InitEffect(&run.c), 1);
    EXPECT_EQ(run.c.duration, 2);
    EXPECT_EQ(run.c.option, 2);
    run.c.rate = 1.0f;
    std::vector<Pixels> steps;
    for (int k = 0; k < 16; ++k) steps.push_back(run.call(1.0f));
    EXPECT_EQ(steps[1], (Pixels{{3, 3}}));
    EXPECT_EQ(steps[4], (Pixels{{4, 4}, {0, 4}, {4, 0}, {0, 0}}));
  }
}

// The first four steps take the odd/odd offsets and the next four the even/even ones, so after
// eight steps x + y is even for each copied pixel. The picture is 3 by 2 whole tiles, which gives
// 8 * 6 = 48 pixels at half time and 96 at the end.
TEST(PercentDot, HalfwayIsACheckerboard) {
  DissolveRun run(QEL_PERCENTDOT, 12, 8, 16);
  ASSERT_EQ(InitEffect(&run.c), 1);
  Pixels done;
  for (int k = 0; k < 16; ++k) {
    run.c.position = static_cast<float>(k);
    run.c.rate = 1.0f;
    for (const auto &p : run.call(1.0f)) EXPECT_TRUE(done.insert(p).second) << "copied twice";
    if (k == 3)
      for (const auto &[x, y] : done) EXPECT_TRUE(x % 2 == 1 && y % 2 == 1);
    if (k == 7) {
      EXPECT_EQ(done.size(), 48u);
      for (const auto &[x, y] : done) EXPECT_EQ((x + y) % 2, 0);
    }
  }
  EXPECT_EQ(done.size(), 96u);
}

TEST(RandomDot, InitDefaultsAndBounds) {
  DissolveRun run(QEL_RANDOMDOT, 10, 6, 32);
  ASSERT_EQ(InitEffect(&run.c), 1);
  EXPECT_EQ(run.c.blockSize, 8);
  EXPECT_EQ(run.c.totalSteps, 64);
  EXPECT_EQ(run.c.rate, 64.0f / 45.0f);
  EXPECT_EQ(run.c.duration, 2);
  EXPECT_EQ(run.c.option, 1);
  // Strides 1 and 2 are ruled out for T = 64: 1 is refused for tiles of this size and 2 divides
  // 64.
  EXPECT_NE(run.c.stride, 1);
  EXPECT_NE(run.c.stride, 2);

  DissolveRun big(QEL_RANDOMDOT, 10, 6, 32);
  big.c.blockSize = 200;
  ASSERT_EQ(InitEffect(&big.c), 1);
  // The cap of 180 keeps the step count within 16 bits: 180 * 180 is 32400, below 32767, while 200
  // * 200 would be 40000.
  EXPECT_EQ(big.c.blockSize, 180);
  EXPECT_EQ(big.c.totalSteps, 180 * 180);
}

// Step k lands on position k * stride modulo T, with T = block * block. The walk meets each
// position once only if stride and T share no factor, so a prime that divides T must be replaced.
// A positive option names an entry of PrimeTable; the cases with stride 0 check what is drawn when
// the name is absent or refused.
TEST(RandomDot, StrideChoice) {
  struct Case {
    int16_t block, option;
    int16_t stride;  // 0: drawn
  };
  const Case cases[] = {
      {3, 3, 5},     // entry 3 is 5, which does not divide 9
      {2, 4, 7},     // 7 > T = 4: accepted
      {3, 1003, 5},  // counts modulo 1000
      {3, 2, 0},     // 3 divides 9: drawn instead
      {8, 1000, 0},  // entry 0 (the value 1) is always refused
      {8, 0, 0},     {6, -5, 0}, {180, -32768, 0}, {2, 1, 0},
  };
  for (const Case &k : cases) {
    DissolveRun run(QEL_RANDOMDOT, 4, 4, 32);
    run.c.blockSize = k.block;
    run.c.option = k.option;
    ASSERT_EQ(InitEffect(&run.c), 1);
    if (k.stride != 0) {
      EXPECT_EQ(run.c.stride, k.stride) << k.block << "/" << k.option;
    } else {
      const int s = run.c.stride;
      EXPECT_NE(s, 1);
      // A prime that divides block * block also divides block, so this remainder catches the same
      // bad strides as the check on totalSteps below.
      EXPECT_NE(k.block % s, 0) << "drawn stride " << s << " divides " << k.block;
      EXPECT_EQ(qel::EitherDivides(s, run.c.totalSteps), 0);
    }
  }
}

TEST(RandomDot, SameSecondsSameDrawnStride) {
  // The seed is the calendar time in whole seconds / 3; retry across a
  // boundary of three seconds.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::time_t before = std::time(nullptr);
    DissolveRun a(QEL_RANDOMDOT, 4, 4, 32), b(QEL_RANDOMDOT, 4, 4, 32);
    a.c.blockSize = b.c.blockSize = 30;
    ASSERT_EQ(InitEffect(&a.c), 1);
    ASSERT_EQ(InitEffect(&b.c), 1);
    // The two records may have been seeded on different sides of a boundary, so their strides
    // can't be compared; try again.
    if (std::time(nullptr) / 3 != before / 3) continue;
    EXPECT_EQ(a.c.stride, b.c.stride);
    return;
  }
}

TEST(RandomDot, WorkedExampleStepByStep) {
  // With stride 5 and T = 9 the positions run 0, 5, 1, 6, 2, 7, 3, 8, 4. Position 5 is row 1,
  // column 2 of the 3x3 tile, so step 1 copies (2,1) and, one tile to the right, (5,1).
  const Pixels expected[9] = {{{3, 0}, {0, 0}}, {{5, 1}, {2, 1}}, {{4, 0}, {1, 0}},
                              {{3, 2}, {0, 2}}, {{5, 0}, {2, 0}}, {{4, 2}, {1, 2}},
                              {{3, 1}, {0, 1}}, {{5, 2}, {2, 2}}, {{4, 1}, {1, 1}}};
  for (int bpp : {16, 24, 32}) {
    DissolveRun run(QEL_RANDOMDOT, 6, 3, bpp);
    run.c.blockSize = 3;
    run.c.option = 3;
    run.c.duration = 9;  // one step per unit
    ASSERT_EQ(InitEffect(&run.c), 1);
    EXPECT_EQ(run.c.stride, 5);
    // The duration of 9 has already gone into the rate; from here on the field holds the tile
    // columns.
    EXPECT_EQ(run.c.duration, 2);
    EXPECT_EQ(run.c.option, 1);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(run.call(1.0f), expected[k]) << "bpp " << bpp << " step " << k;
    EXPECT_TRUE(run.dst.padding_intact());
  }
}

// Every pixel exactly once, for picture sizes cut by the tile edges, every
// depth, several tile sizes and strides, and calls of uneven length.
TEST(Dissolves, EveryPixelExactlyOnce) {
  struct Case {
    uint16_t type;
    int w, h;
    int16_t block, option;
  };
  const Case cases[] = {
      {QEL_PERCENTDOT, 1, 1, 0, 0},   {QEL_PERCENTDOT, 13, 7, 0, 0}, {QEL_PERCENTDOT, 64, 3, 0, 0},
      {QEL_RANDOMDOT, 17, 9, 0, 0},   {QEL_RANDOMDOT, 17, 9, 5, 4},  {QEL_RANDOMDOT, 31, 20, 7, 999},
      {QEL_RANDOMDOT, 9, 40, 12, 3},  {QEL_RANDOMDOT, 5, 5, 1, 0},   {QEL_RANDOMDOT, 200, 3, 180, 0},
      {QEL_RANDOMDOT, 70, 65, 64, 2}, {QEL_RANDOMDOT, 3, 3, 2, 0},
  };
  // Fractions must carry over between calls, 0 must neither repeat nor skip a step, and 17 makes
  // several steps due at once.
  const float cuts[] = {0.4f, 1.0f, 3.3f, 0.0f, 17.0f};
  for (const Case &k : cases)
    for (int bpp : {16, 24, 32}) {
      DissolveRun run(k.type, k.w, k.h, bpp);
      run.c.blockSize = k.block;
      run.c.option = k.option;
      ASSERT_EQ(InitEffect(&run.c), 1);
      Pixels done;
      int result = 1, calls = 0;
      while (result == 1) {
        // Bounds the loop, so a clock that never reaches its end fails the test instead of hanging
        // it.
        ASSERT_LT(++calls, 100000);
        for (const auto &p : run.call(cuts[calls % 5], &result))
          EXPECT_TRUE(done.insert(p).second) << "copied twice: " << p.first << "," << p.second;
      }
      // The failed inserts above catch pixels copied twice; this count catches pixels never
      // copied. Both are needed for exactly once.
      EXPECT_EQ(done.size(), static_cast<size_t>(k.w * k.h)) << k.type << " " << k.w << "x" << k.h << " bpp " << bpp;
      EXPECT_TRUE(run.dst.padding_intact());
    }
}

TEST(RandomDot, TileSizesOutsideTheUsualRangeEndAndStayInside) {
  // blockSize 1: one position per tile, stride 1, the whole picture at step 0.
  {
    DissolveRun run(QEL_RANDOMDOT, 7, 5, 32);
    run.c.blockSize = 1;
    ASSERT_EQ(InitEffect(&run.c), 1);
    EXPECT_EQ(run.c.totalSteps, 1);
    EXPECT_EQ(run.c.stride, 1);
    int result = 1;
    // The rate is 1/45, so 100 units pass the single step and the same call both copies all 7 * 5
    // pixels and returns 0.
    EXPECT_EQ(run.call(100.0f, &result).size(), 35u);
    EXPECT_EQ(result, 0);
  }
  // Negative sizes: T = S*S in 16 bits is 0 (-256), 1 (-1), negative (-200)
  // or positive (-3). Init ends and no call copies anything.
  for (int16_t block : {int16_t{-256}, int16_t{-1}, int16_t{-200}, int16_t{-3}, int16_t{-32768}})
    for (int16_t option : {int16_t{0}, int16_t{3}}) {
      DissolveRun run(QEL_RANDOMDOT, 9, 9, 24);
      run.c.blockSize = block;
      run.c.option = option;
      ASSERT_EQ(InitEffect(&run.c), 1);
      for (float e : {1.0f, -50.0f, 1e6f, 3.0f}) EXPECT_TRUE(run.call(e).empty()) << block;
      EXPECT_TRUE(run.dst.padding_intact());
    }
}

TEST(Dissolves, StepsBelowZeroNeverReachOutside) {
  // Negative elapsed drives the clock below 0; indices there copy nothing,
  // and the steps from 0 on copy as usual.
  for (uint16_t type : {uint16_t{QEL_PERCENTDOT}, uint16_t{QEL_RANDOMDOT}}) {
    DissolveRun run(type, 11, 9, 32);
    ASSERT_EQ(InitEffect(&run.c), 1);
    // For PercentDot this puts the clock near -356. Each later call adds about 17.8 steps, so it
    // takes some twenty calls to get back to 0 before pixels appear.
    EXPECT_TRUE(run.call(-1000.0f).empty());
    Pixels done;
    int result = 1;
    for (int n = 0; n < 100000 && result == 1; ++n)
      for (const auto &p : run.call(50.0f, &result)) done.insert(p);
    EXPECT_EQ(done.size(), 99u);
    EXPECT_TRUE(run.dst.padding_intact());
  }
}

TEST(DissolveTables, PrimeTableAndDotOrder) {
  EXPECT_EQ(qel::PrimeTable[0], 1);
  EXPECT_EQ(qel::PrimeTable[1], 2);
  EXPECT_EQ(qel::PrimeTable[3], 5);
  // Entry 0 is the value 1, so entry n is the n-th prime and the last index is 999, in line with
  // options counting modulo 1000.
  EXPECT_EQ(qel::PrimeTable[999], 7907);
  for (size_t i = 2; i < qel::PrimeTable.size(); ++i) EXPECT_LT(qel::PrimeTable[i - 1], qel::PrimeTable[i]);
  std::set<int> positions(qel::DotOrderTable.begin(), qel::DotOrderTable.end());
  // Sixteen distinct values with 0 as the lowest and 15 as the highest make a permutation of the
  // tile positions, which is what lets PercentDot copy each pixel once.
  EXPECT_EQ(positions.size(), 16u);
  EXPECT_EQ(*positions.begin(), 0);
  EXPECT_EQ(*positions.rbegin(), 15);
  // The test is symmetric and counts equal values as dividing.
  EXPECT_EQ(qel::EitherDivides(3, 9), 1);
  EXPECT_EQ(qel::EitherDivides(9, 3), 1);
  EXPECT_EQ(qel::EitherDivides(7, 7), 1);
  EXPECT_EQ(qel::EitherDivides(5, 9), 0);
}

}  // namespace
