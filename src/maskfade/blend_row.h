// blend_row.h - one row of the mask blend, per depth, and the table of rows.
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
// that every wider row must match bit for bit. The output row is only
// ever written, and only where a pixel is drawn.
#pragma once

#include <cstdint>
#include <span>

#include "cpu_features.h"

namespace qel {

// The window of mask values as bytes. Mask bytes are 0-255, so an upper of
// 255 or more (every negative value read unsigned) sets no limit, and a
// lower above 255 or above upper lets nothing through.
struct MaskWindow {
  uint8_t lo = 0, hi = 0;  // lo > hi when empty
  bool empty = false;      // no mask byte lies in it: the call draws nothing
};

// What every row of one drawing call shares. The constructor also works out
// the derived fields, once per call, so that no row repeats them.
struct BlendRowArgs {
  uint32_t key = 0;          // ConvertColorKey'd key
  uint32_t masks[3] = {};    // the PixelFormat's channel masks (16 and 32 bits)
  int32_t step = 0;          // the whole step of the new position
  uint32_t upper = 0, lower = 0;  // the window of mask values, inclusive
  const int32_t *levels = nullptr;  // 256 start steps
  // s when levels[m] == (m * s) >> 8 for every m (the table MaskFade fills),
  // else -1 (formula_spread); the wide rows then compute the start steps in
  // their lanes instead of looking them up.
  int32_t level_spread = -1;
  MaskWindow window;  // [lower, upper] held to the bytes
  // What the call does to the pixels of each mask byte, and their level
  // (low 8 bits), so that a row may look both up per byte instead of
  // working them out per pixel. A level of 0 is kept apart from 1 ... 255:
  // it draws the background's channels, which a weight of 256 - level in a
  // byte cannot. Filled (fill_mask_byte_tables) only where the CPU runs the
  // rows that read them, the VBMI ones; all kUntouched elsewhere.
  enum DrawnAs : uint8_t { kUntouched = 0, kBlended = 1, kOverlay = 2, kLevelZero = 4 };
  uint8_t drawn_as[256] = {};
  uint8_t level_byte[256] = {};
  // Where the window's mask bytes fall into runs, as MaskFade's own tables
  // make them (the start steps rise with the mask byte): blended for
  // blend_lo ... blend_hi, level 0 for zero_lo ... zero_hi (lo > hi: none),
  // the overlay elsewhere in the window, then `runs` is true and a row may
  // compare mask bytes instead of looking them up. `linear` besides: the
  // level of every blended byte m is level_base - m (mod 256), as a spread
  // of 256 gives.
  bool runs = false, linear = false;
  uint8_t blend_lo = 1, blend_hi = 0, zero_lo = 1, zero_hi = 0, level_base = 0;

  BlendRowArgs() = default;
  BlendRowArgs(uint32_t key_value, const uint32_t (&channel_masks)[3], int32_t new_step, uint32_t upper_value,
               uint32_t lower_value, const int32_t *level_table);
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
// the table below sends every other layout to the plain row.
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
// 5-6-5 and 5-5-5, the narrow layouts hosts use, in any channel order (the
// channels are blended apart and joined by OR): their rows shift by
// constants instead of by counts read from the masks.
bool is_565_layout(const uint32_t masks[3]);
bool is_555_layout(const uint32_t masks[3]);
// 24 bits blend bytes and never read the masks: every layout is one.

// The wide rows: x86 with SSE2 (every x86-64, and the 32-bit builds, which
// use SSE2 arithmetic throughout), AVX2 and AVX-512 beside it, the latter
// two each compiled on its own and only ever called when the CPU has it. Same
// arguments and the same bytes out as the plain rows, for their layouts.
#if !defined(QEL_PLAIN_ONLY) && (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define QEL_WIDE_BLEND_ROWS 1
void BlendRow16_SSE2(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                     const BlendRowArgs &a);
void BlendRow32_SSE2(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                     const BlendRowArgs &a);
void BlendRow16_AVX2(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                     const BlendRowArgs &a);
void BlendRow565_AVX2(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                      const BlendRowArgs &a);
void BlendRow555_AVX2(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                      const BlendRowArgs &a);
// 24 bits need byte shuffles, which SSE2 lacks: AVX2 only.
void BlendRow24_AVX2(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                     const BlendRowArgs &a);
void BlendRow32_AVX2(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                     const BlendRowArgs &a);
// The AVX2 rows again, compiled with AVX-512 F, BW and VL for their masked
// stores at byte and word grain: a group with gaps is one store. 32 bits
// have a row of their own in 512-bit vectors (blend_rows_512.cpp), its
// choices in mask registers: the AVX2 row's AVX-512 build had measured some
// 8% slower than the AVX2 row. 24 bits and 5-6-5 have one there too.
void BlendRow32_AVX512(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                       const BlendRowArgs &a);
void BlendRow16_AVX512(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                       const BlendRowArgs &a);
// 5-6-5 in 512-bit vectors (blend_rows_512.cpp), thirty-two pixels a
// group, for MaskFade's own level tables; other tables go to the row below.
void BlendRow565_AVX512x32(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                           const BlendRowArgs &a);
void BlendRow565_AVX512(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                        const BlendRowArgs &a);
void BlendRow555_AVX512(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                        const BlendRowArgs &a);
void BlendRow24_AVX512x16(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                          const BlendRowArgs &a);
// 32 bits (bytewise layout) with VBMI's byte permutes as well
// (blend_rows_vbmi.cpp): the call's choices and levels looked up per mask
// byte, the blend in byte multiply-adds.
void BlendRow32_VBMI(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                     const BlendRowArgs &a);
// 5-6-5 likewise, thirty-two pixels a group, each field's pair a byte pair.
void BlendRow565_VBMI(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                      const BlendRowArgs &a);
// drawn_as and level_byte from the step, window and levels (AVX-512, 16
// entries a step: the constructor runs once per drawing call).
void fill_mask_byte_tables(BlendRowArgs &a);
void BlendRow24_AVX512(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                       const BlendRowArgs &a);
#endif

// ---- the table of rows ----------------------------------------------------

struct BlendRowEntry {
  const char *name;
  int16_t depth;
  bool (*layout_fits)(const uint32_t masks[3]);  // nullptr: every layout
  InstructionSet isa;
  BlendRowFn row;

  bool takes(int16_t d, const uint32_t masks[3]) const {
    return depth == d && (layout_fits == nullptr || layout_fits(masks));
  }
};

// Every row the build holds, the fastest first; each depth ends with its
// plain row, which takes every layout and needs nothing of the CPU.
std::span<const BlendRowEntry> blend_rows();

// The first row of the table for this depth and layout that `cpu` runs:
// BlendMaskRows passes the features CPUID reported; a test may pass fewer,
// to reach the slower rows. nullptr for a depth other than 16, 24 and 32.
const BlendRowEntry *select_blend_row(int16_t depth, const uint32_t masks[3], const CpuFeatures &cpu);

}  // namespace qel
