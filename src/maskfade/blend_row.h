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
  // s when levels[m] == (m * s) >> 8 for every m (the table MaskFade fills),
  // else -1. Worked out once per call by formula_spread; the wide rows then
  // compute the start steps in their lanes instead of looking them up.
  int32_t level_spread = -1;
};

// The spread s in 0 ... 32767 for which levels[m] == (m * s) >> 8 for every
// m, or -1 when the table follows no such formula.
int32_t formula_spread(const int32_t *levels);

using BlendRowFn = void (*)(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask,
                            int32_t width, const BlendRowArgs &a);

void BlendRow16_C(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                  const BlendRowArgs &a);
void BlendRow24_C(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                  const BlendRowArgs &a);
void BlendRow32_C(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                  const BlendRowArgs &a);

// Layouts the wide rows are written for. Each wide row assumes its layout;
// select_blend_row sends every other layout to the plain row.
//
// 32 bits, bytewise: the three masks are 0xFF, 0xFF00 and 0xFF0000 in any
// order. For such a channel the formula is exactly
//   floor((b*256 + (o-b)*level) / 256) = (b*(256-level) + o*level) >> 8,
// which fits 16-bit lanes; byte 3 of a blended pixel comes out 0.
bool is_bytewise_layout32(const uint32_t masks[3]);
// 16 bits, narrow: every mask one run of 1 to 8 contiguous bits within bits
// 0-15 (5-6-5, 5-5-5, 4-4-4 ...). A channel of w bits at bit s then becomes
// ((cb*(256-level) + co*level) >> 8) << s with cb, co its w-bit values, and
// bits outside the masks come out 0.
bool is_narrow_layout16(const uint32_t masks[3]);
// 24 bits blend bytes and never read the masks: every layout is one.

// The wide rows: x86 with SSE2 (every x86-64, and the 32-bit builds, which
// use SSE2 arithmetic throughout) and AVX2 beside it, the latter compiled on
// its own with -mavx2 and only ever called when the CPU has it. Same
// arguments and the same bytes out as the plain rows, for their layouts.
#if !defined(QEL_PLAIN_ONLY) && (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define QEL_WIDE_BLEND_ROWS 1
void BlendRow16_SSE2(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                     const BlendRowArgs &a);
void BlendRow32_SSE2(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                     const BlendRowArgs &a);
void BlendRow16_AVX2(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                     const BlendRowArgs &a);
// 24 bits need byte shuffles, which SSE2 lacks: AVX2 only.
void BlendRow24_AVX2(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                     const BlendRowArgs &a);
void BlendRow32_AVX2(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                     const BlendRowArgs &a);
#endif

// The row function BlendMaskRows uses for this depth and layout on this CPU,
// chosen once per call from what the CPU was found to support (CPUID is read
// once, on first use). nullptr for a depth other than 16, 24 and 32.
BlendRowFn select_blend_row(int16_t depth, const BlendRowArgs &a);

}  // namespace qel
