// pictures.h - test pictures with padded rows, and a record filled the way a
// host fills one.
#pragma once

#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "effect_context.h"

namespace qel_test {

// A picture of w x h pixels at bpp bits with `pad` extra bytes per row. The
// whole buffer is surrounded by guard bytes so that a write before the first
// or after the last row shows.
struct PaddedPicture {
  int w = 0, h = 0, bpp = 0, pitch = 0;
  static constexpr int kGuard = 64;
  std::vector<uint8_t> buffer;

  PaddedPicture() = default;
  PaddedPicture(int width, int height, int bits, int pad = 0);
  int bytes_per_pixel() const { return bpp / 8; }
  uint8_t *data() { return buffer.data() + kGuard; }
  const uint8_t *data() const { return buffer.data() + kGuard; }
  uint8_t *px(int x, int y) { return data() + y * pitch + x * bytes_per_pixel(); }
  const uint8_t *px(int x, int y) const { return data() + y * pitch + x * bytes_per_pixel(); }

  // Every pixel byte a function of (x, y, seed), never 0; padding and
  // guards hold 0xEE.
  void fill_pattern(uint32_t seed);
  void fill(uint8_t byte);
  bool same_pixel(const PaddedPicture &o, int x, int y) const {
    return std::memcmp(px(x, y), o.px(x, y), bytes_per_pixel()) == 0;
  }
  // Pixels equal in both pictures.
  std::set<std::pair<int, int>> pixels_equal_to(const PaddedPicture &o) const;
  // True when guards and the padding of every row still hold 0xEE.
  bool padding_intact() const;
  bool guards_intact() const;
};

// A record for `type` over dst and src, as a host fills it.
EffectContext make_record(uint16_t type, PaddedPicture &dst, const PaddedPicture &src);

// The pixels of dst that equal src, which are then reset to `blank` (a byte
// that src never holds). Called after every Effect call, it yields exactly
// the pixels that call copied, a second copy of a pixel included: the
// effects never read the output, so clearing it does not change them.
std::set<std::pair<int, int>> take_copied(PaddedPicture &dst, const PaddedPicture &src, uint8_t blank = 0);

}  // namespace qel_test
