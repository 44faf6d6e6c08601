// color_key.cpp - the colour key in the pictures' own layout.
//
// Each 8-bit key channel c is scaled to its channel's range: with M the
// channel mask and s its shift, part = (((M >> s) * c / 255) << s) & M, in
// unsigned 32-bit arithmetic. 255/0/255 in 5-6-5 is 0xF81F.
#include "maskfade/mask_fade.h"

namespace qel {

uint32_t ConvertColorKey(uint32_t key, const PixelFormat &f) {
  if (f.bitsPerPixel != 16 && f.bitsPerPixel != 32) return key;
  auto part = [](uint32_t c, uint32_t mask, int8_t shift) {
    const unsigned s = static_cast<unsigned>(shift) & 31u;
    const uint32_t v = ((mask >> s) * c) / 255u;
    return (v << s) & mask;
  };
  return part((key >> 16) & 0xFF, f.channelMask0, f.channelShift0) |
         part((key >> 8) & 0xFF, f.channelMask1, f.channelShift1) |
         part(key & 0xFF, f.channelMask2, f.channelShift2);
}

}  // namespace qel
