// blend_row_avx512.cpp - the mask-blend rows of blend_rows_256.h with
// AVX-512's masked stores.
//
// This file alone is compiled with -mavx512f -mavx512bw -mavx512vl, and its
// rows run only once CPUID has shown all three. The arithmetic is the AVX2
// rows'; a group with gaps is one masked store at the pixel's own grain
// (16-bit lanes, 32-bit lanes, or the 24 bytes of eight 3-byte pixels), which
// writes only the due pixels' bytes. The 32-bit row is not exported here:
// AVX2's masked store serves it as well (blend_row.h).
#include "maskfade/blend_row.h"

#if defined(QEL_WIDE_BLEND_ROWS)

#include <immintrin.h>

#include <array>

#include "maskfade/blend_rows_256.h"
#include "maskfade/bytes24.h"

namespace qel {
namespace {

void GapStores::store16(uint8_t *dst, __m256i r, int due) {
  _mm256_mask_storeu_epi16(dst, static_cast<__mmask16>(due), r);
}

void GapStores::store32(uint8_t *dst, __m256i r, int due) {
  _mm256_mask_storeu_epi32(dst, static_cast<__mmask8>(due), r);
}

void GapStores::store24(uint8_t *dst, __m256i r, int due) {
  _mm256_mask_storeu_epi8(dst, kBytes24[static_cast<unsigned>(due)], pack24(r));
}

}  // namespace

void BlendRow24_AVX512(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                     const BlendRowArgs &a) {
  blend_row24(dst, bg, over, mask, width, a);
}

void BlendRow16_AVX512(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                     const BlendRowArgs &a) {
  blend_row16<Shape16::Any>(dst, bg, over, mask, width, a);
}

void BlendRow565_AVX512(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                      const BlendRowArgs &a) {
  blend_row16<Shape16::Rgb565>(dst, bg, over, mask, width, a);
}

void BlendRow555_AVX512(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                      const BlendRowArgs &a) {
  blend_row16<Shape16::Rgb555>(dst, bg, over, mask, width, a);
}

}  // namespace qel

#endif  // QEL_WIDE_BLEND_ROWS
