// luma_check - the pictures and comparisons of the luma map tests in melt.
//
//   luma_check pictures W H DIR      black.png and white.png of that size
//   luma_check between LOW MID HIGH  the white pixels of LOW lie among those
//                                    of MID, and MID's among HIGH's
//
// Pictures are read through the renderer's own codecs. A pixel counts as
// white where its green is above 128: melt's frames pass through its own
// colour conversions, and black and white survive them far from the middle.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "decode.h"
#include "encode.h"
#include "images.h"

namespace {

int fail(const std::string &why) {
  std::fprintf(stderr, "luma_check: %s\n", why.c_str());
  return 1;
}

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

bool white_set(const std::string &path, std::vector<bool> &out, int &w, int &h) {
  std::vector<uint8_t> bytes;
  imageio::Decoded d;
  if (!imageio::read_file(path, "picture", bytes) || !imageio::decode_any(bytes.data(), bytes.size(), d)) return false;
  w = d.width, h = d.height;
  out.resize(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < out.size(); ++i) out[i] = d.rgba[i * 4 + 1] > 128;
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  const std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() == 4 && a[0] == "pictures") {
    const int w = std::atoi(a[1].c_str()), h = std::atoi(a[2].c_str());
    for (int white = 0; white < 2; ++white) {
      std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3, white ? 255 : 0), png;
      if (!imageio::encode_png(rgb.data(), w, h, png) || !write_file(a[3] + (white ? "/white.png" : "/black.png"), png))
        return fail("cannot write the pictures");
    }
    return 0;
  }
  if (a.size() == 4 && a[0] == "between") {
    std::vector<bool> sets[3];
    int w[3], h[3];
    for (int i = 0; i < 3; ++i)
      if (!white_set(a[1 + i], sets[i], w[i], h[i])) return fail("cannot read " + a[1 + i]);
    if (w[0] != w[1] || w[1] != w[2] || h[0] != h[1] || h[1] != h[2]) return fail("the pictures differ in size");
    size_t below = 0, above = 0, white = 0;
    for (size_t p = 0; p < sets[1].size(); ++p) {
      below += sets[0][p] && !sets[1][p];
      above += sets[1][p] && !sets[2][p];
      white += sets[1][p];
    }
    if (below || above)
      return fail(a[2] + ": " + std::to_string(below) + " pixels not yet turned that " + a[1] + " shows turned, " +
                  std::to_string(above) + " turned that " + a[3] + " shows not yet");
    std::printf("%zu\n", white);
    return 0;
  }
  return fail("usage: luma_check pictures W H DIR | between LOW MID HIGH");
}
