// yuv709_test.cpp - the 4:2:0 conversion against the BT.709 formulas written
// out sample by sample: every colour's luma, and the chroma of pictures of
// odd and even sizes, byte for byte.
#include "yuv709.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double kKr = 0.2126, kKb = 0.0722, kKg = 1 - kKr - kKb;

uint8_t level(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0l, 255l)); }
double luma(const uint8_t *p) { return (kKr * p[0] + kKg * p[1] + kKb * p[2]) / 255.0; }

// The formulas, each sample on its own: Y of every pixel, then Cb and Cr of
// each 2 x 2 block as the mean of its four pixels' terms, an odd edge
// repeated.
std::vector<uint8_t> reference(const std::vector<uint8_t> &rgb, int w, int h) {
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  std::vector<uint8_t> out(static_cast<size_t>(w) * h + 2 * static_cast<size_t>(cw) * ch);
  uint8_t *cb = out.data() + static_cast<size_t>(w) * h, *cr = cb + static_cast<size_t>(cw) * ch;
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) out[i] = level(16 + 219 * luma(&rgb[3 * i]));
  for (int cy = 0; cy < ch; ++cy)
    for (int cx = 0; cx < cw; ++cx) {
      double pb = 0, pr = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const int x = std::min(2 * cx + dx, w - 1), y = std::min(2 * cy + dy, h - 1);
          const uint8_t *p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
          const double l = luma(p);
          pb += (p[2] / 255.0 - l) / (2 * (1 - kKb));
          pr += (p[0] / 255.0 - l) / (2 * (1 - kKr));
        }
      cb[static_cast<size_t>(cy) * cw + cx] = level(128 + 224 * pb / 4);
      cr[static_cast<size_t>(cy) * cw + cx] = level(128 + 224 * pr / 4);
    }
  return out;
}

// All 2^24 colours, as one picture 4096 wide: every luma value the
// conversion can meet (chroma of neighbouring colours too).
TEST(Yuv709, EveryColourAsTheFormulasGiveIt) {
  const int w = 4096, h = 4096;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (uint32_t c = 0; c < (1u << 24); ++c)
    rgb[3 * c] = static_cast<uint8_t>(c >> 16), rgb[3 * c + 1] = static_cast<uint8_t>(c >> 8),
    rgb[3 * c + 2] = static_cast<uint8_t>(c);
  std::vector<uint8_t> got;
  render::rgb_to_yuv420_709(rgb.data(), w, h, got);
  ASSERT_TRUE(got == reference(rgb, w, h));
}

// Noise, and the same pictures' sizes odd in either direction or both (the
// last column and row repeated into the chroma), down to one pixel.
TEST(Yuv709, OddAndEvenSizesAsTheFormulasGiveThem) {
  std::mt19937 random(709);
  for (const auto &[w, h] : {std::pair{1, 1}, {2, 2}, {3, 1}, {1, 4}, {17, 9}, {64, 33}, {101, 100}}) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (auto &b : rgb) b = static_cast<uint8_t>(random());
    std::vector<uint8_t> got;
    render::rgb_to_yuv420_709(rgb.data(), w, h, got);
    ASSERT_EQ(got, reference(rgb, w, h)) << w << "x" << h;
  }
}

}  // namespace
