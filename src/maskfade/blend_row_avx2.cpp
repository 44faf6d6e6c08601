// blend_row_avx2.cpp - the mask-blend rows of blend_rows_256.h in AVX2.
//
// This file alone is compiled with -mavx2, and its rows run only once
// CPUID has shown AVX2. A 32-bit group with gaps is one masked store of
// 32-bit lanes; a 16-bit group stores its due pairs of pixels that way and
// any lone due pixel by itself; a 24-bit group stores each due pixel by
// itself (AVX2 has no masked store finer than 32 bits).
#include "maskfade/blend_row.h"

#if defined(QEL_WIDE_BLEND_ROWS)

#include <immintrin.h>

#include <cstring>

#include "maskfade/blend_rows_256.h"

namespace qel {
namespace {

// The lanes of an 8-bit set as 32-bit lanes of all ones.
inline __m256i lanes_of(int bits) {
  const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(bits), bit), bit);
}

// Bit p set where pixels 2p and 2p+1 of a 16-bit set are both set.
inline int pair_bits(int bits) {
  unsigned x = static_cast<unsigned>(bits & (bits >> 1)) & 0x5555u;
  x = (x | (x >> 1)) & 0x3333u;
  x = (x | (x >> 2)) & 0x0F0Fu;
  x = (x | (x >> 4)) & 0x00FFu;
  return static_cast<int>(x);
}

// The inverse spacing: bit p of an 8-bit set to bit 2p.
inline int spread_pairs(int pairs) {
  unsigned x = static_cast<unsigned>(pairs);
  x = (x | (x << 4)) & 0x0F0Fu;
  x = (x | (x << 2)) & 0x3333u;
  x = (x | (x << 1)) & 0x5555u;
  return static_cast<int>(x);
}

void GapStores::store16(uint8_t *dst, __m256i r, int due) {
  // Pairs of due pixels go out as 32-bit lanes of one masked store; a pixel
  // whose neighbour in its pair is not due is stored on its own.
  const int pairs = pair_bits(due);
  if (pairs) _mm256_maskstore_epi32(reinterpret_cast<int *>(dst), lanes_of(pairs), r);
  const int singles = due & ~(spread_pairs(pairs) * 3);
  if (singles == 0) return;
  alignas(32) uint16_t px[16];
  _mm256_store_si256(reinterpret_cast<__m256i *>(px), r);
  for (int bits = singles; bits != 0; bits &= bits - 1) {
    const int i = __builtin_ctz(static_cast<unsigned>(bits));
    std::memcpy(dst + 2 * i, &px[i], 2);
  }
}

void GapStores::store32(uint8_t *dst, __m256i r, int due) {
  _mm256_maskstore_epi32(reinterpret_cast<int *>(dst), lanes_of(due), r);
}

void GapStores::store24(uint8_t *dst, __m256i r, int due) {
  alignas(32) uint32_t px[8];
  _mm256_store_si256(reinterpret_cast<__m256i *>(px), r);
  for (int bits = due; bits != 0; bits &= bits - 1) {
    const int i = __builtin_ctz(static_cast<unsigned>(bits));
    std::memcpy(dst + 3 * i, &px[i], 3);
  }
}

}  // namespace

void BlendRow32_AVX2(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                     const BlendRowArgs &a) {
  blend_row32(dst, bg, over, mask, width, a);
}

void BlendRow24_AVX2(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                     const BlendRowArgs &a) {
  blend_row24(dst, bg, over, mask, width, a);
}

void BlendRow16_AVX2(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                     const BlendRowArgs &a) {
  blend_row16<Shape16::Any>(dst, bg, over, mask, width, a);
}

void BlendRow565_AVX2(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                      const BlendRowArgs &a) {
  blend_row16<Shape16::Rgb565>(dst, bg, over, mask, width, a);
}

void BlendRow555_AVX2(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                      const BlendRowArgs &a) {
  blend_row16<Shape16::Rgb555>(dst, bg, over, mask, width, a);
}

}  // namespace qel

#endif  // QEL_WIDE_BLEND_ROWS
