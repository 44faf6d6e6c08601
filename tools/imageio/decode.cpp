// decode.cpp - choosing the decoder by signature, and the size limits.
#include "decode.h"

#include <algorithm>
#include <cstring>

namespace imageio {

Status check_size(long long width, long long height, const Limits &limits) {
  if (width <= 0 || height <= 0) return Status::error(kTruncated);
  // A caller's limit can lower the pixel count allowed but not raise it above kMaxPixels.
  const long long most = std::min(limits.max_pixels, kMaxPixels);
  // The sides are tested first, so the product is only taken of two numbers up to 32767 and cannot
  // overflow. 32767x32767 passes the side tests but is refused for its 1073676289 pixels.
  if (width > kMaxSide || height > kMaxSide || width * height > most)
    return Status::error("is " + std::to_string(width) + "x" + std::to_string(height) + ": too large: at most " +
                         std::to_string(most) + " pixels, " + std::to_string(kMaxSide) + " a side");
  return {};
}

PictureFormat picture_format(const uint8_t *data, size_t size) {
  auto starts = [&](const char *magic, size_t at = 0) {
    size_t n = std::strlen(magic);
    // The length test comes first, so a short or empty file matches nothing and is not read past
    // its end.
    return size >= at + n && std::memcmp(data + at, magic, n) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n")) return PictureFormat::png;
  if (starts("\xff\xd8\xff")) return PictureFormat::jpeg;
  // RIFF also opens other kinds of file, such as WAV; bytes 4 to 7 hold a length and are skipped.
  if (starts("RIFF") && starts("WEBP", 8)) return PictureFormat::webp;
  if (starts("GIF87a") || starts("GIF89a")) return PictureFormat::gif;
  return PictureFormat::none;
}

Status decode_any(const uint8_t *data, size_t size, Decoded &out, const Limits &limits) {
  switch (picture_format(data, size)) {
    case PictureFormat::png: return decode_png(data, size, out, limits);
    case PictureFormat::jpeg: return decode_jpeg(data, size, out, limits);
    case PictureFormat::webp: return decode_webp(data, size, out, limits);
    case PictureFormat::gif: return decode_gif(data, size, out, limits);
    case PictureFormat::none: break;
  }
  return Status::error(kNotAPicture);
}

}  // namespace imageio
