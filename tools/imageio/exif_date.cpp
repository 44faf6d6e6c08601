// exif_date.cpp - a bounds-checked walk of a JPEG's markers to its APP1
// EXIF block, and of that block's IFD0 and EXIF directory to the date tags.
#include "exif_date.h"

#include <cstring>

namespace imageio {

namespace {

constexpr unsigned kDateTime = 0x0132, kExifDirectory = 0x8769, kDateTimeOriginal = 0x9003;

class Tiff {
 public:
  Tiff(const uint8_t *p, size_t n) : p_(p), n_(n) {}
  bool open() {
    if (n_ < 8) return false;
    if (p_[0] == 'I' && p_[1] == 'I') little_ = true;
    else if (p_[0] == 'M' && p_[1] == 'M') little_ = false;
    else return false;
    return u16(2) == 42;
  }
  unsigned u16(size_t at) const {
    if (at + 2 > n_) return 0;
    return little_ ? p_[at] | p_[at + 1] << 8 : p_[at] << 8 | p_[at + 1];
  }
  uint32_t u32(size_t at) const {
    return little_ ? u16(at) | static_cast<uint32_t>(u16(at + 2)) << 16 : static_cast<uint32_t>(u16(at)) << 16 | u16(at + 2);
  }
  // The entry of `tag` in the directory at `ifd`, or 0.
  size_t find(uint32_t ifd, unsigned tag) const {
    if (ifd == 0 || ifd > n_ || n_ - ifd < 2) return 0;
    const unsigned entries = u16(ifd);
    for (unsigned i = 0; i < entries; ++i) {
      const size_t at = ifd + 2 + static_cast<size_t>(i) * 12;
      if (at + 12 > n_) return 0;
      if (u16(at) == tag) return at;
    }
    return 0;
  }
  // An ASCII entry of 20 bytes (19 and the terminator), held at its offset.
  std::string date(size_t entry) const {
    if (entry == 0 || u16(entry + 2) != 2 || u32(entry + 4) != 20) return {};
    const uint32_t at = u32(entry + 8);
    if (at > n_ || n_ - at < 20) return {};
    std::string text(reinterpret_cast<const char *>(p_ + at), 19);
    // "YYYY:MM:DD HH:MM:SS", digits where digits belong.
    static const char shape[] = "dddd:dd:dd dd:dd:dd";
    for (size_t i = 0; i < 19; ++i)
      if (shape[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != shape[i]) return {};
    return text;
  }

 private:
  const uint8_t *p_;
  size_t n_;
  bool little_ = true;
};

std::string date_in_exif(const uint8_t *app1, size_t size) {
  if (size < 6 || std::memcmp(app1, "Exif\0\0", 6) != 0) return {};
  Tiff tiff(app1 + 6, size - 6);
  if (!tiff.open()) return {};
  const uint32_t ifd0 = tiff.u32(4);
  if (const size_t exif = tiff.find(ifd0, kExifDirectory); exif != 0)
    if (std::string d = tiff.date(tiff.find(tiff.u32(exif + 8), kDateTimeOriginal)); !d.empty()) return d;
  return tiff.date(tiff.find(ifd0, kDateTime));
}

}  // namespace

std::string exif_date(const uint8_t *jpeg, size_t size) {
  if (size < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return {};
  size_t at = 2;
  while (at + 4 <= size) {
    if (jpeg[at] != 0xFF) return {};
    const uint8_t marker = jpeg[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return {};  // the picture data: no EXIF before it
    const size_t length = static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
    if (length < 2 || at + 2 + length > size) return {};
    if (marker == 0xE1)
      if (std::string d = date_in_exif(jpeg + at + 4, length - 2); !d.empty()) return d;
    at += 2 + length;
  }
  return {};
}

}  // namespace imageio
