// view_check - the comparisons of the viewer's tests.
//
//   view_check same SHOT.xwd FRAME.png   the window's screenshot (xwd) shows
//                                        exactly the picture of FRAME.png
//
// A 16-bit screenshot's 5-6-5 pixels are widened by the rule qel-render's
// frames are (qel::rgb_from_565), so a 5-6-5 frame compares exactly.
#include <cstdio>
#include <string>
#include <vector>

#include "decode.h"
#include "images.h"
#include "qel/picture.h"

namespace {

int fail(const std::string &why) {
  std::fprintf(stderr, "view_check: %s\n", why.c_str());
  return 1;
}

// Gives the shift that brings a masked channel down to bit 0: 0xF800 gives 11. A zero mask gives
// 0; without the test for it the loop would not end.
int lowest_bit(uint32_t mask) {
  int n = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++n;
  return n;
}

// An X window dump (ZPixmap, TrueColor) as R, G, B.
qel::Status read_xwd(const std::string &path, qel::Picture &out) {
  std::vector<uint8_t> b;
  if (qel::Status st = imageio::read_file(path, "screenshot", b); !st) return st;
  // Header fields are 32-bit words, most significant byte first, counted from 0. A field past the
  // end reads as 0, so a file cut off before bpp is refused below.
  auto u32 = [&](size_t field) -> uint32_t {
    const size_t at = field * 4;
    return at + 4 > b.size() ? 0 : uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
  };
  const uint32_t header = u32(0), format = u32(2), depth = u32(3), w = u32(4), h = u32(5), order = u32(7);
  const uint32_t bpp = u32(11), line = u32(12), red = u32(14), green = u32(15), blue = u32(16), colours = u32(19);
  if (u32(1) != 7 || format != 2 || (bpp != 16 && bpp != 32) || w == 0 || h == 0 || w > 16384 || h > 16384)
    return qel::Status::error(path + " is no 32- or 16-bit ZPixmap window dump");
  // The pixels follow the header, at its stated length, and a colour map of 12 bytes an entry: 100
  // header bytes and 256 colours put them at 3172.
  const size_t data = header + static_cast<size_t>(colours) * 12;
  // Rows may be padded, so line may exceed the pixels' bytes but not fall short; together the two
  // tests keep the reads through p inside b.
  if (data + static_cast<size_t>(line) * h > b.size() || line < w * bpp / 8) return qel::Status::error(path + " is truncated");
  out = qel::Picture(static_cast<int>(w), static_cast<int>(h));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t *p = b.data() + data + static_cast<size_t>(y) * line + x * (bpp / 8);
      uint32_t v = 0;
      // Builds the value from its least significant byte up: bytes 34 12 with order 0, or 12 34
      // with another order, both give 0x1234.
      for (uint32_t i = 0; i < bpp / 8; ++i) v |= uint32_t{p[order == 0 ? i : bpp / 8 - 1 - i]} << (8 * i);
      uint8_t *rgb = out.at(static_cast<int>(x), static_cast<int>(y));
      if (depth == 16) {
        // Each channel comes down to bit 0 and is packed again as 5-6-5, the layout rgb_from_565
        // takes, wherever the dump's masks place it.
        const uint16_t r = (v & red) >> lowest_bit(red), g = (v & green) >> lowest_bit(green), bl = (v & blue) >> lowest_bit(blue);
        qel::rgb_from_565(static_cast<uint16_t>(r << 11 | g << 5 | bl), rgb);
      } else {
        rgb[0] = static_cast<uint8_t>((v & red) >> lowest_bit(red));
        rgb[1] = static_cast<uint8_t>((v & green) >> lowest_bit(green));
        rgb[2] = static_cast<uint8_t>((v & blue) >> lowest_bit(blue));
      }
    }
  return {};
}

}  // namespace

int main(int argc, char **argv) {
  const std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() != 3 || a[0] != "same") return fail("usage: view_check same SHOT.xwd FRAME.png");
  qel::Picture shot, frame;
  std::vector<std::string> notes;
  if (qel::Status st = read_xwd(a[1], shot); !st) return fail(st.message());
  if (qel::Status st = imageio::load_picture(a[2], "frame", frame, notes); !st) return fail(st.message());
  // The loop below indexes both pictures by the screenshot's length, so the sizes must agree
  // first.
  if (shot.width != frame.width || shot.height != frame.height)
    return fail("the window is " + std::to_string(shot.width) + "x" + std::to_string(shot.height) + ", the frame " +
                std::to_string(frame.width) + "x" + std::to_string(frame.height));
  size_t differ = 0, first = 0;
  // first is a pixel index, not a byte index: in a picture 100 wide, i = 750 is pixel 250,
  // reported as (50, 2).
  for (size_t i = 0; i < shot.rgb.size(); i += 3)
    if (shot.rgb[i] != frame.rgb[i] || shot.rgb[i + 1] != frame.rgb[i + 1] || shot.rgb[i + 2] != frame.rgb[i + 2])
      if (differ++ == 0) first = i / 3;
  if (differ)
    return fail(std::to_string(differ) + " pixels differ, the first at (" + std::to_string(first % shot.width) + ", " +
                std::to_string(first / shot.width) + ")");
  return 0;
}
