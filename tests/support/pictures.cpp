/*
 * Builds guarded pixel buffers for the effect tests and the records that point into them. Filling
 * touches pixel bytes only, so padding and guards keep their 0xEE for the intact checks after a
 * call. Comparing pixels and then clearing the matches separates one call's copies from the next.
 */
#include "support/pictures.h"

namespace qel_test {

PaddedPicture::PaddedPicture(int width, int height, int bits, int pad) : w(width), h(height), bpp(bits) {
  pitch = w * (bpp / 8) + pad;
  // A height below zero counts as no rows, which leaves just the two guards.
  buffer.assign(static_cast<size_t>(pitch) * (h > 0 ? h : 0) + 2 * kGuard, 0xEE);
}

void PaddedPicture::fill_pattern(uint32_t seed) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int i = 0; i < bytes_per_pixel(); ++i) {
        uint32_t v = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u) ^
                     (seed * 83492791u) ^ (static_cast<uint32_t>(i) * 2654435761u);
        v ^= v >> 13;
        v *= 0x5bd1e995u;
        v ^= v >> 15;
        // The remainder is 0 to 254, so adding 1 gives 1 to 255 and keeps 0 free as a blank.
        px(x, y)[i] = static_cast<uint8_t>(v % 255u + 1u);
      }
}

void PaddedPicture::fill(uint8_t byte) {
  for (int y = 0; y < h; ++y) std::memset(px(0, y), byte, static_cast<size_t>(w) * bytes_per_pixel());
}

std::set<std::pair<int, int>> PaddedPicture::pixels_equal_to(const PaddedPicture &o) const {
  std::set<std::pair<int, int>> s;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (same_pixel(o, x, y)) s.insert({x, y});
  return s;
}

bool PaddedPicture::padding_intact() const {
  for (int y = 0; y < h; ++y)
    for (int i = w * bytes_per_pixel(); i < pitch; ++i)
      if (data()[y * pitch + i] != 0xEE) return false;
  return guards_intact();
}

bool PaddedPicture::guards_intact() const {
  for (int i = 0; i < kGuard; ++i)
    if (buffer[static_cast<size_t>(i)] != 0xEE || buffer[buffer.size() - 1 - static_cast<size_t>(i)] != 0xEE)
      return false;
  return true;
}

// The record borrows both buffers, so the pictures must outlive it. Size and depth come from dst
// alone, and src has to match them.
EffectContext make_record(uint16_t type, PaddedPicture &dst, const PaddedPicture &src) {
  EffectContext c;
  std::memset(&c, 0, sizeof c);
  c.type = type;
  c.dstBits = dst.data();
  c.dstPitch = dst.pitch;
  c.srcBits = src.data();
  c.srcPitch = src.pitch;
  c.bitsPerPixel = static_cast<int16_t>(dst.bpp);
  c.width = static_cast<int16_t>(dst.w);
  c.height = static_cast<int16_t>(dst.h);
  return c;
}

std::set<std::pair<int, int>> take_copied(PaddedPicture &dst, const PaddedPicture &src, uint8_t blank) {
  std::set<std::pair<int, int>> copied = dst.pixels_equal_to(src);
  for (const auto &[x, y] : copied) std::memset(dst.px(x, y), blank, static_cast<size_t>(dst.bytes_per_pixel()));
  return copied;
}

}  // namespace qel_test
