// fourth_byte.cpp - row loops over 32-bit pixels, little-endian words
// (the fourth byte in memory is bits 24-31).
#include "qel/fourth_byte.h"

#include <cstddef>
#include <cstring>

namespace qel {

namespace {

// Finds, copies and overwrites 32-bit pixels row by row, stepping by each picture's own pitch and
// touching only width * 4 bytes of a row, so padding is left alone. The offset is widened to
// ptrdiff_t before multiplying, so a tall picture cannot overflow int.
const uint8_t *row_of(FrameView p, int y) { return p.bits + static_cast<ptrdiff_t>(y) * p.pitch; }
uint8_t *row_of(OutputView p, int y) { return p.bits + static_cast<ptrdiff_t>(y) * p.pitch; }

}  // namespace

bool holds_pixel(FrameView picture, int width, int height, uint32_t value) {
  uint32_t found = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t *row = row_of(picture, y);
    for (int x = 0; x < width; ++x) {  // no early exit: the row stays one vectorised pass
      uint32_t p;
      // memcpy lets a row start at any address, aligned or not.
      std::memcpy(&p, row + static_cast<size_t>(x) * 4, 4);
      found |= p == value;
    }
  }
  return found != 0;
}

void copy_with_fourth_byte(FrameView picture, int width, int height, uint8_t byte, OutputView out) {
  const uint32_t set = static_cast<uint32_t>(byte) << 24;
  for (int y = 0; y < height; ++y) {
    const uint8_t *s = row_of(picture, y);
    uint8_t *d = row_of(out, y);
    for (int x = 0; x < width; ++x) {
      uint32_t p;
      std::memcpy(&p, s + static_cast<size_t>(x) * 4, 4);
      // With byte 0x80, 0x12345678 becomes 0x80345678.
      p = (p & 0x00FFFFFFu) | set;
      std::memcpy(d + static_cast<size_t>(x) * 4, &p, 4);
    }
  }
}

void set_fourth_byte(OutputView picture, int width, int height, uint8_t byte) {
  for (int y = 0; y < height; ++y) {
    uint8_t *row = row_of(picture, y);
    // Writes just the byte at offset 3 of each pixel, leaving the other three unread.
    for (int x = 0; x < width; ++x) row[static_cast<size_t>(x) * 4 + 3] = byte;
  }
}

}  // namespace qel
