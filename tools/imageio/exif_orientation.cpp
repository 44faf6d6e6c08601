// exif_orientation.cpp - a bounds-checked walk of IFD0 for tag 0x0112.
//
// This reads one 16-bit field of IFD0. A general EXIF library would parse
// every directory and maker note of an untrusted file for it; the dozen
// checked reads below cover what the renderer uses.
#include "exif_orientation.h"

#include <cstring>
#include <utility>

namespace imageio {

int exif_orientation(const uint8_t *app1, size_t size) {
  if (size < 6 || std::memcmp(app1, "Exif\0\0", 6) != 0) return 1;
  const uint8_t *tiff = app1 + 6;
  const size_t n = size - 6;
  if (n < 8) return 1;
  bool little;
  if (tiff[0] == 'I' && tiff[1] == 'I') little = true;
  else if (tiff[0] == 'M' && tiff[1] == 'M') little = false;
  else return 1;
  auto u16 = [&](size_t at) -> unsigned {
    return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
  };
  auto u32 = [&](size_t at) -> uint32_t {
    return little ? static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16
                  : static_cast<uint32_t>(u16(at)) << 16 | u16(at + 2);
  };
  if (u16(2) != 42) return 1;
  const uint32_t ifd = u32(4);
  if (ifd > n || n - ifd < 2) return 1;
  const unsigned entries = u16(ifd);
  for (unsigned i = 0; i < entries; ++i) {
    const size_t at = ifd + 2 + static_cast<size_t>(i) * 12;
    if (at + 12 > n) return 1;
    if (u16(at) != 0x0112) continue;
    // SHORT, one value, held in the entry itself.
    if (u16(at + 2) != 3 || u32(at + 4) != 1) return 1;
    const unsigned value = u16(at + 8);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

void apply_orientation(Decoded &p, int orientation) {
  if (orientation < 2 || orientation > 8) return;
  const int w = p.width, h = p.height;
  const bool swap = orientation >= 5;
  const int ow = swap ? h : w, oh = swap ? w : h;
  std::vector<uint8_t> out(p.rgba.size());
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x) {
      int sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;                  // mirrored
        case 3: sx = w - 1 - x, sy = h - 1 - y; break;  // upside down
        case 4: sy = h - 1 - y; break;                  // mirrored upside down
        case 5: sx = y, sy = x; break;                  // transposed
        case 6: sx = y, sy = h - 1 - x; break;          // turned: shown a quarter turn clockwise
        case 7: sx = w - 1 - y, sy = h - 1 - x; break;  // transversed
        case 8: sx = w - 1 - y, sy = x; break;          // shown a quarter turn anticlockwise
      }
      std::memcpy(&out[(static_cast<size_t>(y) * ow + x) * 4], &p.rgba[(static_cast<size_t>(sy) * w + sx) * 4], 4);
    }
  p.rgba = std::move(out);
  p.width = ow;
  p.height = oh;
}

}  // namespace imageio
