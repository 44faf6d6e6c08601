// images.cpp - files to pictures: read, decode, flatten.
#include "images.h"

#include <errno.h>

#include <cstdio>
#include <cstring>

#include "decode.h"

namespace render {

namespace {

// Reads in 64 KiB chunks until fread returns 0, so the file's size is not needed beforehand. An
// empty file succeeds with no bytes and is left to the decoder to judge.
Status read_file(const std::string &path, const std::string &role, std::vector<uint8_t> &bytes) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return Status::error("cannot read " + role + " " + path + ": " + std::strerror(errno));
  uint8_t chunk[1 << 16];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  const bool failed = std::ferror(f);
  // Saved before fclose, which may set errno itself and hide the reason the read failed.
  const int error = errno;
  std::fclose(f);
  if (failed) return Status::error("cannot read " + role + " " + path + ": " + std::strerror(error));
  return {};
}

// The decoder's message is appended straight after the path, so it has to read on from "TO b.png".
// The note about animation is added once decoding has succeeded.
Status decode_file(const std::string &path, const std::string &role, Decoded &out, std::vector<std::string> &notes) {
  std::vector<uint8_t> bytes;
  if (Status st = read_file(path, role, bytes); !st) return st;
  if (Status st = decode_any(bytes.data(), bytes.size(), out); !st) return Status::error(role + " " + path + " " + st.message());
  if (out.animated) notes.push_back(role + " " + path + " is animated; its first frame is used");
  return {};
}

// Weights a channel by alpha, the rest being black; adding 127 rounds to nearest. A value of 200
// at alpha 128 gives 25727 / 255 = 100, and alpha 255 returns the value unchanged.
uint8_t over_black(const uint8_t *p, int c) { return static_cast<uint8_t>((p[c] * p[3] + 127) / 255); }

}  // namespace

Status load_picture(const std::string &path, const std::string &role, qel::Picture &out, std::vector<std::string> &notes) {
  Decoded d;
  if (Status st = decode_file(path, role, d, notes); !st) return st;
  out = qel::Picture(d.width, d.height);
  // The width is widened before multiplying, so the pixel count is not computed in int.
  for (size_t i = 0, n = static_cast<size_t>(d.width) * d.height; i < n; ++i)
    for (int c = 0; c < 3; ++c) out.rgb[i * 3 + c] = over_black(&d.rgba[i * 4], c);
  return {};
}

Status load_mask(const std::string &path, qel::GreyPicture &out, std::vector<std::string> &notes) {
  Decoded d;
  if (Status st = decode_file(path, "mask", d, notes); !st) return st;
  out = qel::GreyPicture(d.width, d.height);
  for (size_t i = 0; i < out.grey.size(); ++i) {
    const uint8_t *p = &d.rgba[i * 4];
    // Compares the stored colours before alpha is applied, so a fully transparent pixel with
    // unequal channels is refused too. The message gives column, then row: index 250 in a mask 100
    // wide is pixel 50,2.
    if (p[0] != p[1] || p[1] != p[2])
      return Status::error("mask " + path + " is a colour picture; a mask must be grey (pixel " +
                           std::to_string(i % static_cast<size_t>(d.width)) + "," +
                           std::to_string(i / static_cast<size_t>(d.width)) + " is not)");
    // The channels are equal here, so the first stands for all three.
    out.grey[i] = over_black(p, 0);
  }
  return {};
}

}  // namespace render
