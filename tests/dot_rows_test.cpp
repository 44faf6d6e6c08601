// dot_rows_test.cpp - the dissolves' wide rows copy exactly the pixels the
// plain runs copy, and nothing outside the pictures, on every wide row this
// processor runs.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "cpu_features.h"
#include "dissolves/dissolves.h"
#include "dissolves/dot_rows.h"
#include "dissolves/tables.h"
#include "dissolves/tile_walk.h"
#include "support/pictures.h"

using namespace qel_test;

namespace {

// The due positions of one call, as the dissolves collect them.
using PositionSet = std::vector<int32_t>;

// PercentDot's first `steps` positions (S = 4).
PositionSet percent_dot_steps(int steps) {
  PositionSet v;
  for (int k = 0; k < steps; ++k) v.push_back(qel::DotOrderTable[k]);
  return v;
}

// Steps first ... end - 1 of a stride walk over S*S positions.
PositionSet stride_steps(int32_t S, int32_t stride, int32_t first, int32_t end) {
  PositionSet v;
  for (int32_t k = first; k < end; ++k) v.push_back(static_cast<int32_t>((int64_t{k} * stride) % (S * S)));
  return v;
}

// Each position of the tile with probability `density`, from a fixed seed.
PositionSet random_positions(int32_t S, double density, uint32_t seed) {
  std::mt19937 gen(seed);
  std::bernoulli_distribution pick(density);
  PositionSet v;
  for (int32_t i = 0; i < S * S; ++i)
    if (pick(gen)) v.push_back(i);
  return v;
}

struct Picture {
  PaddedPicture src, dst;
  EffectContext c{};
  Picture(int w, int h, int bpp, int pad, bool bottom_up) : src(w, h, bpp, pad), dst(w, h, bpp, pad) {
    src.fill_pattern(static_cast<uint32_t>(w * 7 + h));
    dst.fill(0);
    c = make_record(QEL_RANDOMDOT, dst, src);
    if (bottom_up) {  // first row last in memory, negative pitches
      c.dstBits = dst.px(0, h - 1), c.dstPitch = -dst.pitch;
      c.srcBits = src.px(0, h - 1), c.srcPitch = -src.pitch;
    }
  }
};

// The output of one CopyTileDot over a fresh picture.
std::vector<uint8_t> copy_once(int w, int h, int bpp, int pad, bool bottom_up, int32_t S, const PositionSet &due,
                               const qel::DotRowEntry *wide, bool *inside) {
  Picture p(w, h, bpp, pad, bottom_up);
  p.c.blockSize = static_cast<int16_t>(S);
  qel::store_tile_counts(p.c);
  qel::DuePositions positions(S);
  for (int32_t v : due) positions.add(v);
  qel::CopyTileDot(&p.c, positions, wide);
  *inside = p.dst.padding_intact();
  return p.dst.buffer;
}

std::vector<const qel::DotRowEntry *> rows_this_cpu_runs() {
  std::vector<const qel::DotRowEntry *> out;
  for (const qel::DotRowEntry &e : qel::dot_rows())
    if (qel::cpu_runs(e.isa, qel::cpu_features())) out.push_back(&e);
  return out;
}

TEST(DotRows, SameBytesAsThePlainRuns) {
  const auto rows = rows_this_cpu_runs();
  if (rows.empty()) GTEST_SKIP() << "no wide dissolve row on this processor or build";

  struct Tile {
    int32_t S, stride;
  };
  const Tile tiles[] = {{1, 1}, {2, 3}, {3, 2}, {4, 3}, {5, 7}, {8, 3}, {16, 7}, {180, 7}};
  struct Shape {
    int w, h, pad;
    bool bottom_up;
  };
  const Shape shapes[] = {{1, 3, 0, false}, {13, 9, 3, false}, {33, 17, 1, true}, {97, 11, 5, false},
                          {365, 5, 7, true}};

  for (const qel::DotRowEntry *wide : rows) {
    const int bpp = wide->bytes * 8;
    for (const Tile &t : tiles) {
      const int32_t T = t.S * t.S;
      std::vector<PositionSet> due_sets = {stride_steps(t.S, t.stride, 0, 1), stride_steps(t.S, t.stride, 0, T / 2),
                                           stride_steps(t.S, t.stride, T / 3, T - 1),
                                           random_positions(t.S, 0.06, 1), random_positions(t.S, 0.5, 2),
                                           random_positions(t.S, 0.94, 3)};
      if (t.S == 4)
        for (int steps : {1, 4, 8, 12, 15}) due_sets.push_back(percent_dot_steps(steps));
      for (const Shape &sh : shapes)
        for (size_t i = 0; i < due_sets.size(); ++i) {
          bool plain_inside = false, wide_inside = false;
          const auto plain = copy_once(sh.w, sh.h, bpp, sh.pad, sh.bottom_up, t.S, due_sets[i], nullptr, &plain_inside);
          const auto got = copy_once(sh.w, sh.h, bpp, sh.pad, sh.bottom_up, t.S, due_sets[i], wide, &wide_inside);
          const std::string where = std::string(wide->name) + " S " + std::to_string(t.S) + " " +
                                    std::to_string(sh.w) + "x" + std::to_string(sh.h) + " pad " +
                                    std::to_string(sh.pad) + (sh.bottom_up ? " bottom-up" : "") + " due set " +
                                    std::to_string(i);
          ASSERT_TRUE(plain_inside && wide_inside) << where;
          ASSERT_TRUE(plain == got) << where;
        }
    }
  }
}

// The last chunk of a row ends at the picture's last pixel: the wide row
// neither reads nor writes past it, up to the very end of the buffer.
TEST(DotRows, LastChunkStopsAtTheRowEnd) {
  const auto rows = rows_this_cpu_runs();
  if (rows.empty()) GTEST_SKIP() << "no wide dissolve row on this processor or build";
  for (const qel::DotRowEntry *wide : rows)
    for (int w : {1, wide->chunk - 1, wide->chunk + 1, 3 * wide->chunk - 1}) {
      const int B = wide->bytes;
      // Exactly w pixels, at the end of their allocation (a vector sized to
      // the row), so that a stray access beyond it shows under ASan.
      std::vector<uint8_t> src(static_cast<size_t>(w) * B), dst(static_cast<size_t>(w) * B, 0);
      for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 37 + 1);
      qel::DuePattern every;
      every.tile = 1;
      for (uint64_t &word : every.bits) word = ~uint64_t{0};
      wide->row(dst.data(), src.data(), w, every, qel::NextRow{});
      EXPECT_EQ(dst, src) << wide->name << " width " << w;
    }
}

TEST(DotRows, SelectionFollowsTheCpu) {
  for (int32_t bytes : {1, 2, 3, 4, 5, 8})
    EXPECT_EQ(qel::select_dot_row(bytes, qel::CpuFeatures{}), nullptr) << bytes;
  qel::CpuFeatures all;
  all.sse2 = all.avx2 = all.avx512bw = true;
  for (const qel::DotRowEntry &e : qel::dot_rows()) {
    const qel::DotRowEntry *chosen = qel::select_dot_row(e.bytes, all);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->bytes, e.bytes);
  }
  EXPECT_EQ(qel::select_dot_row(5, all), nullptr);
}

}  // namespace
