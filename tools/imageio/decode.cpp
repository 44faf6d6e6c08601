// decode.cpp - choosing the decoder by signature, and the size limits.
#include "decode.h"

#include <cstring>

namespace imageio {

Status check_size(long long width, long long height) {
  if (width <= 0 || height <= 0) return Status::error(kTruncated);
  if (width > kMaxSide || height > kMaxSide || width * height > kMaxPixels)
    return Status::error("is " + std::to_string(width) + "x" + std::to_string(height) + ": too large: at most " +
                         std::to_string(kMaxPixels) + " pixels, " + std::to_string(kMaxSide) + " a side");
  return {};
}

Status decode_any(const uint8_t *data, size_t size, Decoded &out) {
  auto starts = [&](const char *magic, size_t at = 0) {
    size_t n = std::strlen(magic);
    return size >= at + n && std::memcmp(data + at, magic, n) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n")) return decode_png(data, size, out);
  if (starts("\xff\xd8\xff")) return decode_jpeg(data, size, out);
  if (starts("RIFF") && starts("WEBP", 8)) return decode_webp(data, size, out);
  if (starts("GIF87a") || starts("GIF89a")) return decode_gif(data, size, out);
  return Status::error("is not a picture that can be read (PNG, JPEG, WebP or GIF)");
}

}  // namespace imageio
