// frame_at_support.cpp - cases and pictures shared by the frame-at tests.
#include "frame_at_support.h"

#include <cstring>

namespace frame_at_test {

// Supplies the frame-at tests with a table of small transitions and with the picture a keyed
// transition should end on. Each row fills Case's members in their declared order: name, effect,
// option, block size, duration. Whatever a row leaves out keeps its default, so these all run at
// 37 by 23.
std::vector<Case> all_patterns() {
  return {
      {"LRScroll blinds", 0, 0},        {"LRScroll blinds-reverse", 0, 1, 5},
      {"LRScroll cascade", 0, 2},       {"LRScroll cascade-reverse", 0, 3, 4},
      {"TBScroll blinds", 1, 0, 3},     {"TBScroll blinds-reverse", 1, 1},
      {"TBScroll cascade", 1, 2, 4},    {"TBScroll cascade-reverse", 1, -1},
      {"PercentDot", 2},                {"RandomDot drawn stride", 3, 0},
      {"RandomDot stride 7, tile 5", 3, 4, 5, 20}, {"RandomDot tile 1", 3, 0, 1},
      {"MaskFade", 4, 0},               {"MaskFade spread 1", 4, -255, 0, 30},
  };
}

qel::FrameBuffer keyed_to(const Pictures &p, int depth, uint32_t key_rgb) {
  qel::Picture key(1, 1);
  key.rgb = {static_cast<uint8_t>(key_rgb >> 16), static_cast<uint8_t>(key_rgb >> 8), static_cast<uint8_t>(key_rgb)};
  // Key, FROM and TO are converted at the same depth, so raw pixel bytes can be compared. At 16
  // bits several colours share one value, and each TO pixel that packs to the key's bytes counts
  // as keyed.
  const qel::FrameBuffer k = qel::to_frame(key, depth), from = qel::to_frame(p.from, depth);
  qel::FrameBuffer out = qel::to_frame(p.to, depth);
  const size_t bytes = static_cast<size_t>(depth / 8);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      uint8_t *px = out.row(y) + x * bytes;
      if (std::memcmp(px, k.bytes.data(), bytes) == 0) std::memcpy(px, from.row(y) + x * bytes, bytes);
    }
  return out;
}

}  // namespace frame_at_test
