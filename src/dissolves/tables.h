// tables.h - the dissolves' constant tables, built at compile time.
#pragma once

#include <array>
#include <cstdint>

namespace qel {

// PercentDot's order of the 16 positions v = row * 4 + column of a 4 x 4
// tile: the odd/odd quarter first, then even/even (a checkerboard after 8
// steps), then even/odd, then odd/even.
inline constexpr std::array<int8_t, 16> DotOrderTable = {5, 15, 7, 13, 0, 10, 2, 8,
                                                         1, 11, 3, 9, 4, 14, 6, 12};

// Entry 0 is 1, entry n the n-th prime: 2, 3, 5, ... 7907.
inline constexpr std::array<uint16_t, 1000> PrimeTable = [] {
  std::array<uint16_t, 1000> t{};
  t[0] = 1;
  int n = 1;
  for (uint32_t p = 2; n < 1000; ++p) {
    bool prime = true;
    for (int i = 1; i < n && uint32_t{t[i]} * t[i] <= p; ++i)
      if (p % t[i] == 0) {
        prime = false;
        break;
      }
    if (prime) t[n++] = static_cast<uint16_t>(p);
  }
  return t;
}();

static_assert(PrimeTable[1] == 2 && PrimeTable[4] == 7 && PrimeTable[999] == 7907);

}  // namespace qel
