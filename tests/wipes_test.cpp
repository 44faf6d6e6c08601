// wipes_test.cpp - LRScroll and TBScroll: initialisers, the four patterns
// step by step, and exactly-once copying however time is cut into calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "effect_context.h"
#include "pixels.h"
#include "support/pictures.h"
#include "support/wipe_oracle.h"

using namespace qel_test;

namespace {

// Every run length the short-run moves handle, and the first few past them:
// exactly the run's bytes arrive, and nothing on either side is written.
TEST(PixelRuns, CopyExactlyTheirBytes) {
  constexpr int kGuard = 16;
  for (int B : {2, 3, 4})
    for (int n = 0; n * B <= 72; ++n) {
      std::vector<uint8_t> src(static_cast<size_t>(n * B + 2 * kGuard)), dst(src.size(), 0xEE);
      for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 29 + 3);
      uint8_t *d = dst.data() + kGuard;
      const uint8_t *s = src.data() + kGuard;
      if (B == 2) qel::copy_run<2>(d, s, n);
      if (B == 3) qel::copy_run<3>(d, s, n);
      if (B == 4) qel::copy_run<4>(d, s, n);
      for (size_t i = 0; i < dst.size(); ++i) {
        const bool inside = i >= kGuard && i < static_cast<size_t>(kGuard + n * B);
        ASSERT_EQ(dst[i], inside ? src[i] : 0xEE) << "B " << B << " n " << n << " byte " << i;
      }
    }
}

using Lines = std::vector<int>;

// The lines (columns for LRScroll, rows for TBScroll) that one call copied.
Lines copied_lines(PaddedPicture &dst, const PaddedPicture &src, bool columns) {
  std::map<int, int> count;
  for (const auto &[x, y] : take_copied(dst, src)) ++count[columns ? x : y];
  Lines lines;
  const int full = columns ? dst.h : dst.w;  // a line is copied whole
  for (const auto &[line, n] : count) {
    EXPECT_EQ(n, full) << "line " << line << " copied in part";
    lines.push_back(line);
  }
  return lines;
}

struct WorkedExample {
  int option;
  std::vector<Lines> steps;  // lines copied at each step, ascending
};

// Width (or height) 10, blockSize 4: T = 4 for the blinds, T = 7 and S = 4
// for the cascades.
const WorkedExample kWorkedExamples[] = {
    {0, {{0, 4, 8}, {1, 5, 9}, {2, 6}, {3, 7}}},
    {1, {{3, 7}, {2, 6}, {1, 5, 9}, {0, 4, 8}}},
    {2, {{0}, {1, 4}, {2, 5, 8}, {3, 6, 9}, {7}, {}, {}}},
    {3, {{}, {8}, {4, 7}, {0, 3, 6, 9}, {2, 5}, {1}, {}}},
};

class WipeWorkedExample : public ::testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(WipeWorkedExample, CopiesTheTabledLinesAtEachStep) {
  const auto [type, example, bpp] = GetParam();
  const WorkedExample &ex = kWorkedExamples[example];
  const bool columns = type == QEL_LRSCROLL;
  PaddedPicture src(columns ? 10 : 3, columns ? 3 : 10, bpp, 5), dst(src.w, src.h, bpp, 5);
  src.fill_pattern(7);
  dst.fill(0);
  EffectContext c = make_record(static_cast<uint16_t>(type), dst, src);
  c.blockSize = 4;
  c.duration = 4;  // one step per time unit
  c.option = static_cast<int16_t>(ex.option);
  ASSERT_EQ(InitEffect(&c), 1);
  ASSERT_EQ(c.totalSteps, static_cast<int16_t>(ex.steps.size()));
  for (size_t k = 0; k < ex.steps.size(); ++k) {
    c.elapsed = 1.0f;
    const int result = Effect(&c);
    EXPECT_EQ(result, k + 1 < ex.steps.size() ? 1 : 0) << "step " << k;
    EXPECT_EQ(copied_lines(dst, src, columns), ex.steps[k]) << "step " << k;
  }
  if (columns) {
    EXPECT_TRUE(dst.padding_intact());
  } else {
    EXPECT_TRUE(dst.guards_intact());
  }
}

INSTANTIATE_TEST_SUITE_P(AllPatternsAndDepths, WipeWorkedExample,
                         ::testing::Combine(::testing::Values(QEL_LRSCROLL, QEL_TBSCROLL),
                                            ::testing::Range(0, 4), ::testing::Values(16, 24, 32)));

TEST(WipeInit, DefaultsAndDerivedFields) {
  struct Case {
    uint16_t type;
    int16_t option;
    int16_t total, stride;
  };
  // W = 640, H = 480, blockSize 0 and duration 0 become 16 and 45.
  const Case cases[] = {{QEL_LRSCROLL, 0, 16, 0},  {QEL_LRSCROLL, 1, 16, 0}, {QEL_LRSCROLL, 2, 57, 16},
                        {QEL_LRSCROLL, -1, 57, 16}, {QEL_TBSCROLL, 0, 16, 0}, {QEL_TBSCROLL, 3, 47, 16},
                        {QEL_TBSCROLL, 7, 47, 16}};
  for (const Case &k : cases) {
    EffectContext c{};
    c.type = k.type;
    c.width = 640;
    c.height = 480;
    c.option = k.option;
    c.flags = 77;
    c.position = 5.0f;
    ASSERT_EQ(InitEffect(&c), 1);
    EXPECT_EQ(c.blockSize, 16);
    EXPECT_EQ(c.duration, 45);
    EXPECT_EQ(c.totalSteps, k.total) << k.type << "/" << k.option;
    EXPECT_EQ(c.stride, k.stride);
    EXPECT_EQ(c.rate, 16.0f / 45.0f);
    EXPECT_EQ(c.position, 0.0f);
    EXPECT_EQ(c.flags, 0);
    EXPECT_EQ(c.option, k.option);
  }
}

// Over a whole transition every line is copied exactly once, and after each
// call exactly the steps 0 ... trunc(position)-1 have been drawn, for any
// cutting of time into calls.
TEST(WipeTransition, EveryLineExactlyOnceInStepOrder) {
  std::mt19937 rng(12345);
  const float cuts[] = {0.0f, 0.37f, 1.0f, 2.5f, 9.0f};
  for (int type : {QEL_LRSCROLL, QEL_TBSCROLL})
    for (int n : {1, 2, 5, 10, 17, 64})
      for (int block : {1, 2, 3, 4, 7, 16, 70})
        for (int option : {0, 1, 2, 3}) {
          const bool columns = type == QEL_LRSCROLL;
          PaddedPicture src(columns ? n : 2, columns ? 2 : n, 32, 4), dst(src.w, src.h, 32, 4);
          src.fill_pattern(static_cast<uint32_t>(n * 100 + block));
          dst.fill(0);
          EffectContext c = make_record(static_cast<uint16_t>(type), dst, src);
          c.blockSize = static_cast<int16_t>(block);
          c.duration = 3;
          c.option = static_cast<int16_t>(option);
          ASSERT_EQ(InitEffect(&c), 1);
          std::vector<int> copies(static_cast<size_t>(n), 0);
          int calls = 0, result = 1;
          while (result == 1) {
            ASSERT_LT(++calls, 100000);
            c.elapsed = cuts[rng() % 5];
            result = Effect(&c);
            for (int line : copied_lines(dst, src, columns)) ++copies[static_cast<size_t>(line)];
            const int drawn = result == 0 ? c.totalSteps : static_cast<int>(c.position);
            std::vector<int> expected(static_cast<size_t>(n), 0);
            for (int k = 0; k < drawn; ++k)
              for (int line : lines_of_step(option, c.totalSteps, c.stride, n, k)) ++expected[static_cast<size_t>(line)];
            ASSERT_EQ(copies, expected) << "type " << type << " n " << n << " block " << block << " option "
                                        << option << " call " << calls;
          }
          EXPECT_EQ(copies, std::vector<int>(static_cast<size_t>(n), 1));
        }
}

TEST(LRScroll, EdgeCasesOfTheBandSize) {
  struct Case {
    int width, block, option;
    std::vector<Lines> steps;
  };
  const Case cases[] = {
      // blockSize 1: one step copies the whole picture (blinds), or one
      // column a step with two empty steps (cascades).
      {4, 1, 0, {{0, 1, 2, 3}}},
      {4, 1, 1, {{0, 1, 2, 3}}},
      {4, 1, 2, {{0}, {1}, {2}, {3}, {}, {}}},
      {4, 1, 3, {{}, {}, {3}, {2}, {1}, {0}}},
      // blockSize above the width.
      {5, 8, 0, {{0}, {1}, {2}, {3}, {4}, {}, {}, {}}},
      {5, 8, 1, {{}, {}, {}, {4}, {3}, {2}, {1}, {0}}},
      {5, 8, 2, {{0}, {1}, {2}, {3}, {4}, {}, {}, {}, {}}},
      {5, 8, 3, {{}, {0}, {}, {}, {4}, {3}, {2}, {1}, {}}},
  };
  for (const Case &k : cases) {
    PaddedPicture src(k.width, 2, 24, 3), dst(k.width, 2, 24, 3);
    src.fill_pattern(3);
    dst.fill(0);
    EffectContext c = make_record(QEL_LRSCROLL, dst, src);
    c.blockSize = static_cast<int16_t>(k.block);
    c.duration = static_cast<int16_t>(k.block);  // one step per unit
    c.option = static_cast<int16_t>(k.option);
    ASSERT_EQ(InitEffect(&c), 1);
    ASSERT_EQ(c.totalSteps, static_cast<int16_t>(k.steps.size())) << k.width << "/" << k.block << "/" << k.option;
    for (size_t s = 0; s < k.steps.size(); ++s) {
      c.elapsed = 1.0f;
      Effect(&c);
      EXPECT_EQ(copied_lines(dst, src, true), k.steps[s]) << "width " << k.width << " block " << k.block
                                                           << " option " << k.option << " step " << s;
    }
    EXPECT_TRUE(dst.padding_intact());
  }
}

// A TBScroll record over raw rows, run to its end in one call: rows are
// copied whole, so width and depth are not read (the callers vary them to
// show it).
void run_tb_to_end(uint8_t *dst, int32_t dst_pitch, const uint8_t *src, int32_t src_pitch, int16_t height,
                   int16_t bpp, int16_t width) {
  EffectContext c{};
  c.type = QEL_TBSCROLL;
  c.dstBits = dst;
  c.dstPitch = dst_pitch;
  c.srcBits = const_cast<uint8_t *>(src);
  c.srcPitch = src_pitch;
  c.bitsPerPixel = bpp;
  c.width = width;
  c.height = height;
  ASSERT_EQ(InitEffect(&c), 1);
  c.elapsed = 1000.0f;
  EXPECT_EQ(Effect(&c), 0);
}

TEST(TBScroll, CopiesDstPitchBytesFromEachSourceRow) {
  // dstPitch 40, srcPitch 48: row r moves 40 bytes from byte r*48 to r*40,
  // whatever the depth says.
  for (int bpp : {16, 24, 32}) {
    std::vector<uint8_t> src(48 * 6), dst(40 * 6 + 16, 0);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7 + 1);
    run_tb_to_end(dst.data(), 40, src.data(), 48, 6, static_cast<int16_t>(bpp), 3);
    for (int r = 0; r < 6; ++r)
      EXPECT_TRUE(std::equal(dst.begin() + r * 40, dst.begin() + r * 40 + 40, src.begin() + r * 48)) << r;
    EXPECT_TRUE(std::all_of(dst.begin() + 240, dst.end(), [](uint8_t b) { return b == 0; }));
  }
}

TEST(TBScroll, ShortSourceRowsAreNeverReadPastTheirEnd) {
  // srcPitch below dstPitch lies outside the usual layout: each row copy is
  // cut to srcPitch bytes, so the last source row is not overrun.
  std::vector<uint8_t> src(8 * 4), dst(12 * 4, 0);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i + 1);
  run_tb_to_end(dst.data(), 12, src.data(), 8, 4, 32, 0);
  for (int r = 0; r < 4; ++r) {
    EXPECT_TRUE(std::equal(dst.begin() + r * 12, dst.begin() + r * 12 + 8, src.begin() + r * 8)) << r;
    EXPECT_TRUE(std::all_of(dst.begin() + r * 12 + 8, dst.begin() + r * 12 + 12, [](uint8_t b) { return b == 0; }));
  }
}

TEST(TBScroll, BottomUpSourceRowsAreCopiedByTheirLength) {
  // srcBits at the last of 6 rows, srcPitch -48: output row r is source row
  // 5 - r in memory.
  std::vector<uint8_t> src(48 * 6), dst(40 * 6, 0);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 5 + 3);
  run_tb_to_end(dst.data(), 40, src.data() + 5 * 48, -48, 6, 0, 0);
  for (int r = 0; r < 6; ++r)
    EXPECT_TRUE(std::equal(dst.begin() + r * 40, dst.begin() + r * 40 + 40, src.begin() + (5 - r) * 48)) << r;
}

TEST(WipeTransition, NegativeBandSizeOrDurationCopiesNothingAndEnds) {
  for (int type : {QEL_LRSCROLL, QEL_TBSCROLL})
    for (int option : {0, 1, 2, 3})
      for (auto [block, duration] : {std::pair{-4, 45}, std::pair{4, -45}, std::pair{-32768, 1}}) {
        PaddedPicture src(9, 9, 32, 4), dst(9, 9, 32, 4);
        src.fill_pattern(1);
        dst.fill(0);
        EffectContext c = make_record(static_cast<uint16_t>(type), dst, src);
        c.blockSize = static_cast<int16_t>(block);
        c.duration = static_cast<int16_t>(duration);
        c.option = static_cast<int16_t>(option);
        ASSERT_EQ(InitEffect(&c), 1);
        for (float e : {1.0f, 100.0f, 1e9f, -5.0f, 1e30f}) {
          c.elapsed = e;
          Effect(&c);
        }
        EXPECT_TRUE(take_copied(dst, src).empty()) << type << " " << option << " " << block << " " << duration;
        EXPECT_TRUE(dst.padding_intact());
      }
}

}  // namespace
