// blend_rows_vbmi.cpp - the 32-bit (bytewise layout) and 5-6-5 mask-blend
// rows with AVX-512 VBMI's byte permutes: the call's choices looked up per
// mask byte, and the blend in byte multiply-adds.
//
// This file alone is compiled with -mavx512f -mavx512bw -mavx512vl
// -mavx512vbmi, and its rows run only once CPUID has shown all four.
//
// What a drawing call does to a pixel depends on its mask byte alone: the
// window, and the level step - levels[m]. BlendRowArgs holds both per mask
// byte (drawn_as, level_byte), worked out once per call; a row loads them
// as four 64-byte tables each and looks up 64 mask bytes at once (two
// two-table byte permutes and a select on the byte's top bit), where the
// 512-bit rows of blend_rows_512.cpp compute the start step per pixel in
// 32-bit lanes. A block of 64 pixels with no mask byte in the window costs
// two compares; one whose pixels all show the overlay skips the arithmetic.
//
// The blend of a channel at level l in 1 ... 255 is
//   floor((b*256 + (o - b)*l) / 256) = (b*(256 - l) + o*l) >> 8,
// both weights in 1 ... 255. With the pixel bytes taken as signed, b - 128
// and o - 128 (an XOR with 0x80), one multiply-add of unsigned weight bytes
// by signed pixel bytes gives b*(256 - l) + o*l - 32768 in a 16-bit lane,
// never saturating (-32768 ... 32512), whose high byte XOR 0x80 is the
// channel. A pixel's bytes 0, 2 and 1, 3 go in two such vectors that share
// one weight vector; byte 3 enters as 0x80 from both sides and so comes out
// 0, as the formula gives for bits outside the masks. Level 0 (weight 256)
// is the background with byte 3 cleared; levels from 256 up the overlay.
#include "maskfade/blend_row.h"

#if defined(QEL_WIDE_BLEND_ROWS)

// GCC 12's AVX-512 headers start the results of unmasked forms from an
// undefined vector initialised from itself, which -Wmaybe-uninitialized
// reports once inlined (-Wuninitialized for the narrowing conversions); the
// vector is never read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>

#include <array>
#include <cstdint>
#include <type_traits>

namespace qel {
namespace {

// Byte permute indices (0 ... 127 over two vectors), built once.
using Indices = std::array<uint8_t, 64>;

// Group g's weights from the levels (first vector) and 256 - levels
// (second) of 64 pixels: bytes 4p ... 4p + 3 of pixel 16g + p are
// 256 - l, l, 256 - l, l.
constexpr std::array<Indices, 4> kWeights = [] {
  std::array<Indices, 4> t{};
  for (int g = 0; g < 4; ++g)
    for (int j = 0; j < 64; ++j) t[g][j] = static_cast<uint8_t>((j % 2 == 0 ? 64 : 0) + 16 * g + j / 4);
  return t;
}();
// From background (first) and overlay (second) bytes, the pairs (b, o) of
// channel c of every pixel: 16-bit lane 2p + i holds channel `first` + 2i
// of pixel p.
constexpr Indices pairs(int first) {
  Indices t{};
  for (int j = 0; j < 64; ++j) {
    const int lane = j / 2, p = lane / 2, c = first + 2 * (lane % 2);
    t[j] = static_cast<uint8_t>((j % 2 == 0 ? 0 : 64) + 4 * p + c);
  }
  return t;
}
constexpr Indices kEvenChannels = pairs(0), kOddChannels = pairs(1);
// The high bytes of the sums back in pixel order: byte 4p + c from the
// even (first) or odd (second) sums' lane 2p + c / 2.
constexpr Indices kJoin = [] {
  Indices t{};
  for (int j = 0; j < 64; ++j) {
    const int p = j / 4, c = j % 4;
    t[j] = static_cast<uint8_t>((c % 2 == 0 ? 0 : 64) + 4 * p + 2 * (c / 2) + 1);
  }
  return t;
}();

// 5-6-5, thirty-two pixels a group: 16-bit lane p of group g holds
// 256 - l, l of pixel 32g + p.
constexpr std::array<Indices, 2> kWeights565 = [] {
  std::array<Indices, 2> t{};
  for (int g = 0; g < 2; ++g)
    for (int j = 0; j < 64; ++j) t[g][j] = static_cast<uint8_t>((j % 2 == 0 ? 64 : 0) + 32 * g + j / 2);
  return t;
}();

inline __m512i indices(const Indices &i) { return _mm512_loadu_si512(i.data()); }

struct Row {
  bool runs, linear;  // BlendRowArgs's
  __m512i blend_lo, blend_hi, zero_lo, zero_hi, level_base;
  __m512i key, window_lo, window_hi;
  __m512i drawn_as[4], level[4];
  __m512i weights[4], even, odd, join;
  __m512i weights565[2];  // 5-6-5: group g's 16-bit lanes (256 - l, l)
  bool key_can_match;     // 5-6-5: a 16-bit pixel is compared with the key widened with zeros
};

// Entry m of a 256-byte table held in four vectors, for 64 mask bytes.
inline __m512i look_up(const __m512i (&t)[4], __m512i m, __mmask64 high) {
  const __m512i low_half = _mm512_permutex2var_epi8(t[0], m, t[1]);
  const __m512i high_half = _mm512_permutex2var_epi8(t[2], m, t[3]);
  return _mm512_mask_mov_epi8(low_half, high, high_half);
}

// One block's lookups: which of 64 pixels are drawn, blended or at level 0,
// and the levels and their complements to 256.
struct Block {
  __mmask64 drawn, blended, level_zero;
  __m512i level, rest;
};

// The window's two compares first: a block with no byte in it (most of them
// early and late in a fade) skips the lookups.
inline Block block(const uint8_t *mask, __mmask64 lanes, const Row &r) {
  const __m512i m = _mm512_maskz_loadu_epi8(lanes, mask);
  Block b{};
  b.drawn = _mm512_mask_cmpge_epu8_mask(_mm512_cmple_epu8_mask(m, r.window_hi) & lanes, m, r.window_lo);
  if (b.drawn == 0) return b;
  if (r.runs) {
    // Four compares, and the levels by a subtraction where they follow it.
    b.blended = _mm512_mask_cmple_epu8_mask(_mm512_cmpge_epu8_mask(m, r.blend_lo), m, r.blend_hi);
    b.level_zero = _mm512_mask_cmple_epu8_mask(_mm512_cmpge_epu8_mask(m, r.zero_lo), m, r.zero_hi);
    b.level = r.linear ? _mm512_sub_epi8(r.level_base, m) : look_up(r.level, m, _mm512_movepi8_mask(m));
  } else {
    const __mmask64 high = _mm512_movepi8_mask(m);
    const __m512i as = look_up(r.drawn_as, m, high);
    b.drawn = _mm512_test_epi8_mask(as, as) & lanes;
    b.blended = _mm512_test_epi8_mask(as, _mm512_set1_epi8(BlendRowArgs::kBlended));
    b.level_zero = _mm512_test_epi8_mask(as, _mm512_set1_epi8(BlendRowArgs::kLevelZero));
    b.level = look_up(r.level, m, high);
  }
  b.rest = _mm512_sub_epi8(_mm512_setzero_si512(), b.level);
  return b;
}

// Sixteen pixels, group g of a block; `lanes`: which may be read (every one
// but in the row's last group); Blends: whether some pixel of the block
// blends (a block of overlay pixels alone, whose fade is over, skips the
// arithmetic). Every choice a mask and no branch: a drawn group is mostly
// drawn, and branches per pixel set cost more than the work they skip.
template <bool Tail, bool Blends>
inline void group16(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const Block &k, int g, __mmask16 lanes,
                    const Row &r) {
  const __mmask16 drawn = static_cast<__mmask16>(k.drawn >> (16 * g));
  const __m512i o = Tail ? _mm512_maskz_loadu_epi32(lanes, over) : _mm512_loadu_si512(over);
  const __mmask16 due = _mm512_mask_cmpneq_epi32_mask(drawn, o, r.key);
  const __mmask16 blends = due & static_cast<__mmask16>(k.blended >> (16 * g));
  const __mmask16 zero = due & static_cast<__mmask16>(k.level_zero >> (16 * g));
  __m512i out = o;
  if constexpr (Blends) {
    const __m512i b = Tail ? _mm512_maskz_loadu_epi32(lanes, bg) : _mm512_loadu_si512(bg);
    const __m512i low3 = _mm512_set1_epi32(0x00FFFFFF);
    // (x & 0x00FFFFFF) ^ 0x80808080: bytes 0-2 as signed, byte 3 as 0.
    const __m512i bias = _mm512_set1_epi32(static_cast<int>(0x80808080u));
    const __m512i sb = _mm512_ternarylogic_epi32(b, low3, bias, 0x6A);
    const __m512i so = _mm512_ternarylogic_epi32(o, low3, bias, 0x6A);
    const __m512i w = _mm512_permutex2var_epi8(k.level, r.weights[g], k.rest);
    const __m512i even = _mm512_maddubs_epi16(w, _mm512_permutex2var_epi8(sb, r.even, so));
    const __m512i odd = _mm512_maddubs_epi16(w, _mm512_permutex2var_epi8(sb, r.odd, so));
    out = _mm512_mask_xor_epi32(o, blends, _mm512_permutex2var_epi8(even, r.join, odd), bias);
    out = _mm512_mask_and_epi32(out, zero, b, low3);
  }
  if (!Tail && due == 0xFFFF)
    _mm512_storeu_si512(dst, out);
  else
    _mm512_mask_storeu_epi32(dst, due, out);
}

// Thirty-two 5-6-5 pixels, group g of a block. Each field's (b, o) pair
// goes in the two bytes of a 16-bit lane, unsigned 5- and 6-bit values that
// a multiply-add with the weights (256 - l, l) takes as signed bytes:
// cb*(256 - l) + co*l <= 63 * 256, and its high byte is the blended field.
// Every bit of a 5-6-5 pixel lies in a field, so level 0 is the background
// itself.
template <bool Tail, bool Blends>
inline void group565(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const Block &k, int g, __mmask32 lanes,
                     const Row &r) {
  const __mmask32 drawn = static_cast<__mmask32>(k.drawn >> (32 * g));
  const __m512i o = Tail ? _mm512_maskz_loadu_epi16(lanes, over) : _mm512_loadu_si512(over);
  const __mmask32 due = r.key_can_match ? _mm512_mask_cmpneq_epi16_mask(drawn, o, r.key) : drawn;
  const __mmask32 blends = due & static_cast<__mmask32>(k.blended >> (32 * g));
  const __mmask32 zero = due & static_cast<__mmask32>(k.level_zero >> (32 * g));
  __m512i out = o;
  if constexpr (Blends) {
    const __m512i b = Tail ? _mm512_maskz_loadu_epi16(lanes, bg) : _mm512_loadu_si512(bg);
    const __m512i w = _mm512_permutex2var_epi8(k.level, r.weights565[g], k.rest);
    auto set = [](int v) { return _mm512_set1_epi16(static_cast<short>(v)); };
    // (A & C) | B, A | (B & C): ternary-logic tables 0xEC and 0xF8.
    const __m512i blue = _mm512_ternarylogic_epi32(b, _mm512_and_si512(_mm512_slli_epi16(o, 8), set(0x1F00)),
                                                   set(0x001F), 0xEC);
    const __m512i green = _mm512_ternarylogic_epi32(_mm512_srli_epi16(b, 5), _mm512_and_si512(_mm512_slli_epi16(o, 3), set(0x3F00)),
                                                    set(0x003F), 0xEC);
    const __m512i red = _mm512_ternarylogic_epi32(_mm512_srli_epi16(b, 11), _mm512_srli_epi16(o, 3), set(0x1F00), 0xF8);
    const __m512i sb = _mm512_maddubs_epi16(w, blue), sg = _mm512_maddubs_epi16(w, green),
                  sr = _mm512_maddubs_epi16(w, red);
    // Fields back in place: green's bits 5-10 from sg >> 3, red's 11-15
    // from sr << 3, blue's 0-4 from sb >> 8 (C ? A : B: table 0xE4 with C
    // selecting A).
    const __m512i green_red = _mm512_ternarylogic_epi32(_mm512_srli_epi16(sg, 3), _mm512_slli_epi16(sr, 3),
                                                        set(0x07E0), 0xE4);
    const __m512i mixed = _mm512_ternarylogic_epi32(_mm512_srli_epi16(sb, 8), green_red, set(0x001F), 0xE4);
    out = _mm512_mask_mov_epi16(o, blends, mixed);
    out = _mm512_mask_mov_epi16(out, zero, b);
  }
  if (!Tail && due == 0xFFFFFFFFu)
    _mm512_storeu_si512(dst, out);
  else
    _mm512_mask_storeu_epi16(dst, due, out);
}

// Group g of a block, 64 bytes of B-byte pixels: sixteen 32-bit pixels or
// thirty-two 5-6-5 ones.
template <int B, bool Tail, bool Blends, class Lanes>
inline void group(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const Block &k, int g, Lanes lanes,
                  const Row &r) {
  if constexpr (B == 4)
    group16<Tail, Blends>(dst, bg, over, k, g, lanes, r);
  else
    group565<Tail, Blends>(dst, bg, over, k, g, lanes, r);
}

template <int B>
[[gnu::noinline]] void blend_row(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask,
                                 int32_t width, const Row &r) {
  constexpr int N = 64 / B;  // pixels a group
  using Lanes = std::conditional_t<N == 16, __mmask16, __mmask32>;
  constexpr Lanes kAll = static_cast<Lanes>(~Lanes{0});
  int32_t x = 0;
  for (; x + 64 <= width; x += 64) {
    const Block k = block(mask + x, ~__mmask64{0}, r);
    if (k.drawn == 0) continue;
    const bool blends = ((k.blended | k.level_zero) & k.drawn) != 0;
#pragma GCC unroll 4
    for (int g = 0; g < 64 / N; ++g) {
      const int32_t at = B * (x + N * g);
      if (static_cast<Lanes>(k.drawn >> (N * g)) == 0) continue;
      if (blends)
        group<B, false, true>(dst + at, bg + at, over + at, k, g, kAll, r);
      else
        group<B, false, false>(dst + at, bg + at, over + at, k, g, kAll, r);
    }
  }
  // The last pixels, fewer than a block, a group at a time through masked
  // loads: nothing is read or written past the row.
  for (; x < width; x += N) {
    const int32_t n = width - x < N ? width - x : N;
    const Lanes lanes = n == N ? kAll : static_cast<Lanes>((1u << n) - 1);
    const Block k = block(mask + x, lanes, r);
    if (static_cast<Lanes>(k.drawn) != 0) group<B, true, true>(dst + B * x, bg + B * x, over + B * x, k, 0, lanes, r);
  }
}

// The runs of BlendRowArgs (blend_lo ... level_base), from the tables.
void find_runs(BlendRowArgs &a) {
  if (a.window.empty) return;
  int blend_lo = 256, blend_hi = -1, zero_lo = 256, zero_hi = -1;
  for (int m = a.window.lo; m <= a.window.hi; ++m) {
    if (a.drawn_as[m] == BlendRowArgs::kBlended) blend_lo = std::min(blend_lo, m), blend_hi = m;
    if (a.drawn_as[m] == BlendRowArgs::kLevelZero) zero_lo = std::min(zero_lo, m), zero_hi = m;
  }
  auto in = [](int m, int lo, int hi) { return m >= lo && m <= hi; };
  for (int m = a.window.lo; m <= a.window.hi; ++m) {
    const uint8_t as = in(m, blend_lo, blend_hi)  ? BlendRowArgs::kBlended
                       : in(m, zero_lo, zero_hi) ? BlendRowArgs::kLevelZero
                                                 : BlendRowArgs::kOverlay;
    if (as != a.drawn_as[m]) return;
  }
  a.runs = true;
  const bool none = blend_lo > blend_hi;
  a.blend_lo = static_cast<uint8_t>(none ? 1 : blend_lo), a.blend_hi = static_cast<uint8_t>(none ? 0 : blend_hi);
  const bool no_zero = zero_lo > zero_hi;
  a.zero_lo = static_cast<uint8_t>(no_zero ? 1 : zero_lo), a.zero_hi = static_cast<uint8_t>(no_zero ? 0 : zero_hi);
  a.level_base = static_cast<uint8_t>(none ? 0 : a.level_byte[blend_lo] + blend_lo);
  a.linear = true;
  for (int m = blend_lo; m <= blend_hi; ++m)
    if (a.level_byte[m] != static_cast<uint8_t>(a.level_base - m)) a.linear = false;
}

}  // namespace

void fill_mask_byte_tables(BlendRowArgs &a) {
  const __m512i step = _mm512_set1_epi32(a.step), lo = _mm512_set1_epi32(a.window.lo);
  const __m512i span = _mm512_set1_epi32(a.window.hi - a.window.lo);
  const __mmask16 any = a.window.empty ? 0 : 0xFFFF;
  for (int i = 0; i < 256; i += 16) {
    const __m512i m = _mm512_add_epi32(_mm512_set1_epi32(i), _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                                                                12, 13, 14, 15));
    const __m512i level = _mm512_sub_epi32(step, _mm512_loadu_si512(a.levels + i));
    const __mmask16 inside = _mm512_mask_cmple_epu32_mask(any, _mm512_sub_epi32(m, lo), span);
    __m512i as = _mm512_set1_epi32(BlendRowArgs::kBlended);
    as = _mm512_mask_mov_epi32(as, _mm512_cmpge_epu32_mask(level, _mm512_set1_epi32(256)),
                               _mm512_set1_epi32(BlendRowArgs::kOverlay));
    as = _mm512_mask_mov_epi32(as, _mm512_cmpeq_epi32_mask(level, _mm512_setzero_si512()),
                               _mm512_set1_epi32(BlendRowArgs::kLevelZero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(a.drawn_as + i), _mm512_maskz_cvtepi32_epi8(inside, as));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(a.level_byte + i), _mm512_cvtepi32_epi8(level));
  }
  find_runs(a);
}

namespace {

// What every row of the call shares, in vectors.
void set_up(Row &r, const BlendRowArgs &a) {
  r.runs = a.runs, r.linear = a.linear;
  r.blend_lo = _mm512_set1_epi8(static_cast<char>(a.blend_lo));
  r.blend_hi = _mm512_set1_epi8(static_cast<char>(a.blend_hi));
  r.zero_lo = _mm512_set1_epi8(static_cast<char>(a.zero_lo));
  r.zero_hi = _mm512_set1_epi8(static_cast<char>(a.zero_hi));
  r.level_base = _mm512_set1_epi8(static_cast<char>(a.level_base));
  r.window_lo = _mm512_set1_epi8(static_cast<char>(a.window.lo));
  r.window_hi = _mm512_set1_epi8(static_cast<char>(a.window.hi));
  for (int i = 0; i < 4; ++i) {
    r.drawn_as[i] = _mm512_loadu_si512(a.drawn_as + 64 * i);
    r.level[i] = _mm512_loadu_si512(a.level_byte + 64 * i);
  }
}

}  // namespace

void BlendRow32_VBMI(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                     const BlendRowArgs &a) {
  if (width <= 0 || a.window.empty) return;
  Row r;
  set_up(r, a);
  r.key = _mm512_set1_epi32(static_cast<int>(a.key));
  for (int i = 0; i < 4; ++i) r.weights[i] = indices(kWeights[i]);
  r.even = indices(kEvenChannels), r.odd = indices(kOddChannels), r.join = indices(kJoin);
  blend_row<4>(dst, bg, over, mask, width, r);
}

void BlendRow565_VBMI(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                      const BlendRowArgs &a) {
  if (width <= 0 || a.window.empty) return;
  Row r;
  set_up(r, a);
  r.key_can_match = a.key <= 0xFFFFu;
  r.key = _mm512_set1_epi16(static_cast<short>(a.key & 0xFFFF));
  for (int g = 0; g < 2; ++g) r.weights565[g] = indices(kWeights565[g]);
  blend_row<2>(dst, bg, over, mask, width, r);
}

}  // namespace qel

#endif  // QEL_WIDE_BLEND_ROWS
