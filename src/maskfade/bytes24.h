// bytes24.h - the byte mask of a set of 3-byte pixels, for the AVX-512
// rows' stores at byte grain.
#pragma once

#include <array>
#include <cstdint>

namespace qel {

// For each set of eight pixels, the bytes they cover: bit i of the set
// becomes bits 3i, 3i + 1 and 3i + 2.
inline constexpr std::array<uint32_t, 256> kBytes24 = [] {
  std::array<uint32_t, 256> t{};
  for (uint32_t set = 0; set < 256; ++set)
    for (int i = 0; i < 8; ++i)
      if (set >> i & 1) t[set] |= 7u << (3 * i);
  return t;
}();

}  // namespace qel
