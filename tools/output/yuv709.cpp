// yuv709.cpp - the BT.709 matrix, limited range, 4:2:0.
//
// Every sample is worked out in double precision by one formula, in one
// order of operations (the file is built without contracted multiply-adds),
// so every build gives the same bytes. Two rows at a time: the luma of each
// of their pixels once, kept for the Y row and for the chroma samples that
// cover it, and each value rounded by truncating v + 0.5, which for the
// values here (all at least 16) is the nearest integer, halves up.
#include "yuv709.h"

#include <algorithm>
#include <cstring>

namespace render {

namespace {

constexpr double kKr = 0.2126, kKb = 0.0722, kKg = 1 - kKr - kKb;
constexpr double kCb = 2 * (1 - kKb), kCr = 2 * (1 - kKr);

inline uint8_t level(double v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(v + 0.5), 0, 255)); }

inline double luma(const uint8_t *p) { return (kKr * p[0] + kKg * p[1] + kKb * p[2]) / 255.0; }

// A chroma term of pixel p with luma l: (B' - Y') / 1.8556 or (R' - Y') / 1.5748.
inline double blue_term(const uint8_t *p, double l) { return (p[2] / 255.0 - l) / kCb; }
inline double red_term(const uint8_t *p, double l) { return (p[0] / 255.0 - l) / kCr; }

}  // namespace

namespace {

// Chroma row cy of the planes at `out` (sized for w x h) and the luma rows
// it covers, from the frame's rows; `lumas` holds 2 w doubles.
void convert_row_pair(const uint8_t *rgb, int w, int h, int cy, uint8_t *out, double *lumas) {
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  uint8_t *y_plane = out, *cb_plane = y_plane + static_cast<size_t>(w) * h,
          *cr_plane = cb_plane + static_cast<size_t>(cw) * ch;
  // Rows 2cy and 2cy + 1 (the last row again where h is odd).
  const uint8_t *row[2];
  double *l[2] = {lumas, lumas + w};
  for (int dy = 0; dy < 2; ++dy) {
    const int y = std::min(2 * cy + dy, h - 1);
    row[dy] = rgb + static_cast<size_t>(y) * w * 3;
    for (int x = 0; x < w; ++x) l[dy][x] = luma(row[dy] + 3 * static_cast<size_t>(x));
    if (2 * cy + dy < h) {
      uint8_t *ys = y_plane + static_cast<size_t>(y) * w;
      for (int x = 0; x < w; ++x) ys[x] = level(16 + 219 * l[dy][x]);
    }
  }
  uint8_t *cb = cb_plane + static_cast<size_t>(cy) * cw, *cr = cr_plane + static_cast<size_t>(cy) * cw;
  for (int cx = 0; cx < cw; ++cx) {
    // The 2 x 2 pixels in order, row by row, an odd edge column repeated.
    const int x0 = 2 * cx, x1 = std::min(2 * cx + 1, w - 1);
    double pb = 0, pr = 0;
    for (int dy = 0; dy < 2; ++dy)
      for (const int x : {x0, x1}) {
        const uint8_t *p = row[dy] + 3 * static_cast<size_t>(x);
        pb += blue_term(p, l[dy][x]);
        pr += red_term(p, l[dy][x]);
      }
    cb[cx] = level(128 + 224 * pb / 4);
    cr[cx] = level(128 + 224 * pr / 4);
  }
}

size_t planes_size(int w, int h) {
  return static_cast<size_t>(w) * h + 2 * static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
}

}  // namespace

void rgb_to_yuv420_709(const uint8_t *rgb, int w, int h, std::vector<uint8_t> &out) {
  out.resize(planes_size(w, h));
  std::vector<double> lumas(2 * static_cast<size_t>(w));
  for (int cy = 0; cy < (h + 1) / 2; ++cy) convert_row_pair(rgb, w, h, cy, out.data(), lumas.data());
}

void Yuv420Frames::convert(const uint8_t *rgb, int w, int h) {
  const size_t frame_bytes = static_cast<size_t>(w) * h * 3;
  const bool fresh = w != width_ || h != height_;
  if (fresh) {
    width_ = w, height_ = h;
    planes_.resize(planes_size(w, h));
    previous_.resize(frame_bytes);
    lumas_.resize(2 * static_cast<size_t>(w));
  }
  const size_t pair_bytes = 2 * static_cast<size_t>(w) * 3;
  for (int cy = 0; cy < (h + 1) / 2; ++cy) {
    const size_t at = pair_bytes * cy, n = std::min(pair_bytes, frame_bytes - at);
    if (!fresh && std::memcmp(rgb + at, previous_.data() + at, n) == 0) continue;
    convert_row_pair(rgb, w, h, cy, planes_.data(), lumas_.data());
    std::memcpy(previous_.data() + at, rgb + at, n);
  }
}

}  // namespace render
