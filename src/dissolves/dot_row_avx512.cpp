// dot_row_avx512.cpp - the dissolve rows with AVX-512 masked moves (this
// file alone is compiled for AVX-512 F and BW).
//
// One 64-byte move covers 32 pixels of 16 bits or 16 of 32 bits, the mask a
// bit per word or dword; 24-bit pixels take 21 to a chunk (63 bytes), each
// pixel's bit widened to three byte bits. Chunks with no due pixel are
// skipped, and the last chunk's mask stops at xend.
//
// Masked loads and stores do not wake the hardware prefetcher as plain ones
// do: left alone, a row from memory waited on each line of both pictures in
// turn and ran slower than the plain runs. So each chunk asks for the lines
// kAhead bytes on, in both pictures: in this row, then in the next row the
// walk copies. Nothing is asked for outside those two rows.
#include <immintrin.h>

#include <array>

#include "dissolves/dot_rows.h"

#if defined(QEL_WIDE_DOT_ROWS)
namespace qel {
namespace {

// Each of 8 pixel bits as three byte bits.
constexpr std::array<uint32_t, 256> kTripleBits = [] {
  std::array<uint32_t, 256> t{};
  for (uint32_t m = 0; m < 256; ++m)
    for (int i = 0; i < 8; ++i)
      if ((m >> i) & 1) t[m] |= 7u << (3 * i);
  return t;
}();

template <int B>
inline void copy_chunk(uint8_t *d, const uint8_t *s, uint64_t m) {
  if constexpr (B == 2) {
    const __mmask32 k = static_cast<__mmask32>(m);
    _mm512_mask_storeu_epi16(d, k, _mm512_maskz_loadu_epi16(k, s));
  } else if constexpr (B == 4) {
    const __mmask16 k = static_cast<__mmask16>(m);
    _mm512_mask_storeu_epi32(d, k, _mm512_maskz_loadu_epi32(k, s));
  } else {
    const __mmask64 k = kTripleBits[m & 0xFF] | uint64_t{kTripleBits[(m >> 8) & 0xFF]} << 24 |
                        uint64_t{kTripleBits[(m >> 16) & 0xFF]} << 48;
    _mm512_mask_storeu_epi8(d, k, _mm512_maskz_loadu_epi8(k, s));
  }
}

constexpr int32_t kAhead = 1024;

template <int B>
void dot_row(uint8_t *d, const uint8_t *s, int32_t xend, const DuePattern &due, NextRow next) {
  constexpr int P = dot_row_chunk(B);  // pixels per chunk
  const int32_t S = due.tile;
  const int32_t advance = P % S;  // the tile phase moves by this per chunk
  int32_t p = 0;
  int32_t x = 0;
  const int32_t row_bytes = xend * B;
  for (; x + P <= xend; x += P) {
    const int32_t ahead = x * B + kAhead;
    if (ahead < row_bytes) {
      __builtin_prefetch(d + ahead, 1);
      __builtin_prefetch(s + ahead, 0);
    } else if (next.d && ahead - row_bytes < row_bytes) {
      __builtin_prefetch(next.d + (ahead - row_bytes), 1);
      __builtin_prefetch(next.s + (ahead - row_bytes), 0);
    }
    const uint64_t m = due.chunk(p, P);
    if (m) copy_chunk<B>(d + x * B, s + x * B, m);
    p += advance;
    if (p >= S) p -= S;
  }
  if (x < xend) {
    const uint64_t m = due.chunk(p, P) & ((uint64_t{1} << (xend - x)) - 1);
    if (m) copy_chunk<B>(d + x * B, s + x * B, m);
  }
}

}  // namespace

void DotRow16_AVX512(uint8_t *d, const uint8_t *s, int32_t xend, const DuePattern &due, NextRow next) {
  dot_row<2>(d, s, xend, due, next);
}
void DotRow24_AVX512(uint8_t *d, const uint8_t *s, int32_t xend, const DuePattern &due, NextRow next) {
  dot_row<3>(d, s, xend, due, next);
}
void DotRow32_AVX512(uint8_t *d, const uint8_t *s, int32_t xend, const DuePattern &due, NextRow next) {
  dot_row<4>(d, s, xend, due, next);
}

}  // namespace qel
#endif  // QEL_WIDE_DOT_ROWS
