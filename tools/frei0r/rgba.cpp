// rgba.cpp - the alpha passes, written so that the compiler vectorises them.
#include "rgba.h"

#include "qel_pixel_formats.h"

namespace qel_frei0r {

qel::KeyLayout rgba_layout(uint32_t key_rgb) {
  qel::KeyLayout k;
  k.format = QEL_FORMAT_RGBX32;
  k.color_key = key_rgb & 0xFFFFFF;  // channel 0 (red, bits 16-23) lands in channelMask0
  return k;
}

uint32_t converted_key(uint32_t key_rgb) {
  return (key_rgb >> 16 & 0xFF) | (key_rgb & 0xFF00) | (key_rgb & 0xFF) << 16;
}

bool contains(const uint32_t *pixels, size_t count, uint32_t value) {
  uint32_t found = 0;  // no early exit: the loop stays one vectorised pass
  for (size_t i = 0; i < count; ++i) found |= pixels[i] == value;
  return found != 0;
}

void copy_with_alpha(const uint32_t *in, uint32_t *out, size_t count, uint8_t alpha) {
  const uint32_t a = static_cast<uint32_t>(alpha) << 24;
  for (size_t i = 0; i < count; ++i) out[i] = (in[i] & 0xFFFFFFu) | a;
}

void make_opaque(uint32_t *pixels, size_t count) {
  for (size_t i = 0; i < count; ++i) pixels[i] |= 0xFF000000u;
}

}  // namespace qel_frei0r
