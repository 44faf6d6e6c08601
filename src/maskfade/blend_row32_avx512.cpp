// blend_row32_avx512.cpp - the 32-bit mask-blend row (bytewise layout) in
// 512-bit vectors: sixteen pixels a group, every choice a mask register.
//
// This file alone is compiled with -mavx512f -mavx512bw -mavx512vl, and its
// row runs only once CPUID has shown all three. The steps and the arithmetic
// are those of the 256-bit rows (blend_rows_256.h), twice as wide, with the
// window, key and blend choices held in mask registers: the window of 64
// mask bytes at once (a block with none in it costs that one test), then per
// group of 16 pixels the key, the levels (computed from the spread, or
// gathered from the table), the blend where some pixel blends, and one store
// masked to the due pixels. The last pixels, fewer than a group, go through
// masked loads and the same steps, so nothing is read or written past the
// row.
#include "maskfade/blend_row.h"

#if defined(QEL_WIDE_BLEND_ROWS)

// GCC 12's AVX-512 headers start the results of unmasked forms from an
// undefined vector initialised from itself, which -Wmaybe-uninitialized
// reports once inlined; the vector is never read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

namespace qel {
namespace {

struct Row32 {
  __m512i key, step, spread, window_lo, window_hi;
  const int32_t *table;
};

// b + floor((o - b) * l / 256) on 16-bit lanes, with l7 = l << 7 and
// l <= 255: the high half of 2(o - b) * (l << 7) is that floor exactly.
inline __m512i lerp16(__m512i b, __m512i o, __m512i l7) {
  const __m512i d = _mm512_sub_epi16(o, b);
  return _mm512_add_epi16(b, _mm512_mulhi_epi16(_mm512_add_epi16(d, d), l7));
}

// Sixteen pixels from x on; `in_window`: which of them lie in the window;
// `lanes`: which may be read at all (every one but in the row's last group).
template <bool Computed, bool Tail>
inline void group16(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, __mmask16 in_window,
                    __mmask16 lanes, const Row32 &r) {
  const __m512i o = Tail ? _mm512_maskz_loadu_epi32(lanes, over) : _mm512_loadu_si512(over);
  const __mmask16 due = _mm512_mask_cmpneq_epi32_mask(in_window, o, r.key);
  if (due == 0) return;
  const __m512i m = _mm512_cvtepu8_epi32(Tail ? _mm_maskz_loadu_epi8(lanes, mask)
                                               : _mm_loadu_si128(reinterpret_cast<const __m128i *>(mask)));
  const __m512i start = Computed ? _mm512_srai_epi32(_mm512_mullo_epi32(m, r.spread), 8)
                                 : _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), due, m, r.table, 4);
  const __m512i level = _mm512_sub_epi32(r.step, start);
  // Levels below 256 (read unsigned) blend; the rest take the overlay whole.
  const __mmask16 blends = _mm512_mask_cmplt_epu32_mask(due, level, _mm512_set1_epi32(256));
  __m512i out = o;
  if (blends) {
    const __m512i b = Tail ? _mm512_maskz_loadu_epi32(blends, bg) : _mm512_loadu_si512(bg);
    // Bytes 0 and 2 of a pixel in the low halves of its 16-bit lanes, 1 and
    // 3 (shifted down) in the others, each lane with the pixel's level << 7.
    const __m512i l7 = _mm512_mullo_epi32(level, _mm512_set1_epi32(0x00800080));
    const __m512i low = _mm512_set1_epi16(0xFF);
    const __m512i even = lerp16(_mm512_and_si512(b, low), _mm512_and_si512(o, low), l7);
    const __m512i odd = lerp16(_mm512_srli_epi16(b, 8), _mm512_srli_epi16(o, 8), l7);
    // even | (odd << 8 & 0xFF00): byte 3, outside the masks, comes out 0.
    const __m512i mixed =
        _mm512_ternarylogic_epi32(even, _mm512_slli_epi32(odd, 8), _mm512_set1_epi32(0xFF00), 0xF8);
    out = _mm512_mask_mov_epi32(o, blends, mixed);
  }
  if (due == 0xFFFF)
    _mm512_storeu_si512(dst, out);
  else
    _mm512_mask_storeu_epi32(dst, due, out);
}

// Bit i set where mask byte i of the 64 from `mask` (of `lanes`) lies in the window.
inline __mmask64 window64(const uint8_t *mask, __mmask64 lanes, const Row32 &r) {
  const __m512i m = _mm512_maskz_loadu_epi8(lanes, mask);
  return _mm512_mask_cmpge_epu8_mask(_mm512_cmple_epu8_mask(m, r.window_hi) & lanes, m, r.window_lo);
}

template <bool Computed>
[[gnu::noinline]] void blend_row(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask,
                                 int32_t width, const Row32 &r) {
  int32_t x = 0;
  for (; x + 64 <= width; x += 64) {
    const __mmask64 bits = window64(mask + x, ~__mmask64{0}, r);
    if (bits == 0) continue;
    for (int g = 0; g < 4; ++g) {
      const __mmask16 in_window = static_cast<__mmask16>(bits >> (16 * g));
      const int32_t at = x + 16 * g;
      if (in_window != 0)
        group16<Computed, false>(dst + 4 * at, bg + 4 * at, over + 4 * at, mask + at, in_window, 0xFFFF, r);
    }
  }
  if (x == width) return;
  const int32_t n = width - x;
  const __mmask64 lanes = (__mmask64{1} << n) - 1, bits = window64(mask + x, lanes, r);
  for (int g = 0; 16 * g < n; ++g) {
    const __mmask16 in_window = static_cast<__mmask16>(bits >> (16 * g));
    const int32_t at = x + 16 * g;
    if (in_window != 0)
      group16<Computed, true>(dst + 4 * at, bg + 4 * at, over + 4 * at, mask + at, in_window,
                              static_cast<__mmask16>(lanes >> (16 * g)), r);
  }
}

}  // namespace

void BlendRow32_AVX512(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                       const BlendRowArgs &a) {
  if (width <= 0) return;
  const Row32 r{_mm512_set1_epi32(static_cast<int>(a.key)),
                _mm512_set1_epi32(a.step),
                _mm512_set1_epi32(a.level_spread),
                _mm512_set1_epi8(static_cast<char>(a.window.lo)),
                _mm512_set1_epi8(static_cast<char>(a.window.hi)),
                a.levels};
  if (a.level_spread >= 0)
    blend_row<true>(dst, bg, over, mask, width, r);
  else
    blend_row<false>(dst, bg, over, mask, width, r);
}

}  // namespace qel

#endif  // QEL_WIDE_BLEND_ROWS
