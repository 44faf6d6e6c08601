// exif_date.h - when a photo was taken, from its EXIF block, without
// decoding the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace imageio {

// The date a JPEG file's EXIF names, "YYYY:MM:DD HH:MM:SS": DateTimeOriginal
// (the moment taken), else IFD0's DateTime. Empty when the bytes hold no
// JPEG, no EXIF block or no well-formed date. Only `size` bytes are read:
// the file's start is enough (EXIF comes before the picture data).
std::string exif_date(const uint8_t *jpeg, size_t size);

}  // namespace imageio
