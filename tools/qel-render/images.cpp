// images.cpp - stb_image in, stb_image_resize between sizes.
#include "images.h"

#include <errno.h>
#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace render {

namespace {

struct StbFree {
  void operator()(unsigned char *p) const { stbi_image_free(p); }
};
using StbPixels = std::unique_ptr<unsigned char, StbFree>;

Status open_readable(const std::string &path, const std::string &role) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return Status::error("cannot read " + role + " " + path + ": " + std::strerror(errno));
  std::fclose(f);
  return {};
}

Status decode(const std::string &path, const std::string &role, int wanted, StbPixels &pixels, int &w, int &h, int &n) {
  if (Status st = open_readable(path, role); !st) return st;
  if (!stbi_info(path.c_str(), &w, &h, &n))
    return Status::error(role + " " + path + " is not a picture that can be read (PNG, JPEG, BMP or TGA): " +
                         stbi_failure_reason());
  if (w > 32767 || h > 32767)
    return Status::error(role + " " + path + " is " + std::to_string(w) + "x" + std::to_string(h) +
                         "; pictures may be at most 32767 pixels wide and high");
  if (static_cast<long long>(w) * h > 64ll * 1024 * 1024)
    return Status::error(role + " " + path + " is " + std::to_string(w) + "x" + std::to_string(h) +
                         "; at most 64 million pixels");
  pixels.reset(stbi_load(path.c_str(), &w, &h, &n, wanted));
  if (!pixels) return Status::error("cannot decode " + role + " " + path + ": " + stbi_failure_reason());
  return {};
}

}  // namespace

Status load_picture(const std::string &path, const std::string &role, qel::Picture &out) {
  StbPixels pixels;
  int w = 0, h = 0, n = 0;
  if (Status st = decode(path, role, 3, pixels, w, h, n); !st) return st;
  out = qel::Picture(w, h);
  std::memcpy(out.rgb.data(), pixels.get(), out.rgb.size());
  return {};
}

Status load_mask(const std::string &path, qel::GreyPicture &out) {
  StbPixels pixels;
  int w = 0, h = 0, n = 0;
  if (Status st = decode(path, "mask", 0, pixels, w, h, n); !st) return st;
  out = qel::GreyPicture(w, h);
  const unsigned char *p = pixels.get();
  for (size_t i = 0; i < out.grey.size(); ++i, p += n) {
    if (n >= 3 && (p[0] != p[1] || p[1] != p[2]))
      return Status::error("mask " + path + " is a colour picture; a mask must be grey (pixel " +
                           std::to_string(i % static_cast<size_t>(w)) + "," + std::to_string(i / static_cast<size_t>(w)) +
                           " is not)");
    out.grey[i] = p[0];
  }
  return {};
}

qel::Picture scaled(const qel::Picture &in, int w, int h) {
  qel::Picture out(w, h);
  stbir_resize_uint8(in.rgb.data(), in.width, in.height, 0, out.rgb.data(), w, h, 0, 3);
  return out;
}

qel::GreyPicture scaled(const qel::GreyPicture &in, int w, int h) {
  qel::GreyPicture out(w, h);
  stbir_resize_uint8(in.grey.data(), in.width, in.height, 0, out.grey.data(), w, h, 0, 1);
  return out;
}

}  // namespace render
