// rgba.cpp - the library's view of frei0r's RGBA frames.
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

}  // namespace qel_frei0r
