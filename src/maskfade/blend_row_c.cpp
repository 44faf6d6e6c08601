// blend_row_c.cpp - the plain mask-blend rows, formula by formula.
#include <cstring>

#include "maskfade/blend_row.h"

namespace qel {
namespace {

// Going through memcpy lets a pixel start at any byte address. The result is widened with zeros,
// so a key above 0xFFFF matches no 16-bit pixel.
inline uint32_t load16(const uint8_t *p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t load32(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void store16(uint8_t *p, uint32_t v) {
  const uint16_t w = static_cast<uint16_t>(v);
  std::memcpy(p, &w, 2);
}
inline void store32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

// The level of mask byte m, or -1 when the window turns it away. Levels
// from 256 up (every negative difference too) come back as 256.
inline int32_t level_for(uint8_t m, const BlendRowArgs &a) {
  // Both window bounds are inclusive. The subtraction below is unsigned, so a table entry above
  // the step wraps to a huge value instead of overflowing: step 100 less entry 140 ends as 256, a
  // copy.
  if (m > a.upper || m < a.lower) return -1;
  const uint32_t level = static_cast<uint32_t>(a.step) - static_cast<uint32_t>(a.levels[m]);
  return level >= 256u ? 256 : static_cast<int32_t>(level);
}

// Blends each channel in place. A negative difference wraps, and the final mask drops the wrapped
// high bits and the fraction below the channel: with mask 0xFF, o 10, b 20 and level 128, -1280 >>
// 8 acts as -5, giving 15. Bits outside the three masks come out 0.
inline uint32_t blend_channels(uint32_t o, uint32_t b, uint32_t level, const uint32_t *masks) {
  uint32_t r = 0;
  for (int i = 0; i < 3; ++i) {
    const uint32_t M = masks[i];
    r |= (((((o & M) - (b & M)) * level) >> 8) + (b & M)) & M;
  }
  return r;
}

}  // namespace

void BlendRow16_C(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                  const BlendRowArgs &a) {
  for (int32_t x = 0; x < width; ++x) {
    const uint32_t o = load16(over + 2 * x);
    // Skipped pixels leave dst as it was.
    if (o == a.key) continue;
    const int32_t level = level_for(mask[x], a);
    if (level < 0) continue;
    // A copy never reads bg and keeps the overlay bits outside the masks.
    if (level == 256)
      store16(dst + 2 * x, o);
    else
      store16(dst + 2 * x, blend_channels(o, load16(bg + 2 * x), static_cast<uint32_t>(level), a.masks));
  }
}

void BlendRow24_C(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                  const BlendRowArgs &a) {
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t *o = over + 3 * x;
    // The first byte in memory is the key's most significant: 0x12, 0x34, 0x56 compare as
    // 0x123456.
    const uint32_t key_value = (uint32_t{o[0]} << 16) | (uint32_t{o[1]} << 8) | o[2];
    if (key_value == a.key) continue;
    const int32_t level = level_for(mask[x], a);
    if (level < 0) continue;
    uint8_t *d = dst + 3 * x;
    if (level == 256) {
      d[0] = o[0], d[1] = o[1], d[2] = o[2];
      continue;
    }
    const uint8_t *b = bg + 3 * x;
    for (int i = 0; i < 3; ++i) {
      const uint32_t diff = static_cast<uint32_t>(int32_t{o[i]} - int32_t{b[i]});
      // The cast discards the wrapped high bits, so falling values round down: o 10, b 200, level
      // 64 gives 200 - 48 = 152.
      d[i] = static_cast<uint8_t>(b[i] + ((diff * static_cast<uint32_t>(level)) >> 8));
    }
  }
}

void BlendRow32_C(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                  const BlendRowArgs &a) {
  for (int32_t x = 0; x < width; ++x) {
    const uint32_t o = load32(over + 4 * x);
    // All 32 bits are compared, byte 3 included.
    if (o == a.key) continue;
    const int32_t level = level_for(mask[x], a);
    if (level < 0) continue;
    if (level == 256)
      store32(dst + 4 * x, o);
    else
      store32(dst + 4 * x, blend_channels(o, load32(bg + 4 * x), static_cast<uint32_t>(level), a.masks));
  }
}

}  // namespace qel
