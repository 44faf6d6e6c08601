// wipe_oracle.h - the wipes' lines of step k, straight from the pattern
// formulas, for tests to compare the library's band runs with.
#pragma once

#include <vector>

namespace qel_test {

// pattern: 0 Blinds, 1 BlindsReverse, 2 Cascade, 3 CascadeReverse.
inline std::vector<int> lines_of_step(int pattern, int T, int S, int n, int k) {
  std::vector<int> out;
  auto take = [&](long x) {
    if (x >= 0 && x < n) out.push_back(static_cast<int>(x));
  };
  switch (pattern) {
    case 0:
      for (long x = k; x < n; x += T) take(x);
      break;
    case 1:
      for (long x = T - 1 - k; x < n; x += T) take(x);
      break;
    case 2:
      for (int j = 0; j < S; ++j) take(static_cast<long>(k - j) * S + j);
      break;
    default:
      for (int j = 0; j < S; ++j) take(static_cast<long>(T - k - S + j) * S - j);
      break;
  }
  return out;
}

}  // namespace qel_test
