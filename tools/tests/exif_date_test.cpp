// exif_date_test.cpp - the date a photo was taken, read from its EXIF block
// by a walk that checks every length and offset.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "exif_date.h"

namespace {

// A JPEG's start: SOI, an APP1 segment holding `app1` (as the segment's
// bytes after the length), then the start of scan.
std::vector<uint8_t> jpeg_with(const std::vector<uint8_t> &app1, int declared_extra = 0) {
  std::vector<uint8_t> j = {0xFF, 0xD8, 0xFF, 0xE1};
  const size_t length = app1.size() + 2 + declared_extra;
  j.push_back(static_cast<uint8_t>(length >> 8));
  j.push_back(static_cast<uint8_t>(length));
  j.insert(j.end(), app1.begin(), app1.end());
  j.insert(j.end(), {0xFF, 0xDA, 0, 2});
  return j;
}

// Little-endian TIFF: IFD0 at 8 with one entry, then a 20-byte date at its offset.
struct Tiff {
  std::vector<uint8_t> b = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
  void u16(unsigned v) { b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8)); }
  void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
  size_t here() const { return b.size() - 6; }
  void entry(unsigned tag, unsigned type, uint32_t count, uint32_t value) { u16(tag), u16(type), u32(count), u32(value); }
  void text(const char *s) { b.insert(b.end(), s, s + std::strlen(s) + 1); }
};

std::vector<uint8_t> original_date(const char *date, uint32_t count = 20, int32_t shift = 0) {
  Tiff t;
  t.u16(1);                        // IFD0: one entry, the EXIF directory's offset
  t.entry(0x8769, 4, 1, 8 + 2 + 12 + 4);
  t.u32(0);                        // no next IFD
  t.u16(1);                        // the EXIF directory: DateTimeOriginal
  t.entry(0x9003, 2, count, static_cast<uint32_t>(static_cast<int32_t>(t.here()) + 12 + 4 + shift));
  t.u32(0);
  t.text(date);
  return t.b;
}

TEST(ExifDate, TakenDateOrNothing) {
  Tiff ifd0;  // big-endian would follow the same walk; the IFD0 DateTime fallback here
  ifd0.u16(1);
  ifd0.entry(0x0132, 2, 20, 8 + 2 + 12 + 4);
  ifd0.u32(0);
  ifd0.text("2019:12:31 23:59:58");
  const struct {
    const char *name;
    std::vector<uint8_t> bytes;
    std::string want;
  } cases[] = {
      {"DateTimeOriginal", jpeg_with(original_date("2021:07:04 10:20:30")), "2021:07:04 10:20:30"},
      {"IFD0's DateTime", jpeg_with(ifd0.b), "2019:12:31 23:59:58"},
      {"not a date", jpeg_with(original_date("2021-07-04 10:20:30")), ""},
      {"a count other than 20", jpeg_with(original_date("2021:07:04 10:20:30", 19)), ""},
      {"offset past the block", jpeg_with(original_date("2021:07:04 10:20:30", 20, 1000)), ""},
      {"segment longer than the file", jpeg_with(original_date("2021:07:04 10:20:30"), 4000), ""},
      {"no JPEG", {0x89, 'P', 'N', 'G', 0, 0, 0, 0}, ""},
      {"the picture data before any EXIF", {0xFF, 0xD8, 0xFF, 0xDA, 0, 2, 0xFF, 0xE1, 0, 8, 'E', 'x', 'i', 'f', 0, 0}, ""},
  };
  for (const auto &c : cases) EXPECT_EQ(imageio::exif_date(c.bytes.data(), c.bytes.size()), c.want) << c.name;
  // Every cut of a good file is read without a fault and gives no date.
  const std::vector<uint8_t> good = jpeg_with(original_date("2021:07:04 10:20:30"));
  for (size_t n = 0; n + 4 < good.size(); ++n) EXPECT_EQ(imageio::exif_date(good.data(), n), "") << "cut at " << n;
}

}  // namespace
