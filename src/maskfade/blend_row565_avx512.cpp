// blend_row565_avx512.cpp - the 16-bit mask-blend row for 5-6-5 pictures in
// 512-bit vectors: thirty-two pixels a group, every choice a mask register.
//
// This file alone is compiled with -mavx512f -mavx512bw -mavx512vl, and its
// row runs only once CPUID has shown all three. The steps and the
// arithmetic are those of the 256-bit 16-bit rows (blend_rows_256.h, start
// steps worked out in 16-bit lanes), twice as wide: the window of 64 mask
// bytes at once, then per group of 32 pixels the key, the start steps, the
// three channels' lerps where some pixel blends, and one store masked to the
// due pixels; the row's last pixels through masked loads. A level table that
// is not MaskFade's own formula goes to the 256-bit row, which gathers it.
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

struct Row565 {
  bool key_can_match;  // a 16-bit pixel is compared with the key widened with zeros
  __m512i key, spread, first, last, step16, window_lo, window_hi;
};

// b + floor((o - b) * l / 256) on 16-bit lanes, l7 = l << 7, l <= 255.
inline __m512i lerp16(__m512i b, __m512i o, __m512i l7) {
  const __m512i d = _mm512_sub_epi16(o, b);
  return _mm512_add_epi16(b, _mm512_mulhi_epi16(_mm512_add_epi16(d, d), l7));
}

// One channel of W bits at bit S, blended and put back in place.
template <int S, int W>
inline __m512i mix_channel(__m512i b, __m512i o, __m512i l7) {
  __m512i cb, co;
  if constexpr (S + W == 16) {
    cb = _mm512_srli_epi16(b, S), co = _mm512_srli_epi16(o, S);
  } else {
    const __m512i field = _mm512_set1_epi16(static_cast<short>((1 << W) - 1));
    cb = _mm512_and_si512(S ? _mm512_srli_epi16(b, S) : b, field);
    co = _mm512_and_si512(S ? _mm512_srli_epi16(o, S) : o, field);
  }
  const __m512i r = lerp16(cb, co, l7);
  return S ? _mm512_slli_epi16(r, S) : r;
}

// Thirty-two pixels from x on; `in_window`: which lie in the window;
// `lanes`: which may be read (every one but in the row's last group).
template <bool Tail>
inline void group32(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, __mmask32 in_window,
                    __mmask32 lanes, const Row565 &r) {
  const __m512i o = Tail ? _mm512_maskz_loadu_epi16(lanes, over) : _mm512_loadu_si512(over);
  const __mmask32 due = r.key_can_match ? _mm512_mask_cmpneq_epi16_mask(in_window, o, r.key) : in_window;
  if (due == 0) return;
  const __m256i m8 = Tail ? _mm256_maskz_loadu_epi8(lanes, mask) : _mm256_loadu_si256(reinterpret_cast<const __m256i *>(mask));
  // Start steps (m * spread) >> 8, all below 2^15: the high half shifted up
  // by 8 joined with the low half shifted down by 8. A pixel blends where its
  // start lies in [step - 255, step] (held to the 16-bit range), at level
  // step - start in the low 16 bits; the others take the overlay whole.
  const __m512i m = _mm512_cvtepu8_epi16(m8);
  const __m512i lo = _mm512_mullo_epi16(m, r.spread), hi = _mm512_mulhi_epu16(m, r.spread);
  const __m512i start = _mm512_or_si512(_mm512_slli_epi16(hi, 8), _mm512_srli_epi16(lo, 8));
  const __mmask32 outside = _mm512_cmpgt_epi16_mask(r.first, start) | _mm512_cmpgt_epi16_mask(start, r.last);
  const __mmask32 blends = due & ~outside;
  __m512i out = o;
  if (blends) {
    const __m512i b = Tail ? _mm512_maskz_loadu_epi16(blends, bg) : _mm512_loadu_si512(bg);
    const __m512i l7 = _mm512_slli_epi16(_mm512_sub_epi16(r.step16, start), 7);
    const __m512i mixed = _mm512_or_si512(_mm512_or_si512(mix_channel<11, 5>(b, o, l7), mix_channel<5, 6>(b, o, l7)),
                                          mix_channel<0, 5>(b, o, l7));
    out = _mm512_mask_mov_epi16(o, blends, mixed);
  }
  if (!Tail && due == 0xFFFFFFFFu)
    _mm512_storeu_si512(dst, out);
  else
    _mm512_mask_storeu_epi16(dst, due, out);
}

// Bit i set where mask byte i of the 64 from `mask` (of `lanes`) lies in the window.
inline __mmask64 window64(const uint8_t *mask, __mmask64 lanes, const Row565 &r) {
  const __m512i m = _mm512_maskz_loadu_epi8(lanes, mask);
  return _mm512_mask_cmpge_epu8_mask(_mm512_cmple_epu8_mask(m, r.window_hi) & lanes, m, r.window_lo);
}

[[gnu::noinline]] void blend_row(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask,
                                 int32_t width, const Row565 &r) {
  int32_t x = 0;
  for (; x + 64 <= width; x += 64) {
    const __mmask64 bits = window64(mask + x, ~__mmask64{0}, r);
    if (bits == 0) continue;
    for (int g = 0; g < 2; ++g) {
      const __mmask32 in_window = static_cast<__mmask32>(bits >> (32 * g));
      const int32_t at = x + 32 * g;
      if (in_window != 0)
        group32<false>(dst + 2 * at, bg + 2 * at, over + 2 * at, mask + at, in_window, 0xFFFFFFFFu, r);
    }
  }
  if (x == width) return;
  const int32_t n = width - x;
  const __mmask64 lanes = (__mmask64{1} << n) - 1, bits = window64(mask + x, lanes, r);
  for (int g = 0; 32 * g < n; ++g) {
    const __mmask32 in_window = static_cast<__mmask32>(bits >> (32 * g));
    const int32_t at = x + 32 * g;
    if (in_window != 0)
      group32<true>(dst + 2 * at, bg + 2 * at, over + 2 * at, mask + at, in_window,
                    static_cast<__mmask32>(lanes >> (32 * g)), r);
  }
}

short clamp16(int64_t v) { return static_cast<short>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

}  // namespace

void BlendRow565_AVX512x32(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                           const BlendRowArgs &a) {
  if (width <= 0) return;
  if (a.level_spread < 0) return BlendRow565_AVX512(dst, bg, over, mask, width, a);
  const Row565 r{a.key <= 0xFFFFu,
                 _mm512_set1_epi16(static_cast<short>(a.key & 0xFFFF)),
                 _mm512_set1_epi16(static_cast<short>(a.level_spread)),
                 _mm512_set1_epi16(clamp16(int64_t{a.step} - 255)),
                 _mm512_set1_epi16(clamp16(a.step)),
                 _mm512_set1_epi16(static_cast<short>(static_cast<uint16_t>(static_cast<uint32_t>(a.step)))),
                 _mm512_set1_epi8(static_cast<char>(a.window.lo)),
                 _mm512_set1_epi8(static_cast<char>(a.window.hi))};
  blend_row(dst, bg, over, mask, width, r);
}

}  // namespace qel

#endif  // QEL_WIDE_BLEND_ROWS
