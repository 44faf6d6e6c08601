// pixman_blend.cpp - one drawing call's work through pixman.
//
// The visited rows are every other row, so each picture is handed to pixman
// as an image of height/2 rows with twice the pitch. The a8 alpha says how
// much overlay each pixel takes: 0 where keyed or outside the window, the
// level (255 at most) elsewhere.
#include <cstddef>

#include "peers.h"

#if defined(QEL_BENCH_PIXMAN)
#include <pixman.h>

namespace bench {

bool pixman_available() { return true; }

namespace {
pixman_format_code_t format_for(int bytes) {
  switch (bytes) {
    case 2: return PIXMAN_r5g6b5;
    case 3: return PIXMAN_r8g8b8;
    default: return PIXMAN_x8r8g8b8;
  }
}
}  // namespace

void pixman_blend(const BlendCall &c, uint8_t *alpha) {
  const int rows = (c.height - c.first + 1) / 2;
  if (rows <= 0) return;
  const int alpha_pitch = (c.width + 3) & ~3;
  for (int r = 0; r < rows; ++r) {
    const int y = c.first + 2 * r;
    const uint8_t *o = c.over + static_cast<ptrdiff_t>(y) * c.pitch;
    const uint8_t *m = c.mask + static_cast<ptrdiff_t>(y) * c.mask_pitch;
    uint8_t *a = alpha + static_cast<ptrdiff_t>(r) * alpha_pitch;
    for (int x = 0; x < c.width; ++x) {
      // The key value: the pixel itself at 16 and 32 bits; at 24 bits its
      // first byte is the most significant.
      uint32_t op = 0;
      for (int i = 0; i < c.bytes; ++i)
        op |= uint32_t{o[x * c.bytes + i]} << (c.bytes == 3 ? 8 * (2 - i) : 8 * i);
      const uint32_t mv = m[x];
      const int32_t level = c.step - c.levels[mv];
      const bool drawn = op != c.key && mv >= c.lower && mv <= c.upper;
      a[x] = !drawn ? 0 : (level < 0 || level > 255) ? 255 : static_cast<uint8_t>(level);
    }
  }
  const pixman_format_code_t fmt = format_for(c.bytes);
  const int stride = 2 * c.pitch;
  auto image = [&](const uint8_t *p) {
    return pixman_image_create_bits(fmt, c.width, rows,
                                    reinterpret_cast<uint32_t *>(const_cast<uint8_t *>(p) +
                                                                 static_cast<ptrdiff_t>(c.first) * c.pitch),
                                    stride);
  };
  pixman_image_t *dst = image(c.dst), *bg = image(c.bg), *over = image(c.over);
  pixman_image_t *mask = pixman_image_create_bits(PIXMAN_a8, c.width, rows, reinterpret_cast<uint32_t *>(alpha),
                                                  alpha_pitch);
  pixman_image_composite32(PIXMAN_OP_SRC, bg, nullptr, dst, 0, 0, 0, 0, 0, 0, c.width, rows);
  pixman_image_composite32(PIXMAN_OP_OVER, over, mask, dst, 0, 0, 0, 0, 0, 0, c.width, rows);
  pixman_image_unref(mask);
  pixman_image_unref(over);
  pixman_image_unref(bg);
  pixman_image_unref(dst);
}

}  // namespace bench

#else

namespace bench {
bool pixman_available() { return false; }
void pixman_blend(const BlendCall &, uint8_t *) {}
}  // namespace bench

#endif
