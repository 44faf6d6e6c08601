// pixels.h - copying pixels and runs of pixels, by depth.
//
// The wipes and dissolves move whole pixels. The common sizes (2, 3, 4 bytes)
// are compile-time constants so that a single pixel becomes one or two moves
// and no call; any other size (a depth of 8, 40, 64 ... bits) goes through
// the general path.
#pragma once

#include <cstdint>
#include <cstring>

namespace qel {

template <int B>
inline void copy_pixel(uint8_t *d, const uint8_t *s) {
  std::memcpy(d, s, B);
}

// Copies n pixels of B bytes. Short runs (single columns of a wipe, single
// tile positions) are unrolled moves; long runs go to memcpy.
template <int B>
inline void copy_run(uint8_t *d, const uint8_t *s, int32_t n) {
  if (n <= 4) {
    for (int32_t i = 0; i < n; ++i) copy_pixel<B>(d + i * B, s + i * B);
  } else {
    std::memcpy(d, s, static_cast<size_t>(n) * B);
  }
}

// Calls body.template operator()<B>() with B a constant for 2, 3 and 4 and
// 0 (meaning "use the runtime size") for anything else.
template <class Body>
inline void with_pixel_size(int32_t bytes, Body &&body) {
  switch (bytes) {
    case 2: body.template operator()<2>(); break;
    case 3: body.template operator()<3>(); break;
    case 4: body.template operator()<4>(); break;
    default: body.template operator()<0>(); break;
  }
}

template <int B>
inline void copy_run_sized(uint8_t *d, const uint8_t *s, int32_t n, int32_t bytes) {
  if constexpr (B != 0) {
    (void)bytes;
    copy_run<B>(d, s, n);
  } else {
    std::memcpy(d, s, static_cast<size_t>(n) * static_cast<size_t>(bytes));
  }
}

}  // namespace qel
