// encode.h - still pictures to bytes: PNG through libpng, WebP through
// libwebp. The bytes are written by the caller, whose file checks every write.
#pragma once

#include <cstdint>
#include <vector>

#include "qel/status.h"

namespace imageio {

using qel::Status;

// R, G, B rows, packed, to a PNG.
Status encode_png(const uint8_t *rgb, int width, int height, std::vector<uint8_t> &out);

// Grey rows, packed, to an 8-bit or a 16-bit grey PNG.
Status encode_grey_png(const uint8_t *grey, int width, int height, std::vector<uint8_t> &out);
Status encode_grey_png(const uint16_t *grey, int width, int height, std::vector<uint8_t> &out);
// Grey rows to a binary PGM (P5), maxval 255 or 65535: the map format some
// editors read at full depth where their PNG reader keeps 8 bits.
void encode_pgm(const uint8_t *grey, int width, int height, std::vector<uint8_t> &out);
void encode_pgm(const uint16_t *grey, int width, int height, std::vector<uint8_t> &out);

// How WebP pictures of a transition are encoded. Frames that change in
// scattered single pixels (the dissolves) are far smaller lossless; broad
// changes (wipes, fades) lossy.
struct WebpQuality {
  bool lossless = false;
  float quality = 75;
};
WebpQuality webp_quality(bool sparse_changes);

// Refuses a size WebP cannot hold, before anything is rendered for it.
Status webp_size_fits(int width, int height);

// R, G, B rows, packed, to a still WebP.
Status encode_webp(const uint8_t *rgb, int width, int height, WebpQuality q, std::vector<uint8_t> &out);

}  // namespace imageio
