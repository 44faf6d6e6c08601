// blend_rows_256.h - the mask-blend rows in 256-bit vectors, for the
// bytewise 32-bit and the narrow 16-bit layouts (with rows of their own for
// 5-6-5 and 5-5-5), and for 24-bit pictures (blend_row.h), written once for
// AVX2 and for AVX-512. Only blend_row_avx2.cpp and blend_row_avx512.cpp
// include it, each compiled for its instruction set and each defining
// GapStores' members: how a group with gaps writes its due pixels. Everything here
// has internal linkage, so that no copy of a shared inline function
// compiled for one set can stand in for another's.
//
// The steps are those of the SSE2 rows: window first (32 mask bytes at a
// time, blend_loop.h), then the key, then the levels (computed, or gathered
// from the level table), then the background only where some pixel blends.
// A group whose pixels are all due is one vector store; a group with gaps
// goes to GapStores, which writes only the due pixels and reads nothing:
//   GapStores::store16(dst, r, due)   16 pixels of 16-bit lanes, due < 0xFFFF
//   GapStores::store32(dst, r, due)   8 pixels of 32-bit lanes
//   GapStores::store24(dst, r, due)   8 pixels of 32-bit lanes, 3 bytes each
#pragma once

#include <immintrin.h>

#include <cstring>

#include "maskfade/blend_loop.h"

namespace qel {
namespace {

// Declared once here, defined by each file that includes this one.
struct GapStores {
  [[gnu::always_inline]] static inline void store16(uint8_t *dst, __m256i r, int due);
  [[gnu::always_inline]] static inline void store32(uint8_t *dst, __m256i r, int due);
  [[gnu::always_inline]] static inline void store24(uint8_t *dst, __m256i r, int due);
};

// 256-bit vectors: window tests of 32 mask bytes (blend_loop.h).
struct Vec256 {
  static constexpr int kBlock = 32;
  struct Window {
    __m256i lo, hi;
  };
  static Window window(const MaskWindow &w) {
    return {_mm256_set1_epi8(static_cast<char>(w.lo)), _mm256_set1_epi8(static_cast<char>(w.hi))};
  }
  // One bit per mask byte of N: set where lo <= m <= hi (unsigned). Loads
  // exactly N bytes.
  template <int N>
  static uint32_t window_bits(const uint8_t *mask, const Window &w) {
    if constexpr (N == 32) {
      const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(mask));
      const __m256i above_lo = _mm256_cmpeq_epi8(_mm256_max_epu8(m, w.lo), m);
      const __m256i below_hi = _mm256_cmpeq_epi8(_mm256_min_epu8(m, w.hi), m);
      return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(above_lo, below_hi)));
    } else {
      static_assert(N == 16 || N == 8);
      const __m128i m = N == 16 ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(mask))
                                : _mm_loadl_epi64(reinterpret_cast<const __m128i *>(mask));
      const __m128i lo = _mm256_castsi256_si128(w.lo), hi = _mm256_castsi256_si128(w.hi);
      const __m128i above_lo = _mm_cmpeq_epi8(_mm_max_epu8(m, lo), m);
      const __m128i below_hi = _mm_cmpeq_epi8(_mm_min_epu8(m, hi), m);
      return static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(above_lo, below_hi))) & ((1u << N) - 1);
    }
  }
};

// Where the start steps come from. The table MaskFade fills is
// levels[m] = (m * spread) >> 8; when the call's table is exactly that
// (BlendRowArgs::level_spread, worked out once per call), the
// start steps are worked out in the lanes (a multiply and a shift) instead of
// being looked up, which costs far more. Any other table is gathered.
struct LevelSource {
  const int32_t *table;
  __m256i spread;    // in every 32-bit lane
  __m256i spread16;  // in every 16-bit lane
};

LevelSource level_source(const BlendRowArgs &a) {
  return {a.levels, _mm256_set1_epi32(a.level_spread), _mm256_set1_epi16(static_cast<short>(a.level_spread))};
}

// step - levels[m] for eight mask bytes, as eight 32-bit lanes. The rows
// are instantiated for each source, so the choice is not made per group.
template <bool Computed>
inline __m256i levels8(const uint8_t *m, const LevelSource &src, __m256i step) {
  const __m256i idx = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(m)));
  const __m256i start = Computed ? _mm256_srai_epi32(_mm256_mullo_epi32(idx, src.spread), 8)
                                 : _mm256_i32gather_epi32(reinterpret_cast<const int *>(src.table), idx, 4);
  return _mm256_sub_epi32(step, start);
}

// Lanes whose level, read unsigned, is below 256: these blend, the rest copy.
inline __m256i blend_lanes(__m256i level) {
  return _mm256_cmpeq_epi32(_mm256_srli_epi32(level, 8), _mm256_setzero_si256());
}

// b + floor((o - b) * l / 256) on 16-bit lanes, with l7 = l << 7 and l <= 255:
// the high half of 2(o-b) * (l << 7) is exactly that floor, and both
// factors fit signed 16 bits. Equal to (b*(256-l) + o*l) >> 8.
inline __m256i lerp16(__m256i b, __m256i o, __m256i l7) {
  const __m256i d = _mm256_sub_epi16(o, b);
  return _mm256_add_epi16(b, _mm256_mulhi_epi16(_mm256_add_epi16(d, d), l7));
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

// One channel of s bits' shift and w bits' width with both known at compile
// time: the shifts are immediates, and a channel at the top or the bottom
// of the pixel needs no mask.
template <int S, int W>
inline __m256i mix_channel(__m256i b, __m256i o, __m256i l7) {
  __m256i cb, co;
  if constexpr (S + W == 16) {
    cb = _mm256_srli_epi16(b, S), co = _mm256_srli_epi16(o, S);
  } else {
    const __m256i field = _mm256_set1_epi16(static_cast<short>((1 << W) - 1));
    cb = _mm256_and_si256(S ? _mm256_srli_epi16(b, S) : b, field);
    co = _mm256_and_si256(S ? _mm256_srli_epi16(o, S) : o, field);
  }
  const __m256i r = lerp16(cb, co, l7);
  return S ? _mm256_slli_epi16(r, S) : r;
}

// The shapes of narrow layout with a row of their own: 5-6-5 and 5-5-5 (in
// any channel order, since the channels are blended apart and joined by OR:
// is_565_layout, is_555_layout), and any other, whose shifts are read from
// the masks.
enum class Shape16 { Any, Rgb565, Rgb555 };

template <Shape16 Shape>
inline __m256i mix16_pixels(__m256i b, __m256i o, __m256i l7, const Channels16 &ch) {
  if constexpr (Shape == Shape16::Rgb565) {
    return _mm256_or_si256(_mm256_or_si256(mix_channel<11, 5>(b, o, l7), mix_channel<5, 6>(b, o, l7)),
                           mix_channel<0, 5>(b, o, l7));
  } else if constexpr (Shape == Shape16::Rgb555) {
    return _mm256_or_si256(_mm256_or_si256(mix_channel<10, 5>(b, o, l7), mix_channel<5, 5>(b, o, l7)),
                           mix_channel<0, 5>(b, o, l7));
  } else {
    __m256i mixed = _mm256_setzero_si256();
    for (int i = 0; i < 3; ++i) {
      const __m256i cb = _mm256_and_si256(_mm256_srl_epi16(b, ch.shift[i]), ch.field[i]);
      const __m256i co = _mm256_and_si256(_mm256_srl_epi16(o, ch.shift[i]), ch.field[i]);
      mixed = _mm256_or_si256(mixed, _mm256_sll_epi16(lerp16(cb, co, l7), ch.shift[i]));
    }
    return mixed;
  }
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

// The start steps that blend at `step`, [step - 255, step], held to the
// 16-bit range: computed start steps lie in 0 ... 32640, so a bound beyond
// the range changes nothing.
struct StartWindow16 {
  __m256i first, last, step16;
};

StartWindow16 start_window16(int32_t step) {
  auto clamp16 = [](int64_t v) { return static_cast<short>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); };
  // step16: the low 16 bits of step; step - start is exact in them wherever
  // the pixel blends.
  return {_mm256_set1_epi16(clamp16(int64_t{step} - 255)), _mm256_set1_epi16(clamp16(step)),
          _mm256_set1_epi16(static_cast<short>(static_cast<uint16_t>(static_cast<uint32_t>(step))))};
}

template <bool Computed, Shape16 Shape>
inline void blend16_16(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int wbits,
                       bool key_can_match, __m256i key, const Channels16 &ch, const LevelSource &src,
                       __m256i step, const StartWindow16 &win) {
  const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(over));
  const int keyed = key_can_match ? lanes16(_mm256_cmpeq_epi16(o, key)) : 0;
  const int due = wbits & ~keyed;
  if (due == 0) return;
  __m256i blends, l7;
  if constexpr (Computed) {
    // Start steps in 16-bit lanes, all sixteen at once: m * spread < 2^23,
    // so (m * spread) >> 8 is the high half shifted up by 8 joined with the
    // low half shifted down by 8. A pixel blends where its start lies in
    // [step - 255, step] (bounds held to the 16-bit range by the caller).
    const __m256i m16 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(mask)));
    const __m256i lo = _mm256_mullo_epi16(m16, src.spread16), hi = _mm256_mulhi_epu16(m16, src.spread16);
    const __m256i start = _mm256_or_si256(_mm256_slli_epi16(hi, 8), _mm256_srli_epi16(lo, 8));
    const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi16(win.first, start), _mm256_cmpgt_epi16(start, win.last));
    blends = _mm256_xor_si256(outside, _mm256_set1_epi32(-1));
    l7 = _mm256_slli_epi16(_mm256_sub_epi16(win.step16, start), 7);
  } else {
    const __m256i level_a = levels8<Computed>(mask, src, step), level_b = levels8<Computed>(mask + 8, src, step);
    blends = pack_in_order(blend_lanes(level_a), blend_lanes(level_b));
    // Saturating packs keep every blended level (0 ... 255) exact.
    l7 = _mm256_slli_epi16(pack_in_order(level_a, level_b), 7);
  }
  __m256i r = o;
  if (lanes16(blends) & due) {
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bg));
    // Copied pixels keep every bit of the overlay.
    r = _mm256_blendv_epi8(o, mix16_pixels<Shape>(b, o, l7, ch), blends);
  }
  if (due == 0xFFFF) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst), r);
    return;
  }
  GapStores::store16(dst, r, due);
}

// The groups of blend_loop.h: the row's set-up, then one group at a time. The
// 32- and 24-bit groups (Group8x32) follow blend8, below.

template <Shape16 Shape>
struct Groups16 {
  template <bool Computed>
  struct Group {
    static constexpr int kPixels = 16, kBytes = 2, kReach = 0;
    // A 16-bit pixel is compared with the key widened with zeros, so a key
    // above 0xFFFF matches none.
    bool key_can_match;
    __m256i key, step;
    Channels16 ch;
    LevelSource src;
    StartWindow16 win;
    explicit Group(const BlendRowArgs &a)
        : key_can_match(a.key <= 0xFFFFu),
          key(_mm256_set1_epi16(static_cast<short>(a.key & 0xFFFF))), step(_mm256_set1_epi32(a.step)),
          ch(channels16(a.masks)), src(level_source(a)), win(start_window16(a.step)) {}
    void operator()(const RowStart &p, uint32_t in_window) const {
      blend16_16<Computed, Shape>(p.dst, p.bg, p.over, p.mask, static_cast<int>(in_window), key_can_match, key, ch,
                                  src, step, win);
    }
  };
};

// ---- 24 bits, byte pictures: pixels in 32-bit lanes -----------------------
//
// Eight 3-byte pixels are spread into 32-bit lanes (b0 | b1 << 8 | b2 << 16,
// byte 3 zero) and blended exactly as the 32-bit pixels are; every byte is a
// channel here. The key compares with the lane as the key value with its
// bytes turned round (the first byte in memory is the key's most
// significant). Loading a group reads 32 bytes for its 24, so the row's last
// pixels, where those 8 bytes would lie past the row, go to the plain row.

inline __m256i spread24(const uint8_t *p) {
  const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
  // Bytes 0-15 to the low half, 12-27 to the high half: four pixels each.
  const __m256i halves = _mm256_permutevar8x32_epi32(raw, _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6));
  return _mm256_shuffle_epi8(halves, _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2,
                                                      -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
}

// Eight pixels of 32-bit lanes as 24 contiguous bytes, from byte 0 on.
inline __m256i pack24(__m256i v) {
  const __m256i packed = _mm256_shuffle_epi8(v, _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1,
                                                                 -1, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1,
                                                                 -1, -1));
  return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
}

// Eight pixels of 32-bit lanes back to 24 contiguous bytes, all written.
inline void store24(uint8_t *p, __m256i v) {
  const __m256i joined = pack24(v);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm256_castsi256_si128(joined));
  _mm_storel_epi64(reinterpret_cast<__m128i *>(p + 16), _mm256_extracti128_si256(joined, 1));
}

// ---- 32 bits, bytewise layout, and 24 bits: groups of 8 pixels ----------
//
// Eight pixels of Bytes bytes, each in a 32-bit lane (24-bit ones spread, a
// zero byte 3 added), from x on; wbits: which of them lie in the window.
template <bool Computed, int Bytes>
inline void blend8(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int wbits,
                   __m256i key, const LevelSource &src, __m256i step) {
  auto load = [](const uint8_t *p) {
    if constexpr (Bytes == 3) return spread24(p);
    else return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
  };
  const __m256i o = load(over);
  const int keyed = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(o, key)));
  const int due = wbits & ~keyed;
  if (due == 0) return;
  const __m256i level = levels8<Computed>(mask, src, step);
  const __m256i blends = blend_lanes(level);
  __m256i r = o;
  if (_mm256_movemask_ps(_mm256_castsi256_ps(blends)) & due) {
    const __m256i b = load(bg);
    // Bytes 0 and 2 of each pixel sit in the low halves of 16-bit lanes,
    // bytes 1 and 3 (shifted down) in the others; both lanes of a pixel take
    // its level: level * (2^7 + 2^23) is level << 7 in each half. Copied
    // lanes carry junk levels and are replaced below.
    const __m256i l7 = _mm256_mullo_epi32(level, _mm256_set1_epi32(0x00800080));
    const __m256i low = _mm256_set1_epi16(0xFF);
    const __m256i even = lerp16(_mm256_and_si256(b, low), _mm256_and_si256(o, low), l7);
    const __m256i odd = lerp16(_mm256_srli_epi16(b, 8), _mm256_srli_epi16(o, 8), l7);
    // Byte 3 lies outside the masks: 0 in a blended 32-bit pixel (its lane
    // of `odd` is cleared before the bytes are joined); a 24-bit pixel does
    // not store it.
    const __m256i mixed =
        _mm256_or_si256(even, _mm256_slli_epi16(_mm256_blend_epi16(odd, _mm256_setzero_si256(), 0xAA), 8));
    r = _mm256_blendv_epi8(o, mixed, blends);
  }
  if (due == 0xFF) {
    if constexpr (Bytes == 4) _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst), r);
    else store24(dst, r);
  } else {
    if constexpr (Bytes == 4) GapStores::store32(dst, r, due);
    else GapStores::store24(dst, r, due);
  }
}

// The key as a lane: the key value of lane v is (v & 0xFF) << 16 | (v &
// 0xFF00) | v >> 16. A key with any of bits 24-31 set matches no pixel, and
// no lane has byte 3 set.
inline uint32_t lane_key24(uint32_t k) {
  return k > 0xFFFFFFu ? 0xFFFFFFFFu : ((k & 0xFF) << 16) | (k & 0xFF00) | (k >> 16);
}

// Eight pixels of 4 bytes (Bytes 4) or of 3 bytes (Bytes 3) in 32-bit lanes.
template <int Bytes>
struct Group8x32 {
  template <bool Computed>
  struct Group {
    // A 24-bit group's loads read 32 bytes for its 24 pixel bytes: 8 bytes,
    // under 3 pixels, past the group, which must still lie in the row.
    static constexpr int kPixels = 8, kBytes = Bytes, kReach = Bytes == 3 ? 3 : 0;
    __m256i key, step;
    LevelSource src;
    explicit Group(const BlendRowArgs &a)
        : key(_mm256_set1_epi32(static_cast<int>(Bytes == 3 ? lane_key24(a.key) : a.key))),
          step(_mm256_set1_epi32(a.step)), src(level_source(a)) {}
    void operator()(const RowStart &p, uint32_t in_window) const {
      blend8<Computed, Bytes>(p.dst, p.bg, p.over, p.mask, static_cast<int>(in_window), key, src, step);
    }
  };
};

// The rows, one per layout, for the including file to export.
inline void blend_row32(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                        const BlendRowArgs &a) {
  blend_row<Vec256, Group8x32<4>::Group>(BlendRow32_C, dst, bg, over, mask, width, a);
}

inline void blend_row24(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                        const BlendRowArgs &a) {
  blend_row<Vec256, Group8x32<3>::Group>(BlendRow24_C, dst, bg, over, mask, width, a);
}

template <Shape16 Shape>
void blend_row16(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask, int32_t width,
                 const BlendRowArgs &a) {
  blend_row<Vec256, Groups16<Shape>::template Group>(BlendRow16_C, dst, bg, over, mask, width, a);
}

}  // namespace
}  // namespace qel
