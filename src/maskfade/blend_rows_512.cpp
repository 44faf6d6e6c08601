// blend_rows_512.cpp - the 32-bit (bytewise layout), 24-bit and 5-6-5
// mask-blend rows in 512-bit vectors: sixteen pixels a group (thirty-two at
// 16 bits), every choice a mask register.
//
// This file alone is compiled with -mavx512f -mavx512bw -mavx512vl, and its
// rows run only once CPUID has shown all three. The steps and the arithmetic
// are those of the 256-bit rows (blend_rows_256.h), twice as wide, with the
// window, key and blend choices held in mask registers: the window of 64
// mask bytes at once (a block with none in it costs that one test), then per
// group of 16 pixels the key, the levels (computed from the spread, or
// gathered from the table), the blend where some pixel blends, and one store
// masked to the due pixels. A 24-bit group's 48 bytes are spread into 32-bit
// lanes (a dword permute, then a byte shuffle in each 128-bit lane) and
// blended as 32-bit pixels, then packed back and stored at byte grain. The
// last pixels of a row go through masked loads and the same steps, so
// nothing is read or written past the row.
#include "maskfade/blend_row.h"

#if defined(QEL_WIDE_BLEND_ROWS)

// GCC 12's AVX-512 headers start the results of unmasked forms from an
// undefined vector initialised from itself, which -Wmaybe-uninitialized
// reports once inlined; the vector is never read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include "maskfade/bytes24.h"

namespace qel {
namespace {

struct Row32 {
  __m512i key, step, spread, window_lo, window_hi;
  const int32_t *table;
};

// The bytes of sixteen 3-byte pixels for a set of them (bytes24.h).
inline uint64_t bytes24(uint32_t pixels) {
  return kBytes24[pixels & 0xFF] | uint64_t{kBytes24[(pixels >> 8) & 0xFF]} << 24;
}

// Sixteen pixels of B bytes from p as 32-bit lanes (24-bit ones spread, byte
// 3 zero); `lanes`: the pixels that may be read (all, outside a row's end).
template <int B, bool Tail>
inline __m512i load_pixels(const uint8_t *p, __mmask16 lanes) {
  if constexpr (B == 4) {
    return Tail ? _mm512_maskz_loadu_epi32(lanes, p) : _mm512_loadu_si512(p);
  } else {
    const __m512i raw = Tail ? _mm512_maskz_loadu_epi8(bytes24(lanes), p) : _mm512_loadu_si512(p);
    // Lane k (128 bits) takes bytes 12k ... 12k + 15, then each pixel's 3.
    const __m512i quads = _mm512_permutexvar_epi32(
        _mm512_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12), raw);
    return _mm512_shuffle_epi8(quads, _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1,
                                                                            9, 10, 11, -1)));
  }
}

// Sixteen pixels of 32-bit lanes to dst, only the `due` ones.
template <int B>
inline void store_pixels(uint8_t *dst, __m512i v, __mmask16 due) {
  if constexpr (B == 4) {
    if (due == 0xFFFF)
      _mm512_storeu_si512(dst, v);
    else
      _mm512_mask_storeu_epi32(dst, due, v);
  } else {
    // Each lane's 12 pixel bytes first, then the lanes' twelve side by side.
    const __m512i packed = _mm512_shuffle_epi8(
        v, _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1)));
    const __m512i joined = _mm512_permutexvar_epi32(
        _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 15, 15, 15), packed);
    _mm512_mask_storeu_epi8(dst, bytes24(due), joined);
  }
}

// b + floor((o - b) * l / 256) on 16-bit lanes, with l7 = l << 7 and
// l <= 255: the high half of 2(o - b) * (l << 7) is that floor exactly.
inline __m512i lerp16(__m512i b, __m512i o, __m512i l7) {
  const __m512i d = _mm512_sub_epi16(o, b);
  return _mm512_add_epi16(b, _mm512_mulhi_epi16(_mm512_add_epi16(d, d), l7));
}

// Sixteen pixels from x on; `in_window`: which of them lie in the window;
// `lanes`: which may be read at all (every one but in the row's last group).
template <int B, bool Computed, bool Tail>
inline void group16(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, __mmask16 in_window,
                    __mmask16 lanes, const Row32 &r) {
  const __m512i o = load_pixels<B, Tail>(over, lanes);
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
    const __m512i b = load_pixels<B, Tail>(bg, lanes);
    // Bytes 0 and 2 of a pixel in the low halves of its 16-bit lanes, 1 and
    // 3 (shifted down) in the others, each lane with the pixel's level << 7.
    const __m512i l7 = _mm512_mullo_epi32(level, _mm512_set1_epi32(0x00800080));
    const __m512i low = _mm512_set1_epi16(0xFF);
    const __m512i even = lerp16(_mm512_and_si512(b, low), _mm512_and_si512(o, low), l7);
    const __m512i odd = lerp16(_mm512_srli_epi16(b, 8), _mm512_srli_epi16(o, 8), l7);
    // even | (odd << 8 & 0xFF00): byte 3, outside the masks, comes out 0
    // (a 24-bit pixel does not store it).
    const __m512i mixed =
        _mm512_ternarylogic_epi32(even, _mm512_slli_epi32(odd, 8), _mm512_set1_epi32(0xFF00), 0xF8);
    out = _mm512_mask_mov_epi32(o, blends, mixed);
  }
  store_pixels<B>(dst, out, due);
}

// Bit i set where mask byte i of the 64 from `mask` (of `lanes`) lies in the window.
template <class Row>
inline __mmask64 window64(const uint8_t *mask, __mmask64 lanes, const Row &r) {
  const __m512i m = _mm512_maskz_loadu_epi8(lanes, mask);
  return _mm512_mask_cmpge_epu8_mask(_mm512_cmple_epu8_mask(m, r.window_hi) & lanes, m, r.window_lo);
}

template <int B, bool Computed>
[[gnu::noinline]] void blend_row(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask,
                                 int32_t width, const Row32 &r) {
  // A 24-bit group's loads read 64 bytes for its 48: 6 pixels past it must
  // lie in the row.
  constexpr int32_t kReach = B == 3 ? 6 : 0;
  int32_t x = 0;
  for (; x + 64 + kReach <= width; x += 64) {
    const __mmask64 bits = window64(mask + x, ~__mmask64{0}, r);
    if (bits == 0) continue;
    for (int g = 0; g < 4; ++g) {
      const __mmask16 in_window = static_cast<__mmask16>(bits >> (16 * g));
      const int32_t at = x + 16 * g;
      if (in_window != 0)
        group16<B, Computed, false>(dst + B * at, bg + B * at, over + B * at, mask + at, in_window, 0xFFFF, r);
    }
  }
  for (; x < width; x += 16) {
    const int32_t n = width - x < 16 ? width - x : 16;
    const __mmask16 lanes = static_cast<__mmask16>((1u << n) - 1);
    const __mmask16 in_window = static_cast<__mmask16>(window64(mask + x, lanes, r));
    if (in_window != 0)
      group16<B, Computed, true>(dst + B * x, bg + B * x, over + B * x, mask + x, in_window, lanes, r);
  }
}

template <int B>
void blend_row_of(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                  const BlendRowArgs &a, uint32_t key) {
  if (width <= 0) return;
  const Row32 r{_mm512_set1_epi32(static_cast<int>(key)),
                _mm512_set1_epi32(a.step),
                _mm512_set1_epi32(a.level_spread),
                _mm512_set1_epi8(static_cast<char>(a.window.lo)),
                _mm512_set1_epi8(static_cast<char>(a.window.hi)),
                a.levels};
  if (a.level_spread >= 0)
    blend_row<B, true>(dst, bg, over, mask, width, r);
  else
    blend_row<B, false>(dst, bg, over, mask, width, r);
}

// ---- 5-6-5: thirty-two pixels a group, the start steps in 16-bit lanes ----
//
// The 16-bit rows' steps (blend_rows_256.h): a pixel blends where its start
// step (m * spread) >> 8 lies in [step - 255, step], held to the 16-bit
// range. A level table that is not MaskFade's own goes to the 256-bit row,
// which gathers it.

struct Row565 {
  bool key_can_match;  // a 16-bit pixel is compared with the key widened with zeros
  __m512i key, spread, first, last, step16, window_lo, window_hi;
};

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


[[gnu::noinline]] void blend_row565(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask,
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

void BlendRow32_AVX512(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                       const BlendRowArgs &a) {
  blend_row_of<4>(dst, bg, over, mask, width, a, a.key);
}

// The 24-bit key compares with the lane as the key value with its bytes
// turned round (the first byte in memory is the key's most significant); a
// key with any of bits 24-31 set matches no pixel, and no lane has byte 3 set.
void BlendRow24_AVX512x16(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                          const BlendRowArgs &a) {
  const uint32_t k = a.key;
  const uint32_t key = k > 0xFFFFFFu ? 0xFFFFFFFFu : ((k & 0xFF) << 16) | (k & 0xFF00) | (k >> 16);
  blend_row_of<3>(dst, bg, over, mask, width, a, key);
}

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
  blend_row565(dst, bg, over, mask, width, r);
}

}  // namespace qel

#endif  // QEL_WIDE_BLEND_ROWS
