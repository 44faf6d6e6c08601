// qel_dissolve_tables.h - RandomDot's stride table and largest tile: the
// library's constants that its hosts read too.
//
// A host names a stride by its entry in this table (the record's `option`)
// and caps a block size the way the library does, so it reads the very
// table the library draws from rather than a copy. This folder holds only
// such shared constants: hosts get it on their include path through the
// CMake target qel_shared_tables, never the rest of src/. Header only,
// everything constexpr.
#pragma once

#include <array>
#include <cstdint>

namespace qel {

// The largest tile RandomDot allows: a larger block size runs as this.
inline constexpr int kMaxTile = 180;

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
