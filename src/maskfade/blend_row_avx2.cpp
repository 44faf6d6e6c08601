// blend_row_avx2.cpp - the mask-blend rows in AVX2, for the bytewise 32-bit
// and the narrow 16-bit layouts (blend_row.h).
//
// This file alone is compiled with -mavx2, and its functions run only once
// CPUID has shown AVX2. Everything in it has internal linkage but the two
// rows, so that no AVX2 copy of a shared inline function can stand in for
// the plain one elsewhere in the library.
//
// The steps are those of the SSE2 rows: window first (32 mask bytes at a
// time), then the key, then the levels (gathered from the level table),
// then the background only where some pixel blends. A group whose pixels are
// all due is one vector store; a 32-bit group with gaps is a masked store,
// which writes only the due lanes and reads nothing; a 16-bit group with gaps
// is stored pixel by pixel.
#include "maskfade/blend_row.h"

#if defined(QEL_WIDE_BLEND_ROWS)

#include <immintrin.h>

#include <cstring>

namespace qel {
namespace {

struct ByteWindow {
  bool empty;
  __m256i lo, hi;
};

ByteWindow byte_window(const BlendRowArgs &a) {
  const uint32_t hi = a.upper < 255u ? a.upper : 255u;
  ByteWindow w;
  w.empty = a.lower > hi;
  w.lo = _mm256_set1_epi8(static_cast<char>(a.lower & 0xFF));
  w.hi = _mm256_set1_epi8(static_cast<char>(hi));
  return w;
}

// One bit per mask byte of 32: set where lo <= m <= hi (unsigned).
inline uint32_t window_bits(const uint8_t *mask, const ByteWindow &w) {
  const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(mask));
  const __m256i above_lo = _mm256_cmpeq_epi8(_mm256_max_epu8(m, w.lo), m);
  const __m256i below_hi = _mm256_cmpeq_epi8(_mm256_min_epu8(m, w.hi), m);
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(above_lo, below_hi)));
}

// step - levels[m] for eight mask bytes, as eight 32-bit lanes.
inline __m256i levels8(const uint8_t *m, const BlendRowArgs &a) {
  const __m256i idx = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(m)));
  const __m256i start = _mm256_i32gather_epi32(reinterpret_cast<const int *>(a.levels), idx, 4);
  return _mm256_sub_epi32(_mm256_set1_epi32(a.step), start);
}

// Lanes whose level, read unsigned, is below 256: these blend, the rest copy.
inline __m256i blend_lanes(__m256i level) {
  return _mm256_cmpeq_epi32(_mm256_and_si256(level, _mm256_set1_epi32(~0xFF)), _mm256_setzero_si256());
}

// (b*(256-l) + o*l) >> 8 on 16-bit lanes; never above 255 * 256.
inline __m256i mix16(__m256i b, __m256i o, __m256i l) {
  const __m256i il = _mm256_sub_epi16(_mm256_set1_epi16(256), l);
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(b, il), _mm256_mullo_epi16(o, l)), 8);
}

// The lanes of an 8-bit set as 32-bit lanes of all ones.
inline __m256i lanes_of(int bits) {
  const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(bits), bit), bit);
}

// ---- 32 bits, bytewise layout: groups of 8 pixels -------------------------

inline void blend8_32(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int wbits,
                      __m256i key, const BlendRowArgs &a) {
  const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(over));
  const int keyed = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(o, key)));
  const int due = wbits & ~keyed;
  if (due == 0) return;
  const __m256i level = levels8(mask, a);
  const __m256i blends = blend_lanes(level);
  __m256i r = o;
  if (_mm256_movemask_ps(_mm256_castsi256_ps(blends)) & due) {
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bg));
    // Unpacking works within each 128-bit half, for the pixels and for the
    // levels alike, so the halves stay matched: l | l << 16 unpacked with
    // itself gives each pixel's level once per byte.
    const __m256i l = _mm256_min_epu32(level, _mm256_set1_epi32(256));
    const __m256i l2 = _mm256_or_si256(l, _mm256_slli_epi32(l, 16));
    const __m256i z = _mm256_setzero_si256();
    const __m256i lo =
        mix16(_mm256_unpacklo_epi8(b, z), _mm256_unpacklo_epi8(o, z), _mm256_unpacklo_epi32(l2, l2));
    const __m256i hi =
        mix16(_mm256_unpackhi_epi8(b, z), _mm256_unpackhi_epi8(o, z), _mm256_unpackhi_epi32(l2, l2));
    // Copied pixels (l = 256) come out as o in all four bytes; blended ones
    // have byte 3 outside the masks, so 0.
    const __m256i keep =
        _mm256_or_si256(_mm256_set1_epi32(0x00FFFFFF), _mm256_andnot_si256(blends, _mm256_set1_epi32(-1)));
    r = _mm256_and_si256(_mm256_packus_epi16(lo, hi), keep);
  }
  if (due == 0xFF)
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst), r);
  else
    _mm256_maskstore_epi32(reinterpret_cast<int *>(dst), lanes_of(due), r);
}

// ---- 16 bits, narrow layout: groups of 16 pixels --------------------------

struct Channels16 {
  __m128i shift[3];  // the channel's lowest bit, as a shift count
  __m256i field[3];  // its largest value, in every 16-bit lane
};

Channels16 channels16(const uint32_t masks[3]) {
  Channels16 c;
  for (int i = 0; i < 3; ++i) {
    const int s = __builtin_ctz(masks[i]);
    c.shift[i] = _mm_cvtsi32_si128(s);
    c.field[i] = _mm256_set1_epi16(static_cast<short>(masks[i] >> s));
  }
  return c;
}

// 16 bits, one per 16-bit lane of a compare result. Packing works within
// each half, so the second half's bits land in 16-23.
inline int lanes16(__m256i v) {
  const uint32_t m = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(v, v)));
  return static_cast<int>((m & 0xFFu) | ((m >> 8) & 0xFF00u));
}

// Eight 32-bit lanes of a and eight of b as sixteen 16-bit lanes, in order.
inline __m256i pack_in_order(__m256i a, __m256i b) {
  return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
}

inline void blend16_16(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int wbits,
                       bool key_can_match, __m256i key, const Channels16 &ch, const BlendRowArgs &a) {
  const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(over));
  const int keyed = key_can_match ? lanes16(_mm256_cmpeq_epi16(o, key)) : 0;
  const int due = wbits & ~keyed;
  if (due == 0) return;
  const __m256i level_a = levels8(mask, a), level_b = levels8(mask + 8, a);
  const __m256i blends = pack_in_order(blend_lanes(level_a), blend_lanes(level_b));
  __m256i r = o;
  if (lanes16(blends) & due) {
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bg));
    const __m256i cap = _mm256_set1_epi32(256);
    const __m256i l = pack_in_order(_mm256_min_epu32(level_a, cap), _mm256_min_epu32(level_b, cap));
    __m256i mixed = _mm256_setzero_si256();
    for (int i = 0; i < 3; ++i) {
      const __m256i cb = _mm256_and_si256(_mm256_srl_epi16(b, ch.shift[i]), ch.field[i]);
      const __m256i co = _mm256_and_si256(_mm256_srl_epi16(o, ch.shift[i]), ch.field[i]);
      mixed = _mm256_or_si256(mixed, _mm256_sll_epi16(mix16(cb, co, l), ch.shift[i]));
    }
    // Copied pixels keep every bit of the overlay.
    r = _mm256_blendv_epi8(o, mixed, blends);
  }
  if (due == 0xFFFF) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst), r);
    return;
  }
  alignas(32) uint16_t px[16];
  _mm256_store_si256(reinterpret_cast<__m256i *>(px), r);
  for (int bits = due; bits != 0; bits &= bits - 1) {
    const int i = __builtin_ctz(static_cast<unsigned>(bits));
    std::memcpy(dst + 2 * i, &px[i], 2);
  }
}

}  // namespace

void BlendRow32_AVX2(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                     const BlendRowArgs &a) {
  const ByteWindow w = byte_window(a);
  if (w.empty || width <= 0) return;
  const __m256i key = _mm256_set1_epi32(static_cast<int>(a.key));
  int32_t x = 0;
  for (; x + 32 <= width; x += 32) {
    const uint32_t bits = window_bits(mask + x, w);
    if (bits == 0) continue;
    for (int g = 0; g < 32; g += 8) {
      const int wbits = static_cast<int>((bits >> g) & 0xFF);
      if (wbits == 0) continue;
      const int32_t at = x + g;
      blend8_32(dst + 4 * at, bg + 4 * at, over + 4 * at, mask + at, wbits, key, a);
    }
  }
  if (x < width) BlendRow32_C(dst + 4 * x, bg + 4 * x, over + 4 * x, mask + x, width - x, a);
}

void BlendRow16_AVX2(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                     const BlendRowArgs &a) {
  const ByteWindow w = byte_window(a);
  if (w.empty || width <= 0) return;
  const bool key_can_match = a.key <= 0xFFFFu;
  const __m256i key = _mm256_set1_epi16(static_cast<short>(a.key & 0xFFFF));
  const Channels16 ch = channels16(a.masks);
  int32_t x = 0;
  for (; x + 32 <= width; x += 32) {
    const uint32_t bits = window_bits(mask + x, w);
    if (bits == 0) continue;
    for (int g = 0; g < 32; g += 16) {
      const int wbits = static_cast<int>((bits >> g) & 0xFFFF);
      if (wbits == 0) continue;
      const int32_t at = x + g;
      blend16_16(dst + 2 * at, bg + 2 * at, over + 2 * at, mask + at, wbits, key_can_match, key, ch, a);
    }
  }
  if (x < width) BlendRow16_C(dst + 2 * x, bg + 2 * x, over + 2 * x, mask + x, width - x, a);
}

}  // namespace qel

#endif  // QEL_WIDE_BLEND_ROWS
