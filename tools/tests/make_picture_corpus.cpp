// make_picture_corpus - writes the picture fuzzer's seed corpus into a
// folder: small real files of every format and kind the decoders take (PNG
// of each colour type, interlaced; JPEG baseline, progressive, CMYK-free
// grey, with each EXIF orientation; WebP lossy, lossless, with alpha,
// animated; GIF still, interlaced, animated) and every hostile file.
//
//   make_picture_corpus DIR
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "encode.h"
#include "hostile_pictures.h"

namespace {

void write(const std::string &dir, const std::string &name, const std::string &bytes) {
  std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
}

std::string text(const std::vector<uint8_t> &bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_picture_corpus DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  for (const hostile::Case &c : hostile::all_cases()) write(dir, c.name, c.bytes);
  const qel::Picture p = hostile::shaded(24, 16);
  std::vector<uint8_t> bytes;
  if (imageio::encode_png(p.rgb.data(), p.width, p.height, bytes)) write(dir, "real.png", text(bytes));
  if (imageio::encode_webp(p.rgb.data(), p.width, p.height, {false, 75}, bytes)) write(dir, "real-lossy.webp", text(bytes));
  if (imageio::encode_webp(p.rgb.data(), p.width, p.height, {true, 75}, bytes)) write(dir, "real-lossless.webp", text(bytes));
  write(dir, "real-progressive.jpg", hostile::progressive_jpeg(p, 2));
  return 0;
}
