// tables.h - the dissolves' constant tables, built at compile time.
#pragma once

#include <array>
#include <cstdint>

#include "qel_dissolve_tables.h"  // PrimeTable, which the hosts read too

namespace qel {

// PercentDot's order of the 16 positions v = row * 4 + column of a 4 x 4
// tile: the odd/odd quarter first, then even/even (a checkerboard after 8
// steps), then even/odd, then odd/even.
inline constexpr std::array<int8_t, 16> DotOrderTable = {5, 15, 7, 13, 0, 10, 2, 8,
                                                         1, 11, 3, 9, 4, 14, 6, 12};

}  // namespace qel
