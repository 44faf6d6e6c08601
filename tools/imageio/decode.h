// decode.h - picture files decoded by their formats' own libraries: PNG
// (libpng), JPEG (libjpeg-turbo), WebP (libwebp) and GIF (giflib).
//
// Every decoder reads the size from the header and refuses a picture over
// the limits before it decodes a pixel, and reports a file that ends early or
// does not parse as "truncated or corrupt" rather than in its library's words.
// Failures are worded to follow the file's name: "photo.png is truncated or
// corrupt".
//
// A file's cost stays in proportion to the data it holds, whatever its header
// declares: nothing of the picture's full size is allocated before the
// decoder has read the data for it. Rows go into a buffer that grows as they
// arrive, or (where the library wants the whole picture at once) the header's
// size is first checked against the least data a file of that size holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qel/status.h"

namespace imageio {

using qel::Status;

// Limits of the frame: the record holds sizes as 16-bit numbers, and 64
// million pixels keep every buffer of a transition well inside memory.
constexpr int kMaxSide = 32767;
constexpr long long kMaxPixels = 64ll * 1024 * 1024;

// A progressive JPEG is decoded scan by scan over the whole picture, and a
// scan can take a hundred bytes: more scans than this are refused (real
// encoders write about ten; 100 is the limit other readers of untrusted
// pictures use).
constexpr int kMaxScans = 100;

// An arithmetic-coded progressive scan decodes every block of its components
// however few bytes it holds (a hundred such scans over 64 Mi pixels fit in
// 2 KB and take seconds): the scans of such a file together read at most
// this many blocks, 24 passes over a component of 64 Mi pixels (libjpeg's own
// progression reads 14 for colour, 24 for CMYK).
constexpr unsigned long long kMaxArithmeticScanBlocks = 24ull << 20;
const char *const kTooMuchScanWork =
    "has more arithmetic-coded scans than are read (at most 24 passes over 64 Mi pixels)";

// What a caller allows: a service may want less than the default.
struct Limits {
  long long max_pixels = kMaxPixels;
};

// 8-bit R, G, B, A, rows packed; alpha 255 where the file has none.
struct Decoded {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  bool animated = false;  // the file holds more frames; this is the first
};

// The refusal for a header's size, or success.
Status check_size(long long width, long long height, const Limits &limits = {});

Status decode_png(const uint8_t *data, size_t size, Decoded &out, const Limits &limits = {});
// Applies the EXIF orientation, so that the picture is as it is seen.
Status decode_jpeg(const uint8_t *data, size_t size, Decoded &out, const Limits &limits = {});
Status decode_webp(const uint8_t *data, size_t size, Decoded &out, const Limits &limits = {});
Status decode_gif(const uint8_t *data, size_t size, Decoded &out, const Limits &limits = {});
// True for a GIF of two images or more (an animation), learnt from its
// records alone: no image is decoded. False for a still or a damaged file.
bool gif_is_animated(const uint8_t *data, size_t size);

// The format a file's first 12 bytes say it is.
enum class PictureFormat { none, png, jpeg, webp, gif };
PictureFormat picture_format(const uint8_t *data, size_t size);

// Picks the decoder by the file's first bytes. The message for a file that
// is none of the four lists them.
Status decode_any(const uint8_t *data, size_t size, Decoded &out, const Limits &limits = {});

const char *const kTruncated = "is truncated or corrupt";
const char *const kNotAPicture = "is not a picture that can be read (PNG, JPEG, WebP or GIF)";
// A GIF whose screen is far larger than its first image and its data.
const char *const kScreenBeyondData = "declares a screen far larger than its first image and its data";

}  // namespace imageio
