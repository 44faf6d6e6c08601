// photo_date.cpp - the EXIF date of a JPEG, from its APP1 segment.
#include "photo_date.h"

#include <cctype>

#include "tiff_fields.h"

namespace imageio {

namespace {

constexpr unsigned kDateTime = 0x0132, kExifDirectory = 0x8769, kDateTimeOriginal = 0x9003;

// The ASCII field `tag` of the directory at `ifd` when it reads as a date.
std::string date_field(const TiffFields &tiff, uint32_t ifd, unsigned tag) {
  const size_t at = tiff.entry(ifd, tag);
  // ASCII, 20 bytes with its NUL: too long to sit in the entry, so elsewhere.
  if (at == 0 || tiff.u16(at + 2) != 2 || tiff.u32(at + 4) != 20) return "";
  const uint32_t value = tiff.u32(at + 8);
  if (value > tiff.size() || tiff.size() - value < 19) return "";
  std::string date(reinterpret_cast<const char *>(tiff.data()) + value, 19);
  for (size_t i = 0; i < date.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(date[i])) != 0;
    const char separator = i == 10 ? ' ' : i == 4 || i == 7 || i == 13 || i == 16 ? ':' : 0;
    if (separator ? date[i] != separator : !digit) return "";
  }
  return date;
}

}  // namespace

std::string photo_date(const uint8_t *file, size_t size) {
  if (size < 4 || file[0] != 0xFF || file[1] != 0xD8) return "";
  size_t at = 2;
  while (at + 4 <= size && file[at] == 0xFF) {
    const uint8_t marker = file[at + 1];
    if (marker == 0xDA || marker == 0xD9) break;  // the first scan: no EXIF after it
    const size_t length = static_cast<size_t>(file[at + 2]) << 8 | file[at + 3];
    if (length < 2 || length > size - at - 2) break;
    TiffFields tiff;
    if (marker == 0xE1 && tiff.open(file + at + 4, length - 2)) {
      const uint32_t ifd0 = tiff.first_directory();
      if (const size_t exif = tiff.entry(ifd0, kExifDirectory); exif && tiff.u16(exif + 2) == 4) {
        const std::string taken = date_field(tiff, tiff.u32(exif + 8), kDateTimeOriginal);
        if (!taken.empty()) return taken;
      }
      return date_field(tiff, ifd0, kDateTime);
    }
    at += 2 + length;
  }
  return "";
}

}  // namespace imageio
