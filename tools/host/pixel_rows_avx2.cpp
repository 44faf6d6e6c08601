// pixel_rows_avx2.cpp - the rows of pixel_rows.h in AVX2.
//
// This file alone is compiled with -mavx2; pixel_rows() hands its rows out
// only where CPUID shows AVX2. Each row works in groups of 8 or 16 pixels
// whose loads and stores cover exactly the group's bytes, and hands the
// last pixels, fewer than a group, to the plain row.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "pixel_rows.h"

namespace qel {
namespace {

// 24 bytes (eight 3-byte pixels) from p: bytes 0-11 in the low half's first
// 12 bytes, 12-23 in the high half's last 12 (reads exactly 24 bytes).
inline __m256i load24(const uint8_t *p) {
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Twelve bytes at the bottom of each half (the top four 0) to 24 bytes at p.
inline void store24(uint8_t *p, __m256i v) {
  const __m128i a = _mm256_castsi256_si128(v), b = _mm256_extracti128_si256(v, 1);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm_or_si128(a, _mm_slli_si128(b, 12)));
  _mm_storel_epi64(reinterpret_cast<__m128i *>(p + 16), _mm_srli_si128(b, 4));
}

// Four pieces of 12 bytes (top four 0) to 48 bytes at p.
inline void store48(uint8_t *p, __m128i a, __m128i b, __m128i c, __m128i d) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm_or_si128(a, _mm_slli_si128(b, 12)));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(p + 16), _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(p + 32), _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
}

// Eight R, G, B pixels as 32-bit lanes: byte 0 from pixel byte 2 and so on
// as `turn` says (`turn` true: B, G, R, 0; false: R, G, B, 0).
template <bool Turn>
inline __m256i rgb_lanes(const uint8_t *p) {
  const __m256i shuffle =
      Turn ? _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1,  //
                              6, 5, 4, -1, 9, 8, 7, -1, 12, 11, 10, -1, 15, 14, 13, -1)
           : _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                              4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  return _mm256_shuffle_epi8(load24(p), shuffle);
}

// Pixel lanes of 4 bytes to 12 bytes per half: bytes 2, 1, 0 of each (Turn)
// or 0, 1, 2.
template <bool Turn>
inline __m256i pack_lanes(__m256i v) {
  const __m256i shuffle =
      Turn ? _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                              2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1)
           : _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                              0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  return _mm256_shuffle_epi8(v, shuffle);
}

void rgb_from32(const uint8_t *in, uint8_t *out, int64_t pixels) {
  int64_t x = 0;
  for (; x + 8 <= pixels; x += 8)
    store24(out + 3 * x, pack_lanes<true>(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 4 * x))));
  plain_pixel_rows().rgb_from[2](in + 4 * x, out + 3 * x, pixels - x);
}

void rgb_to32(const uint8_t *in, uint8_t *out, int64_t pixels) {
  int64_t x = 0;
  for (; x + 8 <= pixels; x += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 4 * x), rgb_lanes<true>(in + 3 * x));
  plain_pixel_rows().rgb_to[2](in + 3 * x, out + 4 * x, pixels - x);
}

void swap24(const uint8_t *in, uint8_t *out, int64_t pixels) {
  int64_t x = 0;
  for (; x + 8 <= pixels; x += 8) store24(out + 3 * x, pack_lanes<true>(rgb_lanes<false>(in + 3 * x)));
  plain_pixel_rows().rgb_to[1](in + 3 * x, out + 3 * x, pixels - x);
}

// c * 255 / ((1 << W) - 1) rounded to nearest, for a W-bit channel in each
// 16-bit lane: (c * 527 + 23) >> 6 for 5 bits, (c * 259 + 33) >> 6 for 6,
// equal to the host rule (c * 255 + 15) / 31 and (c * 255 + 31) / 63 for
// every channel value (the tests compare every pixel value with the plain
// row).
template <int W>
inline __m256i expand(__m256i c) {
  const short mul = W == 5 ? 527 : 259, add = W == 5 ? 23 : 33;
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(c, _mm256_set1_epi16(mul)), _mm256_set1_epi16(add)), 6);
}

void rgb_from16(const uint8_t *in, uint8_t *out, int64_t pixels) {
  int64_t x = 0;
  for (; x + 16 <= pixels; x += 16) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 2 * x));
    const __m256i r = expand<5>(_mm256_srli_epi16(p, 11));
    const __m256i g = expand<6>(_mm256_and_si256(_mm256_srli_epi16(p, 5), _mm256_set1_epi16(63)));
    const __m256i b = expand<5>(_mm256_and_si256(p, _mm256_set1_epi16(31)));
    const __m256i rg = _mm256_or_si256(r, _mm256_slli_epi16(g, 8));
    // R, G, B, 0 lanes: pixels 0-3 and 8-11, then 4-7 and 12-15.
    const __m256i lo = pack_lanes<false>(_mm256_unpacklo_epi16(rg, b));
    const __m256i hi = pack_lanes<false>(_mm256_unpackhi_epi16(rg, b));
    store48(out + 3 * x, _mm256_castsi256_si128(lo), _mm256_castsi256_si128(hi), _mm256_extracti128_si256(lo, 1),
            _mm256_extracti128_si256(hi, 1));
  }
  plain_pixel_rows().rgb_from[0](in + 2 * x, out + 3 * x, pixels - x);
}

// c * M / 255 truncated, for c <= 255 in 16-bit lanes: c * M < 2^16, and
// for every 16-bit v, v / 255 is (v * 0x8081) >> 23.
template <int M>
inline __m256i scale_down(__m256i c) {
  const __m256i v = _mm256_mullo_epi16(c, _mm256_set1_epi16(M));
  return _mm256_srli_epi16(_mm256_mulhi_epu16(v, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

// Eight R, G, B pixels as 5-6-5 in 32-bit lanes.
inline __m256i to565_lanes(const uint8_t *p) {
  const __m256i v = rgb_lanes<false>(p);
  // R in the low 16 bits of a lane and B in the high 16 take 31; G takes 63.
  const __m256i rb = scale_down<31>(_mm256_and_si256(v, _mm256_set1_epi32(0x00FF00FF)));
  const __m256i g = scale_down<63>(_mm256_and_si256(_mm256_srli_epi32(v, 8), _mm256_set1_epi32(0xFF)));
  const __m256i r = _mm256_and_si256(_mm256_slli_epi32(rb, 11), _mm256_set1_epi32(0xF800));
  return _mm256_or_si256(_mm256_or_si256(r, _mm256_slli_epi32(g, 5)), _mm256_srli_epi32(rb, 16));
}

void rgb_to16(const uint8_t *in, uint8_t *out, int64_t pixels) {
  int64_t x = 0;
  for (; x + 16 <= pixels; x += 16) {
    const __m256i a = to565_lanes(in + 3 * x), b = to565_lanes(in + 3 * x + 24);
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 2 * x), packed);
  }
  plain_pixel_rows().rgb_to[0](in + 3 * x, out + 2 * x, pixels - x);
}

// The choice 32 bytes at a time; the bytes before the first whole group
// of the streaming form's aligned stores, and the last, fewer than a group,
// by the plain row.
inline __m256i chosen(const uint8_t *from, const uint8_t *to, const uint8_t *mark, size_t i) {
  const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(mark + i));
  const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + i));
  const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(to + i));
  return _mm256_or_si256(_mm256_and_si256(t, m), _mm256_andnot_si256(m, f));
}

void choose(uint8_t *out, const uint8_t *from, const uint8_t *to, const uint8_t *mark, size_t n) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32) _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), chosen(from, to, mark, i));
  plain_pixel_rows().choose(out + i, from + i, to + i, mark + i, n - i);
}

// Bytes before out's first 32-byte boundary, at most n.
inline size_t to_boundary(const uint8_t *out, size_t n) {
  return std::min(n, static_cast<size_t>(-reinterpret_cast<uintptr_t>(out) & 31u));
}

void choose_streaming(uint8_t *out, const uint8_t *from, const uint8_t *to, const uint8_t *mark, size_t n) {
  size_t i = to_boundary(out, n);
  plain_pixel_rows().choose(out, from, to, mark, i);
  for (; i + 32 <= n; i += 32) _mm256_stream_si256(reinterpret_cast<__m256i *>(out + i), chosen(from, to, mark, i));
  plain_pixel_rows().choose(out + i, from + i, to + i, mark + i, n - i);
}

void copy_streaming(uint8_t *out, const uint8_t *in, size_t n) {
  size_t i = to_boundary(out, n);
  std::memcpy(out, in, i);
  for (; i + 32 <= n; i += 32)
    _mm256_stream_si256(reinterpret_cast<__m256i *>(out + i),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i)));
  std::memcpy(out + i, in + i, n - i);
}

void end_streaming() { _mm_sfence(); }

void copy(uint8_t *out, const uint8_t *in, size_t n) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32)
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i)));
  std::memcpy(out + i, in + i, n - i);
}

constexpr PixelRows kAvx2 = {"avx2",           {rgb_from16, swap24, rgb_from32}, {rgb_to16, swap24, rgb_to32},
                             choose,           choose_streaming,
                             copy,             copy_streaming,   end_streaming};

}  // namespace

const PixelRows *avx2_pixel_rows() { return &kAvx2; }

}  // namespace qel
