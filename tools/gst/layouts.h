// layouts.h - the raw video formats the library draws in place, and how a
// MaskFade overlay of each is made ready for the library's colour key.
//
// In memory the five formats are layouts the library knows:
//
//   BGRx   bytes B, G, R, x   the 32-bit X-R-G-B layout (little-endian 0xxxRRGGBB)
//   RGBx   bytes R, G, B, x   the 32-bit R-G-B-X layout
//   BGR    bytes B, G, R      24 bits, key compared as 0xBBGGRR
//   RGB    bytes R, G, B      24 bits, key compared as 0xRRGGBB
//   RGB16  5-6-5, red high    the 16-bit layout
//
// The library compares the key with the whole pixel. At 24 bits a key with a
// bit above 23 set matches nothing, so keying off costs nothing there. At 32
// bits the converted key has x = 0, while GStreamer's x byte is usually 0xFF:
// keying on, TO goes in with x cleared (a copy of TO, made where one read of it
// finds a key-coloured pixel whose x is not 0); keying off, TO goes in as it is
// unless a pixel of it equals the key whole (x = 0 and the key's colour, found
// by one read of TO), and then with x set. At 16 bits every value is a colour,
// so keying off draws a TO pixel of exactly the key's 5-6-5 value one step of
// blue off (its lowest bit turned), only when TO holds one. The element makes
// each of these once for each TO picture (overlay.h).
#pragma once

#include <gst/video/video.h>

#include <cstdint>
#include <vector>

#include "qel/transition.h"

namespace qel_gst {

// The caps' formats, for the pad templates.
#define QEL_GST_FORMATS "{ BGRx, RGBx, BGR, RGB, RGB16 }"

struct Layout {
  int depth = 0;        // 0: not a format the library draws
  PixelFormat pixels{};
};
Layout layout_of(GstVideoFormat format);

// The record's key and pixel description for a frame of `format` with the
// colour 0xRRGGBB; with keying off at 24 bits a key that matches no pixel.
qel::KeyLayout key_layout(GstVideoFormat format, uint32_t key_rgb, bool keying);

struct Picture {
  const uint8_t *bits;
  int pitch;
};
// The key as a pixel of TO would hold it: at 32 bits with x = 0, at 16 bits
// the 5-6-5 value (0 at 24 bits, where no pass over TO is needed).
uint32_t key_pixel(GstVideoFormat format, uint32_t key_rgb);
// TO as MaskFade must see it: `to` itself (nothing to do), or a copy made in
// `scratch` as the header says; `key_value` is key_pixel's.
Picture overlay_for_key(GstVideoFormat format, bool keying, uint32_t key_value, Picture to, int width, int height,
                        std::vector<uint8_t> &scratch);

}  // namespace qel_gst
