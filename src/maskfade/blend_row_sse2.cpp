// blend_row_sse2.cpp - the mask-blend rows in SSE2, for the bytewise 32-bit
// and the narrow 16-bit layouts (blend_row.h).
//
// Per group of pixels, cheapest test first, so that pixels turned away cost
// what the plain row costs them and no more:
//   mask bytes against the window   -> no pixel in it: nothing else is read
//   overlay against the key         -> due = in the window and not keyed
//   level = step - levels[m]        -> all due pixels copied: background unread
//   blend in 16-bit lanes, (b*(256-l) + o*l) >> 8 per channel, l <= 256
// The output is never read: a group whose pixels are all due is stored as
// one vector, any other group pixel by pixel, only where due. The row's tail
// (fewer pixels than a group) goes to the plain row.
#include "maskfade/blend_row.h"

#if defined(QEL_WIDE_BLEND_ROWS)

#include <emmintrin.h>

#include <cstring>

namespace qel {
namespace {

// The window [lower, upper] as bytes. Mask bytes are 0-255, so an upper of
// 255 or more (every negative value read unsigned) sets no limit, and a
// lower above 255 or above upper lets nothing through.
struct ByteWindow {
  bool empty;
  __m128i lo, hi;
};

ByteWindow byte_window(const BlendRowArgs &a) {
  const uint32_t hi = a.upper < 255u ? a.upper : 255u;
  ByteWindow w;
  w.empty = a.lower > hi;
  w.lo = _mm_set1_epi8(static_cast<char>(a.lower & 0xFF));
  w.hi = _mm_set1_epi8(static_cast<char>(hi));
  return w;
}

// One bit per mask byte: set where lo <= m <= hi (unsigned).
inline int window_bits(__m128i m, const ByteWindow &w) {
  const __m128i above_lo = _mm_cmpeq_epi8(_mm_max_epu8(m, w.lo), m);
  const __m128i below_hi = _mm_cmpeq_epi8(_mm_min_epu8(m, w.hi), m);
  return _mm_movemask_epi8(_mm_and_si128(above_lo, below_hi));
}

// step - levels[m] for four mask bytes, as four 32-bit lanes.
inline __m128i levels4(const uint8_t *m, const BlendRowArgs &a) {
  const __m128i start = _mm_setr_epi32(a.levels[m[0]], a.levels[m[1]], a.levels[m[2]], a.levels[m[3]]);
  return _mm_sub_epi32(_mm_set1_epi32(a.step), start);
}

// Lanes whose level, read unsigned, is below 256: these blend, the rest copy.
inline __m128i blend_lanes(__m128i level) {
  return _mm_cmpeq_epi32(_mm_and_si128(level, _mm_set1_epi32(~0xFF)), _mm_setzero_si128());
}

// The level itself where it blends, 256 where the pixel is copied.
inline __m128i clamp_level(__m128i level, __m128i blends) {
  return _mm_or_si128(_mm_and_si128(blends, level), _mm_andnot_si128(blends, _mm_set1_epi32(256)));
}

// (b*(256-l) + o*l) >> 8 on 16-bit lanes; never above 255 * 256.
inline __m128i mix16(__m128i b, __m128i o, __m128i l) {
  const __m128i il = _mm_sub_epi16(_mm_set1_epi16(256), l);
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(b, il), _mm_mullo_epi16(o, l)), 8);
}

// ---- 32 bits, bytewise layout: groups of 4 pixels -------------------------

// Four pixels from x on; wbits: which of them lie in the window.
inline void blend4_32(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int wbits,
                      __m128i key, const BlendRowArgs &a) {
  const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i *>(over));
  const int keyed = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(o, key)));
  const int due = wbits & ~keyed;
  if (due == 0) return;
  const __m128i level = levels4(mask, a);
  const __m128i blends = blend_lanes(level);
  __m128i r = o;
  if (_mm_movemask_ps(_mm_castsi128_ps(blends)) & due) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bg));
    // Level per byte lane: l | l << 16 holds each pixel's level twice, and
    // unpacking that with itself gives it four times, once per byte.
    const __m128i l = clamp_level(level, blends);
    const __m128i l2 = _mm_or_si128(l, _mm_slli_epi32(l, 16));
    const __m128i z = _mm_setzero_si128();
    const __m128i lo = mix16(_mm_unpacklo_epi8(b, z), _mm_unpacklo_epi8(o, z), _mm_unpacklo_epi32(l2, l2));
    const __m128i hi = mix16(_mm_unpackhi_epi8(b, z), _mm_unpackhi_epi8(o, z), _mm_unpackhi_epi32(l2, l2));
    // A copied pixel (l = 256) comes out as o in all four bytes; a blended
    // one has byte 3 outside the masks, so 0.
    const __m128i keep = _mm_or_si128(_mm_set1_epi32(0x00FFFFFF), _mm_andnot_si128(blends, _mm_set1_epi32(-1)));
    r = _mm_and_si128(_mm_packus_epi16(lo, hi), keep);
  }
  if (due == 0xF) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), r);
    return;
  }
  alignas(16) uint32_t px[4];
  _mm_store_si128(reinterpret_cast<__m128i *>(px), r);
  for (int i = 0; i < 4; ++i)
    if (due & (1 << i)) std::memcpy(dst + 4 * i, &px[i], 4);
}

// ---- 16 bits, narrow layout: groups of 8 pixels ---------------------------

struct Channels16 {
  __m128i shift[3];  // the channel's lowest bit, as a shift count
  __m128i field[3];  // its largest value, in every 16-bit lane
};

Channels16 channels16(const uint32_t masks[3]) {
  Channels16 c;
  for (int i = 0; i < 3; ++i) {
    const int s = __builtin_ctz(masks[i]);
    c.shift[i] = _mm_cvtsi32_si128(s);
    c.field[i] = _mm_set1_epi16(static_cast<short>(masks[i] >> s));
  }
  return c;
}

// 8 bits, one per 16-bit lane of a compare result.
inline int lanes16(__m128i v) { return _mm_movemask_epi8(_mm_packs_epi16(v, v)) & 0xFF; }

inline void blend8_16(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int wbits,
                      bool key_can_match, __m128i key, const Channels16 &ch, const BlendRowArgs &a) {
  const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i *>(over));
  const int keyed = key_can_match ? lanes16(_mm_cmpeq_epi16(o, key)) : 0;
  const int due = wbits & ~keyed;
  if (due == 0) return;
  const __m128i level_a = levels4(mask, a), level_b = levels4(mask + 4, a);
  const __m128i blends_a = blend_lanes(level_a), blends_b = blend_lanes(level_b);
  const __m128i blends = _mm_packs_epi32(blends_a, blends_b);
  __m128i r = o;
  if (lanes16(blends) & due) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bg));
    const __m128i l = _mm_packs_epi32(clamp_level(level_a, blends_a), clamp_level(level_b, blends_b));
    __m128i mixed = _mm_setzero_si128();
    for (int i = 0; i < 3; ++i) {
      const __m128i cb = _mm_and_si128(_mm_srl_epi16(b, ch.shift[i]), ch.field[i]);
      const __m128i co = _mm_and_si128(_mm_srl_epi16(o, ch.shift[i]), ch.field[i]);
      mixed = _mm_or_si128(mixed, _mm_sll_epi16(mix16(cb, co, l), ch.shift[i]));
    }
    // Copied pixels keep every bit of the overlay, the bits outside the
    // masks included.
    r = _mm_or_si128(_mm_and_si128(blends, mixed), _mm_andnot_si128(blends, o));
  }
  if (due == 0xFF) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), r);
    return;
  }
  alignas(16) uint16_t px[8];
  _mm_store_si128(reinterpret_cast<__m128i *>(px), r);
  for (int i = 0; i < 8; ++i)
    if (due & (1 << i)) std::memcpy(dst + 2 * i, &px[i], 2);
}

}  // namespace

void BlendRow32_SSE2(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                     const BlendRowArgs &a) {
  const ByteWindow w = byte_window(a);
  if (w.empty || width <= 0) return;
  const __m128i key = _mm_set1_epi32(static_cast<int>(a.key));
  int32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const int bits = window_bits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(mask + x)), w);
    if (bits == 0) continue;
    for (int g = 0; g < 16; g += 4) {
      const int wbits = (bits >> g) & 0xF;
      if (wbits == 0) continue;
      const int32_t at = x + g;
      blend4_32(dst + 4 * at, bg + 4 * at, over + 4 * at, mask + at, wbits, key, a);
    }
  }
  if (x < width) BlendRow32_C(dst + 4 * x, bg + 4 * x, over + 4 * x, mask + x, width - x, a);
}

void BlendRow16_SSE2(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                     const BlendRowArgs &a) {
  const ByteWindow w = byte_window(a);
  if (w.empty || width <= 0) return;
  // A 16-bit pixel is compared with the key widened with zeros, so a key
  // above 0xFFFF matches none.
  const bool key_can_match = a.key <= 0xFFFFu;
  const __m128i key = _mm_set1_epi16(static_cast<short>(a.key & 0xFFFF));
  const Channels16 ch = channels16(a.masks);
  int32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const int bits = window_bits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(mask + x)), w);
    if (bits == 0) continue;
    for (int g = 0; g < 16; g += 8) {
      const int wbits = (bits >> g) & 0xFF;
      if (wbits == 0) continue;
      const int32_t at = x + g;
      blend8_16(dst + 2 * at, bg + 2 * at, over + 2 * at, mask + at, wbits, key_can_match, key, ch, a);
    }
  }
  if (x < width) BlendRow16_C(dst + 2 * x, bg + 2 * x, over + 2 * x, mask + x, width - x, a);
}

}  // namespace qel

#endif  // QEL_WIDE_BLEND_ROWS
