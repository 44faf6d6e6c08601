// layouts.cpp - formats to layouts, and the per-frame passes over TO.
#include "layouts.h"

#include <cstring>

#include "qel_pixel_formats.h"

namespace qel_gst {

namespace {

// Bytes R, G, B: the masks are never read at 24 bits, but they say which byte is which.
constexpr PixelFormat kRgb24 = {{0}, 0, 8, 16, 0, 24, 0x0000FFu, 0x00FF00u, 0xFF0000u};
// A key with bits above 23 set: no 24-bit pixel's key value reaches it.
constexpr uint32_t kNoKey24 = 0xFF000000u;

template <typename Pixel>
Pixel load(const uint8_t *p) {
  Pixel v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
const uint8_t *row_of(Picture p, int y) { return p.bits + static_cast<ptrdiff_t>(y) * p.pitch; }

// Whether any pixel equals `value` whole. No early exit: each row stays one
// vectorised pass.
template <typename Pixel>
bool holds(Picture in, int width, int height, Pixel value) {
  Pixel found = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t *row = row_of(in, y);
    for (int x = 0; x < width; ++x) found |= load<Pixel>(row + static_cast<size_t>(x) * sizeof(Pixel)) == value;
  }
  return found != 0;
}

// 32 bits, keying: whether some pixel has the key's colour but an x byte
// other than the key's 0, which the library's whole-pixel compare would
// miss. One pass, as holds.
bool holds_key_with_x(Picture in, int width, int height, uint32_t key_value) {
  uint32_t found = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t *row = row_of(in, y);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = load<uint32_t>(row + static_cast<size_t>(x) * 4);
      found |= ((p & 0x00FFFFFFu) == key_value) & (p != key_value);
    }
  }
  return found != 0;
}

Picture scratch_of(std::vector<uint8_t> &scratch, int pitch, int height) {
  scratch.resize(static_cast<size_t>(pitch) * height);
  return {scratch.data(), pitch};
}

// 32 bits: x (the fourth byte, bits 24-31 of the little-endian word) set
// to `x` in every pixel.
Picture with_x(Picture in, int width, int height, uint8_t x, std::vector<uint8_t> &scratch) {
  const int pitch = width * 4;
  Picture out = scratch_of(scratch, pitch, height);
  const uint32_t set = static_cast<uint32_t>(x) << 24;
  for (int y = 0; y < height; ++y) {
    const uint8_t *s = row_of(in, y);
    uint8_t *d = scratch.data() + static_cast<ptrdiff_t>(y) * pitch;
    for (int i = 0; i < width; ++i) {
      const uint32_t p = (load<uint32_t>(s + static_cast<size_t>(i) * 4) & 0x00FFFFFFu) | set;
      std::memcpy(d + static_cast<size_t>(i) * 4, &p, 4);
    }
  }
  return out;
}

// 16 bits: pixels equal to `value` with their lowest (blue) bit turned.
Picture off_key(Picture in, int width, int height, uint16_t value, std::vector<uint8_t> &scratch) {
  const int pitch = width * 2;
  Picture out = scratch_of(scratch, pitch, height);
  for (int y = 0; y < height; ++y) {
    const uint8_t *s = row_of(in, y);
    uint8_t *d = scratch.data() + static_cast<ptrdiff_t>(y) * pitch;
    for (int i = 0; i < width; ++i) {
      uint16_t p = load<uint16_t>(s + static_cast<size_t>(i) * 2);
      p = static_cast<uint16_t>(p ^ (p == value ? 1u : 0u));
      std::memcpy(d + i * 2, &p, 2);
    }
  }
  return out;
}

}  // namespace

Layout layout_of(GstVideoFormat format) {
  switch (format) {
    case GST_VIDEO_FORMAT_BGRx: return {32, QEL_FORMAT_XRGB32};
    case GST_VIDEO_FORMAT_RGBx: return {32, QEL_FORMAT_RGBX32};
    case GST_VIDEO_FORMAT_BGR: return {24, QEL_FORMAT_BGR24};
    case GST_VIDEO_FORMAT_RGB: return {24, kRgb24};
    case GST_VIDEO_FORMAT_RGB16: return {16, QEL_FORMAT_RGB565};
    default: return {};
  }
}

qel::KeyLayout key_layout(GstVideoFormat format, uint32_t key_rgb, bool keying) {
  qel::KeyLayout k;
  k.format = layout_of(format).pixels;
  key_rgb &= 0xFFFFFFu;
  switch (format) {
    case GST_VIDEO_FORMAT_BGR: k.color_key = keying ? qel_color_key(24, key_rgb) : kNoKey24; break;
    case GST_VIDEO_FORMAT_RGB: k.color_key = keying ? key_rgb : kNoKey24; break;
    default: k.color_key = key_rgb; break;  // converted by the library through the masks
  }
  return k;
}

uint32_t key_pixel(GstVideoFormat format, uint32_t key_rgb) {
  const uint32_t r = key_rgb >> 16 & 0xFF, g = key_rgb >> 8 & 0xFF, b = key_rgb & 0xFF;
  switch (format) {
    case GST_VIDEO_FORMAT_BGRx: return r << 16 | g << 8 | b;
    case GST_VIDEO_FORMAT_RGBx: return b << 16 | g << 8 | r;
    case GST_VIDEO_FORMAT_RGB16:
      return qel::rgb_to_565(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
    default: return 0;  // 24 bits: the key needs no pass over TO
  }
}

Picture overlay_for_key(GstVideoFormat format, bool keying, uint32_t key_value, Picture to, int width, int height,
                        std::vector<uint8_t> &scratch) {
  switch (layout_of(format).depth) {
    case 32:
      // Only where a key-coloured pixel's x byte would hide it from the key
      // is TO copied with x cleared: the frame is otherwise drawn from the
      // buffer as it came.
      if (keying) return holds_key_with_x(to, width, height, key_value) ? with_x(to, width, height, 0x00, scratch) : to;
      return holds<uint32_t>(to, width, height, key_value) ? with_x(to, width, height, 0xFF, scratch) : to;
    case 16:
      if (keying) return to;
      return holds<uint16_t>(to, width, height, static_cast<uint16_t>(key_value))
                 ? off_key(to, width, height, static_cast<uint16_t>(key_value), scratch)
                 : to;
    default: return to;
  }
}

}  // namespace qel_gst
