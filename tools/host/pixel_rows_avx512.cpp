// pixel_rows_avx512.cpp - the rows out of the frame layouts with AVX-512's
// byte permutes (VBMI) and masked stores.
//
// This file alone is compiled for AVX-512 F, BW and VBMI; pixel_rows() hands
// its rows out only where CPUID shows all three. Two-table byte permutes put
// the R, G, B of 64 pixels in place for three whole stores. Into the frame
// layouts (once per transition, not per frame) the AVX2 rows serve.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "pixel_rows.h"

namespace qel {
namespace {

// A row is worked in groups of 64 pixels, whose 192 bytes of R, G, B are
// three whole, aligned 64-byte stores: no store straddles a cache line, and
// a large frame's stores bypass the cache altogether (non-temporal), as a
// memcpy of that size does. The pixels before the first aligned group and
// after the last go to the plain row.
constexpr int kGroup = 64;

// Output byte j of store k (0 ... 2) of a group comes from byte idx[j] of
// two 64-byte loads side by side (0 ... 127), made by `at`(pixel, channel)
// less the first load's offset `from`(k).
template <class At, class From>
constexpr std::array<std::array<uint8_t, 64>, 3> permutes(At at, From from) {
  std::array<std::array<uint8_t, 64>, 3> idx{};
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 64; ++j) {
      const int o = 64 * k + j;
      idx[k][j] = static_cast<uint8_t>(at(o / 3, o % 3) - from(k));
    }
  return idx;
}

inline __m512i indices(const std::array<uint8_t, 64> &i) { return _mm512_loadu_si512(i.data()); }

// B, G, R, X to R, G, B: pixel p's byte c is byte 4p + 2 - c; store k draws
// on the 128 bytes from 64k on.
constexpr auto kFrom32 = permutes([](int p, int c) { return 4 * p + 2 - c; }, [](int k) { return 64 * k; });
// B, G, R to R, G, B: byte 3p + 2 - c; store k draws on bytes 64k - 2 ...
// 64k + 65, so its loads start 2 bytes early (but the first, at 0).
constexpr int swap_from(int k) { return k == 0 ? 0 : 64 * k - 2; }
constexpr auto kSwap24 = permutes([](int p, int c) { return 3 * p + 2 - c; }, swap_from);
// From 16-bit lanes R | G << 8 (first table) and B (second, at 64 on) of 32
// pixels: R and G of pixel q at bytes 2q and 2q + 1, B at 64 + 2q. Store k
// draws on pixels 16k ... 16k + 31 (store 1 on the halves of two).
constexpr auto kFrom16 = permutes([](int p, int c) { return c < 2 ? 2 * p + c : 64 + 2 * p; },
                                  [](int k) { return 32 * k; });  // 16k pixels, 2 bytes each

// Frames larger than this go out with non-temporal stores.
constexpr int64_t kStreamBytes = int64_t{16} << 20;

// Pixels before the first group whose output starts on a 64-byte line: the
// output advances 3 bytes a pixel, and 3 * 43 = 1 (mod 64).
inline int64_t lead_in(const uint8_t *out) {
  const unsigned misalign = static_cast<unsigned>(-reinterpret_cast<uintptr_t>(out)) & 63u;
  return (misalign * 43u) & 63u;
}

// The groups of a row: `group`(x) gives the three stores of pixels x ...
// x + 63; `reach` pixels past a group may be read. Returns the first pixel
// left over.
template <class Group>
int64_t each_group(uint8_t *out, int64_t pixels, int64_t reach, Group group) {
  const int64_t first = lead_in(out);
  const bool stream = pixels * 3 > kStreamBytes;
  int64_t x = first;
  for (; x + kGroup + reach <= pixels; x += kGroup) {
    __m512i v[3];
    group(x, v);
    auto *line = reinterpret_cast<__m512i *>(out + 3 * x);
    for (int k = 0; k < 3; ++k) {
      if (stream) _mm512_stream_si512(line + k, v[k]);
      else _mm512_store_si512(line + k, v[k]);
    }
  }
  if (stream) _mm_sfence();
  return x;
}

// The plain row for [0, first) and [x, pixels).
template <int Bytes>
void plain_ends(PixelRow plain, const uint8_t *in, uint8_t *out, int64_t pixels, int64_t x) {
  const int64_t first = std::min(lead_in(out), pixels);
  x = std::clamp(x, first, pixels);  // no group ran: x may lie anywhere past first
  plain(in, out, first);
  plain(in + Bytes * x, out + 3 * x, pixels - x);
}

void rgb_from32(const uint8_t *in, uint8_t *out, int64_t pixels) {
  static const __m512i idx[3] = {indices(kFrom32[0]), indices(kFrom32[1]), indices(kFrom32[2])};
  const int64_t x = each_group(out, pixels, 0, [&](int64_t at, __m512i v[3]) {
    const uint8_t *p = in + 4 * at;
    for (int k = 0; k < 3; ++k)
      v[k] = _mm512_permutex2var_epi8(_mm512_loadu_si512(p + 64 * k), idx[k], _mm512_loadu_si512(p + 64 * k + 64));
  });
  plain_ends<4>(plain_pixel_rows().rgb_from[2], in, out, pixels, x);
}

void swap24(const uint8_t *in, uint8_t *out, int64_t pixels) {
  static const __m512i idx[3] = {indices(kSwap24[0]), indices(kSwap24[1]), indices(kSwap24[2])};
  // Store 2's loads reach bytes 126 ... 253 of a group of 192: 21 pixels on.
  const int64_t x = each_group(out, pixels, 21, [&](int64_t at, __m512i v[3]) {
    const uint8_t *p = in + 3 * at;
    for (int k = 0; k < 3; ++k)
      v[k] = _mm512_permutex2var_epi8(_mm512_loadu_si512(p + swap_from(k)), idx[k],
                                      _mm512_loadu_si512(p + swap_from(k) + 64));
  });
  plain_ends<3>(plain_pixel_rows().rgb_from[1], in, out, pixels, x);
}

// The 5- and 6-bit expansions of pixel_rows_avx2.cpp, 32 lanes at a time.
template <int W>
inline __m512i expand(__m512i c) {
  const short mul = W == 5 ? 527 : 259, add = W == 5 ? 23 : 33;
  return _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(c, _mm512_set1_epi16(mul)), _mm512_set1_epi16(add)), 6);
}

// 32 pixels of 5-6-5 as R | G << 8 and B in 16-bit lanes.
inline void expand565(const uint8_t *p, __m512i &rg, __m512i &b) {
  const __m512i v = _mm512_loadu_si512(p);
  const __m512i r = expand<5>(_mm512_srli_epi16(v, 11));
  const __m512i g = expand<6>(_mm512_and_si512(_mm512_srli_epi16(v, 5), _mm512_set1_epi16(63)));
  b = expand<5>(_mm512_and_si512(v, _mm512_set1_epi16(31)));
  rg = _mm512_or_si512(r, _mm512_slli_epi16(g, 8));
}

void rgb_from16(const uint8_t *in, uint8_t *out, int64_t pixels) {
  static const __m512i idx[3] = {indices(kFrom16[0]), indices(kFrom16[1]), indices(kFrom16[2])};
  const int64_t x = each_group(out, pixels, 0, [&](int64_t at, __m512i v[3]) {
    __m512i rg[3], b[3];
    expand565(in + 2 * at, rg[0], b[0]);
    expand565(in + 2 * at + 64, rg[2], b[2]);
    // Pixels 16 ... 47: the upper half of the first 32 and the lower of the next.
    rg[1] = _mm512_maskz_alignr_epi64(0xFF, rg[2], rg[0], 4);
    b[1] = _mm512_maskz_alignr_epi64(0xFF, b[2], b[0], 4);
    for (int k = 0; k < 3; ++k) v[k] = _mm512_permutex2var_epi8(rg[k], idx[k], b[k]);
  });
  plain_ends<2>(plain_pixel_rows().rgb_from[0], in, out, pixels, x);
}

// (to & mark) | (from & ~mark) is one ternary-logic instruction (0xCA: the
// first operand chooses between the second and the third). A row runs in
// groups of 64 bytes; the streaming form's groups are its output's cache
// lines, so that every store but the first and the last is a whole, aligned
// line. The bytes outside whole groups go through masked loads and stores.
inline __m512i chosen(const uint8_t *from, const uint8_t *to, const uint8_t *mark, size_t i, __mmask64 k) {
  return _mm512_ternarylogic_epi32(_mm512_maskz_loadu_epi8(k, mark + i), _mm512_maskz_loadu_epi8(k, to + i),
                                   _mm512_maskz_loadu_epi8(k, from + i), 0xCA);
}

// The first n bytes of a group (n < 64).
inline __mmask64 first_bytes(size_t n) { return (uint64_t{1} << n) - 1; }

template <bool Stream, class Group>
inline void each_line(uint8_t *out, size_t n, Group group) {
  size_t i = 0;
  if (Stream) {
    i = std::min(n, static_cast<size_t>(-reinterpret_cast<uintptr_t>(out) & 63u));
    if (i) _mm512_mask_storeu_epi8(out, first_bytes(i), group(0, first_bytes(i)));
  }
  for (; i + 64 <= n; i += 64) {
    const __m512i v = group(i, ~__mmask64{0});
    if (Stream) _mm512_stream_si512(reinterpret_cast<__m512i *>(out + i), v);
    else _mm512_storeu_si512(out + i, v);
  }
  if (i < n) _mm512_mask_storeu_epi8(out + i, first_bytes(n - i), group(i, first_bytes(n - i)));
}

template <bool Stream>
void choose(uint8_t *out, const uint8_t *from, const uint8_t *to, const uint8_t *mark, size_t n) {
  each_line<Stream>(out, n, [&](size_t i, __mmask64 k) { return chosen(from, to, mark, i, k); });
}

void end_streaming() { _mm_sfence(); }

template <bool Stream>
void copy(uint8_t *out, const uint8_t *in, size_t n) {
  each_line<Stream>(out, n, [&](size_t i, __mmask64 k) { return _mm512_maskz_loadu_epi8(k, in + i); });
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
    r.choose = choose<false>;
    r.choose_streaming = choose<true>;
    r.copy = copy<false>;
    r.copy_streaming = copy<true>;
    r.end_streaming = end_streaming;
    return r;
  }();
  return &rows;
}

}  // namespace qel
