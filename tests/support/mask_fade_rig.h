// mask_fade_rig.h - a MaskFade record with its pictures, mask and format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "effect_context.h"
#include "qel_pixel_formats.h"
#include "support/pictures.h"

namespace qel_test {

// The hosts' layouts: 5-6-5 at 16 bits, B-G-R at 24 (whose format converts
// no key), X-R-G-B at 32.
inline PixelFormat format_for(int bpp) { return *qel_pixel_format(bpp); }

// A mask record: header, then h rows of `pitch` bytes.
struct MaskBuffer {
  std::vector<uint64_t> storage;
  int pitch = 0;
  MaskBuffer(int w, int h, const PixelFormat *format, int pad = 3) : pitch(w + pad) {
    storage.assign((offsetof(MaskImage, bits) + static_cast<size_t>(pitch) * h + 8) / 8 + 1, 0);
    image()->pitch = static_cast<int16_t>(pitch);
    image()->format = format;
  }
  MaskImage *image() { return reinterpret_cast<MaskImage *>(storage.data()); }
  uint8_t *row(int y) { return reinterpret_cast<uint8_t *>(storage.data()) + offsetof(MaskImage, bits) + y * pitch; }
};

struct MaskFadeRig {
  PixelFormat format;
  PaddedPicture bg, over, dst;
  MaskBuffer mask;
  EffectContext c{};

  MaskFadeRig(int w, int h, int bpp)
      : format(format_for(bpp)), bg(w, h, bpp, 2), over(w, h, bpp, 2), dst(w, h, bpp, 2), mask(w, h, &format) {
    bg.fill_pattern(11);
    over.fill_pattern(22);
    dst.fill(0);
    c = make_record(QEL_MASKFADE, dst, bg);
    c.overBits = over.data();
    c.overPitch = over.pitch;
    c.mask = mask.image();
    c.colorKey = 0xFFFFFFFF;  // matches no pixel
  }
  void mask_by_column() {  // mask value = x, wrapping at 256
    for (int y = 0; y < bg.h; ++y)
      for (int x = 0; x < bg.w; ++x) mask.row(y)[x] = static_cast<uint8_t>(x);
  }
};

}  // namespace qel_test
