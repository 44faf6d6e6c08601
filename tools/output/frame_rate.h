// frame_rate.h - frame rates as video tools write them.
//
// The broadcast rates 23.976, 29.97, 59.94 (and their doubles) are really
// N * 1000 / 1001: taken so when given to three decimals, and written as the
// fraction, so that a long video keeps its cadence.
#pragma once

#include <cmath>
#include <string>

namespace show {

inline double exact_frame_rate(double fps) {
  for (int n : {24, 30, 48, 60, 120})
    if (std::fabs(fps - n * 1000.0 / 1001.0) < 0.006) return n * 1000.0 / 1001.0;
  return fps;
}

// fps as num / den: N000 / 1001 for a broadcast rate, else thousandths.
inline void frame_rate_fraction(double fps, long long &num, long long &den) {
  const double broadcast = fps * 1001.0 / 1000.0;
  if (std::fabs(fps - std::round(fps)) < 1e-9) num = std::llround(fps), den = 1;
  else if (std::fabs(broadcast - std::round(broadcast)) < 1e-9) num = std::llround(broadcast) * 1000, den = 1001;
  else num = std::llround(fps * 1000), den = 1000;
}

inline std::string frame_rate_text(double fps) {
  long long num, den;
  frame_rate_fraction(fps, num, den);
  return std::to_string(num) + "/" + std::to_string(den);
}

}  // namespace show
