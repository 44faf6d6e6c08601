// pixel_rows_avx512.cpp - the rows out of the frame layouts with AVX-512's
// byte permutes (VBMI) and masked stores.
//
// This file alone is compiled for AVX-512 F, BW and VBMI; pixel_rows() hands
// its rows out only where CPUID shows all three. One byte permute puts 16
// pixels' R, G, B in place and one masked store writes exactly their 48
// bytes; loads are masked to the bytes of the group too. Into the frame
// layouts (once per transition, not per frame) the AVX2 rows serve.
#include <immintrin.h>

#include <array>

#include "pixel_rows.h"

namespace qel {
namespace {

constexpr __mmask64 kBytes48 = (__mmask64{1} << 48) - 1;

// A byte permute's indices as a vector.
inline __m512i indices(const std::array<uint8_t, 64> &i) { return _mm512_loadu_si512(i.data()); }

// out byte j = in byte `at`(j) for the 48 bytes of 16 R, G, B pixels; the
// rest 0 (unused).
template <class F>
constexpr std::array<uint8_t, 64> permute48(F at) {
  std::array<uint8_t, 64> idx{};
  for (int j = 0; j < 48; ++j) idx[j] = static_cast<uint8_t>(at(j / 3, j % 3));
  return idx;
}

// B, G, R, X to R, G, B: pixel p's byte c from byte 4p + 2 - c.
constexpr auto kFrom32 = permute48([](int p, int c) { return 4 * p + 2 - c; });
// B, G, R to R, G, B: from byte 3p + 2 - c.
constexpr auto kSwap24 = permute48([](int p, int c) { return 3 * p + 2 - c; });
// From 16-bit lanes R | G << 8 (the first table) and B (the second, at 64
// on): R and G of pixel p at bytes 2p and 2p + 1, B at 64 + 2p; the second
// 16 pixels of a group at 32 bytes on.
constexpr auto kFrom16Low = permute48([](int p, int c) { return c < 2 ? 2 * p + c : 64 + 2 * p; });
constexpr auto kFrom16High = permute48([](int p, int c) { return c < 2 ? 32 + 2 * p + c : 96 + 2 * p; });

void rgb_from32(const uint8_t *in, uint8_t *out, int64_t pixels) {
  const __m512i idx = indices(kFrom32);
  int64_t x = 0;
  for (; x + 16 <= pixels; x += 16) {
    const __m512i v = _mm512_loadu_si512(in + 4 * x);
    _mm512_mask_storeu_epi8(out + 3 * x, kBytes48, _mm512_maskz_permutexvar_epi8(kBytes48, idx, v));
  }
  plain_pixel_rows().rgb_from[2](in + 4 * x, out + 3 * x, pixels - x);
}

void swap24(const uint8_t *in, uint8_t *out, int64_t pixels) {
  const __m512i idx = indices(kSwap24);
  int64_t x = 0;
  for (; x + 16 <= pixels; x += 16) {
    const __m512i v = _mm512_maskz_loadu_epi8(kBytes48, in + 3 * x);
    _mm512_mask_storeu_epi8(out + 3 * x, kBytes48, _mm512_maskz_permutexvar_epi8(kBytes48, idx, v));
  }
  plain_pixel_rows().rgb_from[1](in + 3 * x, out + 3 * x, pixels - x);
}

// The 5- and 6-bit expansions of pixel_rows_avx2.cpp, 32 lanes at a time.
template <int W>
inline __m512i expand(__m512i c) {
  const short mul = W == 5 ? 527 : 259, add = W == 5 ? 23 : 33;
  return _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(c, _mm512_set1_epi16(mul)), _mm512_set1_epi16(add)), 6);
}

void rgb_from16(const uint8_t *in, uint8_t *out, int64_t pixels) {
  const __m512i low = indices(kFrom16Low), high = indices(kFrom16High);
  int64_t x = 0;
  for (; x + 32 <= pixels; x += 32) {
    const __m512i p = _mm512_loadu_si512(in + 2 * x);
    const __m512i r = expand<5>(_mm512_srli_epi16(p, 11));
    const __m512i g = expand<6>(_mm512_and_si512(_mm512_srli_epi16(p, 5), _mm512_set1_epi16(63)));
    const __m512i b = expand<5>(_mm512_and_si512(p, _mm512_set1_epi16(31)));
    const __m512i rg = _mm512_or_si512(r, _mm512_slli_epi16(g, 8));
    _mm512_mask_storeu_epi8(out + 3 * x, kBytes48, _mm512_permutex2var_epi8(rg, low, b));
    _mm512_mask_storeu_epi8(out + 3 * x + 48, kBytes48, _mm512_permutex2var_epi8(rg, high, b));
  }
  plain_pixel_rows().rgb_from[0](in + 2 * x, out + 3 * x, pixels - x);
}

}  // namespace

const PixelRows *avx512_pixel_rows() {
  static const PixelRows rows = [] {
    const PixelRows *avx2 = avx2_pixel_rows();
    PixelRows r = *avx2;
    r.name = "avx512";
    r.rgb_from[0] = rgb_from16;
    r.rgb_from[1] = swap24;
    r.rgb_from[2] = rgb_from32;
    return r;
  }();
  return &rows;
}

}  // namespace qel
