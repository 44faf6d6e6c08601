// picture.h - pictures as the host holds them, and as the frame holds them.
//
// A host works on Picture (8-bit R, G, B per pixel, rows packed) and hands
// the library FrameBuffers: the same picture in one of the three frame
// layouts, rows padded to a multiple of 4 bytes.
//
//   depth 16: little-endian 5-6-5 (red in bits 11..15, green 5..10, blue 0..4)
//   depth 24: three bytes B, G, R in memory order
//   depth 32: little-endian X-R-G-B with the X byte 0
//
// Into 5-6-5 a channel c becomes c * 31 / 255 (c * 63 / 255 for green),
// truncated: the rule by which the library converts a colour key, so that a
// picture pixel of the key's colour equals the converted key. Out of 5-6-5 a
// channel is expanded to the nearest 8-bit value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3 bytes, row after row

  Picture() = default;
  Picture(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3) {}
  uint8_t *at(int x, int y) { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
  const uint8_t *at(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
};

// A grey mask: one byte per pixel, 0 fades first, 255 last.
struct GreyPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> grey;  // width * height bytes

  GreyPicture() = default;
  GreyPicture(int w, int h) : width(w), height(h), grey(static_cast<size_t>(w) * h) {}
  uint8_t &at(int x, int y) { return grey[static_cast<size_t>(y) * width + x]; }
  uint8_t at(int x, int y) const { return grey[static_cast<size_t>(y) * width + x]; }
};

// A picture in a frame layout.
struct FrameBuffer {
  int depth = 0, width = 0, height = 0, pitch = 0;
  std::vector<uint8_t> bytes;  // height * pitch

  uint8_t *row(int y) { return bytes.data() + static_cast<size_t>(y) * pitch; }
  const uint8_t *row(int y) const { return bytes.data() + static_cast<size_t>(y) * pitch; }
};

// 16, 24 or 32.
bool is_frame_depth(int depth);

// One 8-bit R, G, B pixel in the 16-bit layout, and back.
uint16_t rgb_to_565(uint8_t r, uint8_t g, uint8_t b);
void rgb_from_565(uint16_t pixel, uint8_t out[3]);

// The picture in a frame layout (`depth` must be 16, 24 or 32).
FrameBuffer to_frame(const Picture &picture, int depth);
// The frame back as R, G, B: `out` receives width * height * 3 bytes.
void frame_to_rgb(const FrameBuffer &frame, uint8_t *out);
Picture from_frame(const FrameBuffer &frame);

// Built-in pictures, generated at run time: colourful, with detail at every
// scale. "from" and "to" are the default pair; "to" with `key_holes` set
// carries discs of the colour `key_rgb` (0xRRGGBB), which a keyed fade keeps
// transparent.
Picture builtin_picture(std::string_view which, int width, int height, bool key_holes = false,
                        uint32_t key_rgb = 0xFF00FF);

// Built-in masks by name; an empty result for an unknown name.
const std::vector<std::string> &builtin_mask_names();  // linear, radial, diamond, noise, clock
GreyPicture builtin_mask(std::string_view name, int width, int height);

}  // namespace qel
