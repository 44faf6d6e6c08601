// blend_row.h - one row of the mask blend, per depth.
//
// For each pixel, with O the overlay, B the background, m the mask byte:
//   O's key value == key           -> untouched
//   m > upper or m < lower         -> untouched (unsigned compares)
//   level = step - levels[m]       (two's complement, read unsigned)
//   level >= 256                   -> the output pixel is O, all its bytes
//   else 16/32 bits, per channel mask M, in unsigned 32-bit wrap-around:
//        r = ((((O&M) - (B&M)) * level >> 8) + (B&M)) & M,  pixel r0|r1|r2
//   else 24 bits, per byte:  Bi + (((Oi - Bi) * level mod 2^32) >> 8) mod 256
// which is floor((b*256 + (o-b)*level) / 256) per 8-bit channel.
//
// The _C functions follow these formulas literally and are the reference
// that every wider variant must match bit for bit. The output row is only
// ever written, and only where a pixel is drawn.
#pragma once

#include <cstdint>

namespace qel {

struct BlendRowArgs {
  uint32_t key;          // ConvertColorKey'd key
  uint32_t masks[3];     // the PixelFormat's channel masks (16 and 32 bits)
  int32_t step;          // the whole step of the new position
  uint32_t upper, lower; // the window of mask values, inclusive
  const int32_t *levels; // 256 start steps
};

using BlendRowFn = void (*)(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask,
                            int32_t width, const BlendRowArgs &a);

void BlendRow16_C(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                  const BlendRowArgs &a);
void BlendRow24_C(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                  const BlendRowArgs &a);
void BlendRow32_C(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                  const BlendRowArgs &a);

// The row function BlendMaskRows uses for this depth and layout on this CPU,
// chosen once per call from what the CPU was found to support.
BlendRowFn select_blend_row(int16_t depth, const BlendRowArgs &a);

}  // namespace qel
