// blend_row_sse2.cpp - the mask-blend rows in SSE2, for the bytewise 32-bit
// and the narrow 16-bit layouts (blend_row.h).
//
// Per group of pixels, cheapest test first, so that pixels turned away cost
// what the plain row costs them and no more:
//   mask bytes against the window   -> no pixel in it: nothing else is read
//   overlay against the key         -> due = in the window and not keyed
//   level = step - levels[m]        -> all due pixels copied: background unread
//   blend in 16-bit lanes, b + floor((o-b)*l / 256) per channel, l <= 255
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

// Where the start steps come from. The table MaskFade fills is
// levels[m] = (m * spread) >> 8; when the call's table is exactly that
// (BlendRowArgs::level_spread, worked out once per call), the
// start steps are worked out in the lanes (a multiply and a shift), since a
// lookup per pixel costs more than the whole blend. Any other table is
// looked up.
struct LevelSource {
  const int32_t *table;
  bool computed;
  __m128i spread;  // low 16 bits of each 32-bit lane, for _mm_madd_epi16
};

LevelSource level_source(const BlendRowArgs &a) {
  LevelSource src{a.levels, a.level_spread >= 0, _mm_set1_epi32(a.level_spread)};
  return src;
}

// step - levels[m] for four mask bytes, as four 32-bit lanes. The rows are
// instantiated for each source, so the choice is not made per group.
template <bool Computed>
inline __m128i levels4(const uint8_t *m, const LevelSource &src, __m128i step) {
  __m128i start;
  if constexpr (Computed) {
    int32_t four;
    std::memcpy(&four, m, 4);
    const __m128i z = _mm_setzero_si128();
    const __m128i idx = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), z), z);
    // m and spread both fit 16 bits: madd of (m, 0) and (spread, 0) is m * spread.
    start = _mm_srai_epi32(_mm_madd_epi16(idx, src.spread), 8);
  } else {
    const int32_t *t = src.table;
    start = _mm_setr_epi32(t[m[0]], t[m[1]], t[m[2]], t[m[3]]);
  }
  return _mm_sub_epi32(step, start);
}

// Lanes whose level, read unsigned, is below 256: these blend, the rest copy.
inline __m128i blend_lanes(__m128i level) {
  return _mm_cmpeq_epi32(_mm_srli_epi32(level, 8), _mm_setzero_si128());
}

// b + floor((o - b) * l / 256) on 16-bit lanes, with l7 = l << 7 and l <= 255:
// the high half of 2(o-b) * (l << 7) is exactly that floor, and both
// factors fit signed 16 bits. Equal to (b*(256-l) + o*l) >> 8.
inline __m128i lerp16(__m128i b, __m128i o, __m128i l7) {
  const __m128i d = _mm_sub_epi16(o, b);
  return _mm_add_epi16(b, _mm_mulhi_epi16(_mm_add_epi16(d, d), l7));
}

inline __m128i select(__m128i where, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(where, yes), _mm_andnot_si128(where, no));
}

// ---- 32 bits, bytewise layout: groups of 4 pixels -------------------------

// Four pixels from x on; wbits: which of them lie in the window.
template <bool Computed>
inline void blend4_32(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int wbits,
                      __m128i key, const LevelSource &src, __m128i step) {
  const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i *>(over));
  const int keyed = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(o, key)));
  const int due = wbits & ~keyed;
  if (due == 0) return;
  const __m128i level = levels4<Computed>(mask, src, step);
  const __m128i blends = blend_lanes(level);
  __m128i r = o;
  if (_mm_movemask_ps(_mm_castsi128_ps(blends)) & due) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bg));
    // Bytes 0 and 2 of each pixel sit in the low halves of 16-bit lanes,
    // bytes 1 and 3 (shifted down) in the others; both lanes of a pixel take
    // its level. Copied lanes carry junk levels and are replaced below.
    const __m128i l7 = _mm_slli_epi32(_mm_or_si128(level, _mm_slli_epi32(level, 16)), 7);
    const __m128i low = _mm_set1_epi16(0xFF);
    const __m128i even = lerp16(_mm_and_si128(b, low), _mm_and_si128(o, low), l7);
    const __m128i odd = lerp16(_mm_srli_epi16(b, 8), _mm_srli_epi16(o, 8), l7);
    // Byte 3 lies outside the masks: 0 in a blended pixel.
    const __m128i mixed = _mm_and_si128(_mm_or_si128(even, _mm_slli_epi16(odd, 8)), _mm_set1_epi32(0x00FFFFFF));
    r = select(blends, mixed, o);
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

template <bool Computed>
inline void blend8_16(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int wbits,
                      bool key_can_match, __m128i key, const Channels16 &ch, const LevelSource &src,
                      __m128i step) {
  const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i *>(over));
  const int keyed = key_can_match ? lanes16(_mm_cmpeq_epi16(o, key)) : 0;
  const int due = wbits & ~keyed;
  if (due == 0) return;
  const __m128i level_a = levels4<Computed>(mask, src, step), level_b = levels4<Computed>(mask + 4, src, step);
  const __m128i blends = _mm_packs_epi32(blend_lanes(level_a), blend_lanes(level_b));
  __m128i r = o;
  if (lanes16(blends) & due) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bg));
    // Saturating packs keep every blended level (0 ... 255) exact.
    const __m128i l7 = _mm_slli_epi16(_mm_packs_epi32(level_a, level_b), 7);
    __m128i mixed = _mm_setzero_si128();
    for (int i = 0; i < 3; ++i) {
      const __m128i cb = _mm_and_si128(_mm_srl_epi16(b, ch.shift[i]), ch.field[i]);
      const __m128i co = _mm_and_si128(_mm_srl_epi16(o, ch.shift[i]), ch.field[i]);
      mixed = _mm_or_si128(mixed, _mm_sll_epi16(lerp16(cb, co, l7), ch.shift[i]));
    }
    // Copied pixels keep every bit of the overlay, the bits outside the
    // masks included.
    r = select(blends, mixed, o);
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

template <bool Computed>
void row32(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
           const ByteWindow &w, const LevelSource &src, const BlendRowArgs &a) {
  const __m128i key = _mm_set1_epi32(static_cast<int>(a.key));
  const __m128i step = _mm_set1_epi32(a.step);
  int32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const int bits = window_bits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(mask + x)), w);
    if (bits == 0) continue;
    for (int g = 0; g < 16; g += 4) {
      const int wbits = (bits >> g) & 0xF;
      if (wbits == 0) continue;
      const int32_t at = x + g;
      blend4_32<Computed>(dst + 4 * at, bg + 4 * at, over + 4 * at, mask + at, wbits, key, src, step);
    }
  }
  if (x < width) BlendRow32_C(dst + 4 * x, bg + 4 * x, over + 4 * x, mask + x, width - x, a);
}

template <bool Computed>
void row16(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
           const ByteWindow &w, const LevelSource &src, const BlendRowArgs &a) {
  // A 16-bit pixel is compared with the key widened with zeros, so a key
  // above 0xFFFF matches none.
  const bool key_can_match = a.key <= 0xFFFFu;
  const __m128i key = _mm_set1_epi16(static_cast<short>(a.key & 0xFFFF));
  const Channels16 ch = channels16(a.masks);
  const __m128i step = _mm_set1_epi32(a.step);
  int32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const int bits = window_bits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(mask + x)), w);
    if (bits == 0) continue;
    for (int g = 0; g < 16; g += 8) {
      const int wbits = (bits >> g) & 0xFF;
      if (wbits == 0) continue;
      const int32_t at = x + g;
      blend8_16<Computed>(dst + 2 * at, bg + 2 * at, over + 2 * at, mask + at, wbits, key_can_match, key, ch, src,
                          step);
    }
  }
  if (x < width) BlendRow16_C(dst + 2 * x, bg + 2 * x, over + 2 * x, mask + x, width - x, a);
}

// The entry rows: nothing to do for an empty window, else the row built for
// the call's level source.
using RowBody = void (*)(uint8_t *, const uint8_t *, const uint8_t *, const uint8_t *, int32_t,
                         const ByteWindow &, const LevelSource &, const BlendRowArgs &);

inline void run_row(RowBody computed, RowBody looked_up, uint8_t *dst, const uint8_t *bg, const uint8_t *over,
                    const uint8_t *mask, int32_t width, const BlendRowArgs &a) {
  const ByteWindow w = byte_window(a);
  if (w.empty || width <= 0) return;
  const LevelSource src = level_source(a);
  (src.computed ? computed : looked_up)(dst, bg, over, mask, width, w, src, a);
}

}  // namespace

void BlendRow32_SSE2(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                     const BlendRowArgs &a) {
  run_row(row32<true>, row32<false>, dst, bg, over, mask, width, a);
}

void BlendRow16_SSE2(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                     const BlendRowArgs &a) {
  run_row(row16<true>, row16<false>, dst, bg, over, mask, width, a);
}

}  // namespace qel

#endif  // QEL_WIDE_BLEND_ROWS
