// naive_blend.cpp - the plain scalar loop a host would write for one drawing
// call, straight from the formulas, with no precomputation beyond the key.
#include <cstddef>
#include <cstring>

#include "peers.h"

namespace bench {

// Blends the overlay over the background into dst on every other row, deciding pixel by pixel. A
// keyed pixel or one whose mask value lies outside the window leaves dst as it was; it does not
// receive the background.
void naive_blend(const BlendCall &c) {
  for (int32_t y = c.first; y < c.height; y += 2) {
    uint8_t *d = c.dst + static_cast<ptrdiff_t>(y) * c.pitch;
    const uint8_t *b = c.bg + static_cast<ptrdiff_t>(y) * c.pitch;
    const uint8_t *o = c.over + static_cast<ptrdiff_t>(y) * c.pitch;
    const uint8_t *m = c.mask + static_cast<ptrdiff_t>(y) * c.mask_pitch;
    for (int32_t x = 0; x < c.width; ++x) {
      uint32_t op = 0, bp = 0;
      std::memcpy(&op, o + x * c.bytes, static_cast<size_t>(c.bytes));
      // Swaps the first and third bytes to match the key's order: bytes 11 22 33 load as 0x332211
      // and become 0x112233.
      if (c.bytes == 3) op = (op & 0xFF) << 16 | (op & 0xFF00) | (op >> 16 & 0xFF);
      if (op == c.key) continue;
      const uint32_t mv = m[x];
      if (mv < c.lower || mv > c.upper) continue;
      const int32_t level = c.step - c.levels[mv];
      // Out of range on either side means the overlay whole; a blend at 255 would still fall short
      // of it.
      if (level < 0 || level >= 256) {
        std::memcpy(d + x * c.bytes, o + x * c.bytes, static_cast<size_t>(c.bytes));
        continue;
      }
      std::memcpy(&bp, b + x * c.bytes, static_cast<size_t>(c.bytes));
      if (c.bytes == 3) {
        for (int i = 0; i < 3; ++i) {
          const int bi = b[x * 3 + i], oi = o[x * 3 + i];
          // The shift rounds down: from 200 towards 100 at level 128, -12800 >> 8 is -50, giving
          // 150.
          d[x * 3 + i] = static_cast<uint8_t>(bi + (((oi - bi) * level) >> 8));
        }
        continue;
      }
      uint32_t r = 0;
      for (int i = 0; i < 3; ++i) {
        const uint32_t M = c.masks[i];
        // The mask must be non-zero, as __builtin_ctz(0) is undefined; 0x07E0 gives a shift of 5.
        const int s = __builtin_ctz(M);
        const int bv = static_cast<int>((bp & M) >> s), ov = static_cast<int>((op & M) >> s);
        r |= (static_cast<uint32_t>(bv + (((ov - bv) * level) >> 8)) << s) & M;
      }
      std::memcpy(d + x * c.bytes, &r, static_cast<size_t>(c.bytes));
    }
  }
}

}  // namespace bench
