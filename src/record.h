// record.h - reading and writing the host's records.
//
// The record's 16-bit fields receive integer results as their low 16 bits,
// and several derived values need a float -> int truncation that is defined
// for every input (NaN, infinities, huge values). Both rules live here, once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "effect_context.h"

namespace qel {

// Stores the low 16 bits of v, as the 16-bit fields keep every integer result.
constexpr int16_t low16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// Truncates toward zero into a signed 32-bit integer. Out-of-range values and
// NaN give INT32_MIN, the "integer indefinite" that an x86 conversion yields.
constexpr int32_t trunc_i32(double v) {
  if (v > -2147483649.0 && v < 2147483648.0) return static_cast<int32_t>(v);
  return INT32_MIN;
}

// Row y of a picture. The multiplication is done in 64 bits so that no record
// can overflow it; within the data model the result lies inside the picture.
template <class Byte>
inline Byte *row_at(Byte *base, int32_t pitch, int32_t y) {
  return base + static_cast<std::ptrdiff_t>(static_cast<int64_t>(pitch) * y);
}

inline uint8_t *dst_bytes(const EffectContext &c) { return static_cast<uint8_t *>(c.dstBits); }
inline const uint8_t *src_bytes(const EffectContext &c) { return static_cast<const uint8_t *>(c.srcBits); }
inline const uint8_t *over_bytes(const EffectContext &c) { return static_cast<const uint8_t *>(c.overBits); }

// Bytes per pixel of the wipes and dissolves: bitsPerPixel / 8, truncated.
// 0 (depths below 8, or a negative depth) means nothing is copied.
inline int32_t pixel_bytes(const EffectContext &c) { return c.bitsPerPixel > 0 ? c.bitsPerPixel / 8 : 0; }

// A quotient of two record integers, taken as real numbers, as a float.
inline float ratio(int32_t num, int32_t den) {
  return static_cast<float>(static_cast<double>(num) / static_cast<double>(den));
}

}  // namespace qel
