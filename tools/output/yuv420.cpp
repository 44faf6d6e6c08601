// yuv420.cpp - the BT.601 and BT.709 matrices, limited range, 4:2:0.
#include "yuv420.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

// Clamped before the cast, since a byte would wrap 256 round to 0.
uint8_t level(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0l, 255l)); }

}  // namespace

void rgb_to_yuv420(const uint8_t *rgb, int w, int h, YuvMatrix matrix, std::vector<uint8_t> &out) {
  // The red and blue weights of luma; green takes the rest.
  const double kKr = matrix == YuvMatrix::bt709 ? 0.2126 : 0.299, kKb = matrix == YuvMatrix::bt709 ? 0.0722 : 0.114;
  const double kKg = 1 - kKr - kKb;
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  // Rounded-up chroma sides give an odd edge its own sample: 5 x 3 takes 15 + 2 * 6 = 27 bytes.
  out.resize(static_cast<size_t>(w) * h + 2 * static_cast<size_t>(cw) * ch);
  uint8_t *y_plane = out.data(), *cb_plane = y_plane + static_cast<size_t>(w) * h, *cr_plane = cb_plane + static_cast<size_t>(cw) * ch;
  // Luma as a fraction from 0 to 1: black lands on level 16, white on 16 + 219 = 235.
  auto luma = [&](const uint8_t *p) { return (kKr * p[0] + kKg * p[1] + kKb * p[2]) / 255.0; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) y_plane[static_cast<size_t>(y) * w + x] = level(16 + 219 * luma(rgb + (static_cast<size_t>(y) * w + x) * 3));
  for (int cy = 0; cy < ch; ++cy)
    for (int cx = 0; cx < cw; ++cx) {
      double pb = 0, pr = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          // Repeats the edge: at width 5 the last chroma column asks for pixels 4 and 5 and gets 4
          // twice, so the sum always has four terms.
          const int x = std::min(2 * cx + dx, w - 1), y = std::min(2 * cy + dy, h - 1);
          const uint8_t *p = rgb + (static_cast<size_t>(y) * w + x) * 3;
          const double l = luma(p);
          // The divisor brings the difference to -0.5 ... 0.5. Pure blue under BT.709 gives 0.9278
          // / 1.8556 = 0.5, hence 128 + 112 = 240.
          pb += (p[2] / 255.0 - l) / (2 * (1 - kKb));
          pr += (p[0] / 255.0 - l) / (2 * (1 - kKr));
        }
      cb_plane[static_cast<size_t>(cy) * cw + cx] = level(128 + 224 * pb / 4);
      cr_plane[static_cast<size_t>(cy) * cw + cx] = level(128 + 224 * pr / 4);
    }
}

}  // namespace render
