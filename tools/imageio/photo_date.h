// photo_date.h - when a photo was taken, as its camera wrote it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace imageio {

// "YYYY:MM:DD HH:MM:SS" from the EXIF data at the start of a JPEG file (the
// date the picture was taken, else the date it was written), or "" when the
// file holds none that reads as a date. Only the segments before the first
// scan are walked, each offset checked against `size`.
std::string photo_date(const uint8_t *file, size_t size);

}  // namespace imageio
