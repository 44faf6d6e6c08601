// frame_rate.h - frame rates as video tools write them.
//
// The broadcast rates 23.976, 29.97, 59.94 (and their doubles) are really
// N * 1000 / 1001: taken so when given to three decimals, and written as the
// fraction for ffmpeg, so that a long video keeps its cadence.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace render {

inline double exact_frame_rate(double fps) {
  for (int n : {24, 30, 48, 60, 120})
    if (std::fabs(fps - n * 1000.0 / 1001.0) < 0.006) return n * 1000.0 / 1001.0;
  return fps;
}

inline std::string frame_rate_text(double fps) {
  char text[32];
  const double thousandths = fps * 1001.0 / 1000.0;
  if (std::fabs(thousandths - std::round(thousandths)) < 1e-9 && std::fabs(fps - std::round(fps)) > 1e-9)
    std::snprintf(text, sizeof text, "%lld/1001", std::llround(thousandths) * 1000);
  else
    std::snprintf(text, sizeof text, "%g", fps);
  return text;
}

}  // namespace render
