// rgba.h - frei0r's RGBA frames for the library, and the alpha byte.
//
// Frames are 32-bit RGBA in memory order: as little-endian words, R in bits
// 0-7, G 8-15, B 16-23 and A 24-31. The library never looks at A for the
// wipes and dissolves, which move whole pixels (A travels with its pixel),
// but MaskFade meets it twice: the key is compared with the whole pixel and
// the converted key has A = 0, and a blended pixel leaves every bit outside
// the colour masks 0. So MaskFade's TO goes in with A cleared (keying: the
// key matches on colour) or A set (no keying: nothing can match), and its
// output comes out with A set: opaque. Without keying, B is copied only
// when one of its pixels could match (transparent, of the key's colour):
// video's opaque frames go in as they are.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qel/transition.h"

namespace qel_frei0r {

// The library's description of these frames, with the key 0xRRGGBB.
qel::KeyLayout rgba_layout(uint32_t key_rgb);

// The key as the library compares it with a pixel: the colour in these
// frames' byte order, A = 0.
uint32_t converted_key(uint32_t key_rgb);
// Whether any of `count` pixels equals `value` whole (A included).
bool contains(const uint32_t *pixels, size_t count, uint32_t value);
// `count` pixels of `in` into `out` with A = `alpha` (0 or 0xFF).
void copy_with_alpha(const uint32_t *in, uint32_t *out, size_t count, uint8_t alpha);
// A = 0xFF in `count` pixels.
void make_opaque(uint32_t *pixels, size_t count);

}  // namespace qel_frei0r
