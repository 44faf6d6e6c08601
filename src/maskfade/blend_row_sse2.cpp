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
// one vector, any other group pixel by pixel, only where due. The row's
// last pixels, fewer than one group (4 pixels of 32 bits, 8 of 16), go to
// the plain row (blend_loop.h).
#include "maskfade/blend_row.h"

#if defined(QEL_WIDE_BLEND_ROWS)

#include <emmintrin.h>

#include <cstring>

#include "maskfade/blend_loop.h"

namespace qel {
namespace {

// 128-bit vectors: window tests of 16 mask bytes (blend_loop.h).
struct Vec128 {
  static constexpr int kBlock = 16;
  struct Window {
    __m128i lo, hi;
  };
  static Window window(const MaskWindow &w) {
    return {_mm_set1_epi8(static_cast<char>(w.lo)), _mm_set1_epi8(static_cast<char>(w.hi))};
  }
  // One bit per mask byte of N: set where lo <= m <= hi (unsigned). Loads
  // exactly N bytes.
  template <int N>
  static uint32_t window_bits(const uint8_t *mask, const Window &w) {
    __m128i m;
    if constexpr (N == 16) {
      m = _mm_loadu_si128(reinterpret_cast<const __m128i *>(mask));
    } else if constexpr (N == 8) {
      m = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(mask));
    } else {
      static_assert(N == 4);
      int32_t four;
      std::memcpy(&four, mask, 4);
      m = _mm_cvtsi32_si128(four);
    }
    const __m128i above_lo = _mm_cmpeq_epi8(_mm_max_epu8(m, w.lo), m);
    const __m128i below_hi = _mm_cmpeq_epi8(_mm_min_epu8(m, w.hi), m);
    const uint32_t bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(above_lo, below_hi)));
    return N == 16 ? bits : bits & ((1u << N) - 1);
  }
};

// Where the start steps come from. The table MaskFade fills is
// levels[m] = (m * spread) >> 8; when the call's table is exactly that
// (BlendRowArgs::level_spread, worked out once per call), the
// start steps are worked out in the lanes (a multiply and a shift), since a
// lookup per pixel costs more than the whole blend. Any other table is
// looked up.
struct LevelSource {
  const int32_t *table;
  __m128i spread;  // low 16 bits of each 32-bit lane, for _mm_madd_epi16
};

LevelSource level_source(const BlendRowArgs &a) { return {a.levels, _mm_set1_epi32(a.level_spread)}; }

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

// The groups of blend_loop.h: the row's set-up, then one group at a time.
template <bool Computed>
struct Group32 {
  static constexpr int kPixels = 4, kBytes = 4, kReach = 0;
  __m128i key, step;
  LevelSource src;
  explicit Group32(const BlendRowArgs &a)
      : key(_mm_set1_epi32(static_cast<int>(a.key))), step(_mm_set1_epi32(a.step)), src(level_source(a)) {}
  void operator()(const RowStart &p, uint32_t in_window) const {
    blend4_32<Computed>(p.dst, p.bg, p.over, p.mask, static_cast<int>(in_window), key, src, step);
  }
};

template <bool Computed>
struct Group16 {
  static constexpr int kPixels = 8, kBytes = 2, kReach = 0;
  // A 16-bit pixel is compared with the key widened with zeros, so a key
  // above 0xFFFF matches none.
  bool key_can_match;
  __m128i key, step;
  Channels16 ch;
  LevelSource src;
  explicit Group16(const BlendRowArgs &a)
      : key_can_match(a.key <= 0xFFFFu),
        key(_mm_set1_epi16(static_cast<short>(a.key & 0xFFFF))), step(_mm_set1_epi32(a.step)),
        ch(channels16(a.masks)), src(level_source(a)) {}
  void operator()(const RowStart &p, uint32_t in_window) const {
    blend8_16<Computed>(p.dst, p.bg, p.over, p.mask, static_cast<int>(in_window), key_can_match, key, ch, src, step);
  }
};

}  // namespace

void BlendRow32_SSE2(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                     const BlendRowArgs &a) {
  blend_row<Vec128, Group32>(BlendRow32_C, dst, bg, over, mask, width, a);
}

void BlendRow16_SSE2(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                     const BlendRowArgs &a) {
  blend_row<Vec128, Group16>(BlendRow16_C, dst, bg, over, mask, width, a);
}

}  // namespace qel

#endif  // QEL_WIDE_BLEND_ROWS
