/* qel_pixel_formats.h - the pixel layouts this project's hosts use, once.
 *
 * A MaskFade record points (through its MaskImage) at a PixelFormat that
 * says how the pictures' pixels split into channels, and carries a colour
 * key in those channels. The library takes any layout; the hosts, tests,
 * examples and tools of this project all use these, with channel 0
 * (colour key bits 16..23) red throughout:
 *
 *   16 bits  QEL_FORMAT_RGB565   little-endian 5-6-5, red in bits 11..15
 *   24 bits  QEL_FORMAT_BGR24    bytes B, G, R in memory
 *   32 bits  QEL_FORMAT_XRGB32   little-endian 0x00RRGGBB: bytes B, G, R, X
 *   32 bits  QEL_FORMAT_RGBX32   bytes R, G, B, X in memory (video frames'
 *                                RGBA, as the frei0r plugins get them)
 *
 * At 24 bits the masks are never read: the library blends bytes and
 * compares the key, unconverted, with b0 << 16 | b1 << 8 | b2. With B-G-R
 * bytes a colour 0xRRGGBB is therefore the key 0xBBGGRR; qel_color_key()
 * gives the key for a colour at each depth.
 *
 *     mask->format = qel_pixel_format(32);
 *     fx.colorKey = qel_color_key(32, 0xFF00FF);   // magenta is never drawn
 *
 * Usable from C99 and C++; everything here has internal linkage.
 */
#ifndef QEL_PIXEL_FORMATS_H
#define QEL_PIXEL_FORMATS_H

#include <stdint.h>

#include "effect_context.h"

static const PixelFormat QEL_FORMAT_RGB565 = {{0}, 11, 5, 0, 0, 16, 0xF800u, 0x07E0u, 0x001Fu};
static const PixelFormat QEL_FORMAT_BGR24 = {{0}, 16, 8, 0, 0, 24, 0xFF0000u, 0x00FF00u, 0x0000FFu};
static const PixelFormat QEL_FORMAT_XRGB32 = {{0}, 16, 8, 0, 0, 32, 0xFF0000u, 0x00FF00u, 0x0000FFu};
static const PixelFormat QEL_FORMAT_RGBX32 = {{0}, 0, 8, 16, 0, 32, 0x0000FFu, 0x00FF00u, 0xFF0000u};

/* The layout for a depth of 16, 24 or 32 bits; null for any other. */
static inline const PixelFormat *qel_pixel_format(int depth) {
    return depth == 16 ? &QEL_FORMAT_RGB565
         : depth == 24 ? &QEL_FORMAT_BGR24
         : depth == 32 ? &QEL_FORMAT_XRGB32
         : (const PixelFormat *)0;
}

/* The record's colorKey for the colour 0xRRGGBB in the layout of `depth`:
 * the colour itself at 16 and 32 bits (the library scales it into 5-6-5),
 * its bytes turned round at 24 bits. */
static inline uint32_t qel_color_key(int depth, uint32_t rgb) {
    if (depth != 24) return rgb & 0xFFFFFFu;
    return (rgb & 0xFFu) << 16 | (rgb & 0xFF00u) | (rgb >> 16 & 0xFFu);
}

#endif /* QEL_PIXEL_FORMATS_H */
