// exif_orientation.cpp - a bounds-checked walk of IFD0 for tag 0x0112.
//
// This reads one 16-bit field of IFD0. A general EXIF library would parse
// every directory and maker note of an untrusted file for it; the dozen
// checked reads of tiff_fields.h cover what the renderer uses.
#include "exif_orientation.h"

#include "tiff_fields.h"

#include <cstring>
#include <utility>

namespace imageio {

int exif_orientation(const uint8_t *app1, size_t size) {
  TiffFields tiff;
  if (!tiff.open(app1, size)) return 1;
  const size_t at = tiff.entry(tiff.first_directory(), 0x0112);
  // SHORT, one value, held in the entry itself.
  if (at == 0 || tiff.u16(at + 2) != 3 || tiff.u32(at + 4) != 1) return 1;
  const unsigned value = tiff.u16(at + 8);
  return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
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
