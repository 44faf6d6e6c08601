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

// Copies n bytes, 1 <= n <= 64, as a few fixed-size moves. The moves may
// overlap one another (the bytes in common get the same value twice) but
// never leave d ... d + n - 1: a run of half a blind (8 pixels) is two or
// three moves where a memcpy call would cost more than the copy itself.
inline void copy_short(uint8_t *d, const uint8_t *s, size_t n) {
  if (n >= 16) {
    std::memcpy(d, s, 16);
    if (n > 32) {
      std::memcpy(d + 16, s + 16, 16);
      std::memcpy(d + n - 32, s + n - 32, 16);
    }
    std::memcpy(d + n - 16, s + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(d, s, 8);
    std::memcpy(d + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(d, s, 4);
    std::memcpy(d + n - 4, s + n - 4, 4);
  } else {
    d[0] = s[0];
    if (n >= 2) std::memcpy(d + n - 2, s + n - 2, 2);
  }
}

// Copies n pixels of B bytes. Up to four pixels (single columns of a wipe,
// single tile positions) are one move each, as a loop of fixed moves; runs
// of up to 64 bytes (half a blind) a few overlapping moves; longer runs go
// to memcpy.
template <int B>
inline void copy_run(uint8_t *d, const uint8_t *s, int32_t n) {
  if (n <= 4) {
    for (int32_t i = 0; i < n; ++i) copy_pixel<B>(d + i * B, s + i * B);
    return;
  }
  const size_t bytes = static_cast<size_t>(n) * B;
  if (bytes <= 64)
    copy_short(d, s, bytes);
  else
    std::memcpy(d, s, bytes);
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
