// exif_orientation.h - the one EXIF field a renderer needs: how a camera
// photo is turned.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode.h"

namespace imageio {

// The orientation (1 ... 8) in an APP1 segment's payload ("Exif\0\0" and a
// TIFF structure), or 1 when there is none or the segment is malformed.
// Every offset is checked against `size`.
int exif_orientation(const uint8_t *app1, size_t size);

// Turns and mirrors the picture as orientation 2 ... 8 asks, so that it is
// stored as it is seen (5 to 8 swap width and height).
void apply_orientation(Decoded &picture, int orientation);

}  // namespace imageio
