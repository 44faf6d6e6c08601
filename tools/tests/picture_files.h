// picture_files.h - the tests' one set of picture writers and readers: PNG
// (any kind libpng writes), JPEG through libjpeg, the frames of GIF and WebP
// animations as shown, and procedural pictures for fixtures. Every test
// program of the tools (the CLI's, the GStreamer and frei0r checks, the
// hostile files) takes its fixtures from here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "qel/picture.h"

namespace tools_test {

void write_png(const std::string &path, const qel::Picture &p);
// A PNG of any kind libpng writes, for fixtures: `rows` holds the rows as
// the file stores them (samples of bit_depth bits, big-endian at 16).
struct RawPng {
  int width = 0, height = 0, bit_depth = 8, color_type = 0;  // PNG_COLOR_TYPE_*
  bool interlaced = false;
  std::vector<uint8_t> rows, palette, trns;  // palette: R, G, B triples
};
void write_png_raw(const std::string &path, const RawPng &raw);
void write_grey_png(const std::string &path, const qel::GreyPicture &p, int channels = 1);
// R, G, B of `width` x `height` RGBA pixels (alpha dropped).
qel::Picture rgb_of(const uint8_t *rgba, int width, int height);
qel::Picture read_png(const std::string &path);
// Every frame of an animation as shown (composed on its canvas); the GIF's
// delays in hundredths of a second, the WebP's end times in milliseconds.
std::vector<qel::Picture> read_gif_frames(const std::string &path, std::vector<int> *delays = nullptr);
std::vector<qel::Picture> read_webp_frames(const std::string &path, std::vector<int> *timestamps = nullptr);
void write_text(const std::string &path, const std::string &text);
std::string read_text(const std::string &path);

// Procedural pictures that behave like real ones under lossy encoders and
// resampling: a photo (smooth colour fields, soft shading, fine grain and a
// few hard edges) and a logo (flat colours with sharp shapes on white).
qel::Picture photo_like(int w, int h, unsigned seed = 1);
qel::Picture logo_like(int w, int h);

// A JPEG of `components` samples a pixel (1 grey, 3 RGB, 4 CMYK) through
// libjpeg: `scans` as its scan script when not empty, else baseline or
// libjpeg's own progression; `app1` written as an APP1 segment when not empty.
std::string encode_jpeg(const uint8_t *pixels, int w, int h, int components, const std::vector<jpeg_scan_info> &scans,
                        bool progressive, bool arithmetic = false, const std::string &app1 = "", int quality = 90);
// A baseline JPEG of `p` at `quality`, with an APP1 Exif segment holding
// `orientation` when it is 1 ... 8 (none when 0).
std::string jpeg_bytes(const qel::Picture &p, int quality, int orientation = 0);

// The picture as the frame of `depth` shows it: at 16 bits each channel
// truncated into 5-6-5 and expanded back; 24 and 32 bits hold it exactly.
qel::Picture as_depth(const qel::Picture &p, int depth);

}  // namespace tools_test
