// tiff_fields.h - bounds-checked reads of an EXIF payload's TIFF fields.
//
// An APP1 segment's payload is "Exif\0\0" and a small TIFF: a byte order,
// then directories of 12-byte entries. Every read here is checked against
// the payload's size; an untrusted file can only make a field absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace imageio {

class TiffFields {
 public:
  // False unless `app1` starts "Exif\0\0" and a TIFF header.
  bool open(const uint8_t *app1, size_t size) {
    if (size < 14 || std::memcmp(app1, "Exif\0\0", 6) != 0) return false;
    tiff_ = app1 + 6, n_ = size - 6;
    if (tiff_[0] == 'I' && tiff_[1] == 'I') little_ = true;
    else if (tiff_[0] == 'M' && tiff_[1] == 'M') little_ = false;
    else return false;
    return u16(2) == 42;
  }
  size_t size() const { return n_; }
  const uint8_t *data() const { return tiff_; }
  // Reads past the end give 0: the caller checks offsets against size().
  unsigned u16(size_t at) const {
    if (at > n_ || n_ - at < 2) return 0;
    return little_ ? tiff_[at] | tiff_[at + 1] << 8 : tiff_[at] << 8 | tiff_[at + 1];
  }
  uint32_t u32(size_t at) const {
    return little_ ? static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16
                   : static_cast<uint32_t>(u16(at)) << 16 | u16(at + 2);
  }
  uint32_t first_directory() const { return u32(4); }
  // The offset of `tag`'s entry in the directory at `ifd`, or 0.
  size_t entry(uint32_t ifd, unsigned tag) const {
    if (ifd > n_ || n_ - ifd < 2) return 0;
    const unsigned entries = u16(ifd);
    for (unsigned i = 0; i < entries; ++i) {
      const size_t at = ifd + 2 + static_cast<size_t>(i) * 12;
      if (at + 12 > n_) return 0;
      if (u16(at) == tag) return at;
    }
    return 0;
  }

 private:
  const uint8_t *tiff_ = nullptr;
  size_t n_ = 0;
  bool little_ = true;
};

}  // namespace imageio
