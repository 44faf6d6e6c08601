// fourth_byte.h - the fourth byte of 32-bit pixels, which MaskFade's colour
// key compares but no host's colour lives in (frei0r's alpha, GStreamer's x).
//
// The library compares the key with the whole 32-bit pixel, and the
// converted key's fourth byte is 0; a blended pixel leaves it 0. So a host
// whose frames carry something else there sets TO's fourth byte to 0 for a
// key that matches on colour, or keeps every pixel from matching by setting
// it to 0xFF where a pixel could (holds_pixel finds whether one does). Each
// pass is one plain loop over the rows, which the compiler vectorises.
#pragma once

#include <cstdint>

#include "qel/transition.h"

namespace qel {

// Whether any pixel of the 32-bit picture equals `value` whole.
bool holds_pixel(FrameView picture, int width, int height, uint32_t value);
// The 32-bit picture into `out` with every pixel's fourth byte `byte`.
void copy_with_fourth_byte(FrameView picture, int width, int height, uint8_t byte, OutputView out);
// Every pixel's fourth byte made `byte`, in place.
void set_fourth_byte(OutputView picture, int width, int height, uint8_t byte);

}  // namespace qel
