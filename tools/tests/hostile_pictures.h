// hostile_pictures.h - picture files built to cost a reader time or memory,
// or to pass damaged data off as a picture: the cases the decoders must
// refuse cheaply. Shared by the tests and by the fuzz target's seed corpus.
#pragma once

#include <string>
#include <vector>

#include "qel/picture.h"

namespace hostile {

// A progressive JPEG of `p` (colour) in 1 + 3 x `bands` scans: the DC
// coefficients of all three components, then each component's AC
// coefficients in `bands` (1 ... 63) spectral bands. A valid file.
std::string progressive_jpeg(const qel::Picture &p, int bands);

// A grey progressive w x h JPEG whose last scan is repeated until the file
// holds `bytes`: thousands of scans of a few bytes, each of which the decoder
// applies to the whole picture.
std::string repeated_scans(int w, int h, size_t bytes);
// The same, arithmetic-coded, of `scans` scans, with a comment that pads it
// to a bit for each block (the least a file of its size holds): each scan
// is a few bytes, and the decoder reads every block of it.
std::string arithmetic_scans(int w, int h, int scans);

// Headers that declare 8192 x 8192 over a few bytes of data.
std::string png_size_bomb();           // 69 bytes
std::string webp_size_bomb();          // 33 bytes, lossy
std::string webp_lossless_size_bomb();  // lossless
std::string jpeg_size_bomb(bool progressive, bool arithmetic = false);  // arithmetic: CMYK
std::string gif_size_bomb();
// A whole GIF: a 1 x 1 white image at the top left of a screen of side x side.
std::string gif_on_screen(int side);
// An animated WebP of `frames` frames of one pixel each on a canvas of
// side x side: a few dozen bytes a frame, each frame composed on the whole
// canvas.
// Each frame lasts `ms` (at most 16,777,215, the most a frame may say).
std::string webp_frame_bomb(int side, int frames, int ms = 100);

// A valid 5 x 4 PNG header, then a chunk of `type` declaring 1.5 GB, then
// the end of the file: 57 bytes.
std::string png_chunk_bomb(const char *type);

// The first half of `jpeg` with an end-of-image marker appended.
std::string cut_with_end_marker(const std::string &jpeg);

// A JPEG of 8-bit samples, `components` (1 grey, 3 RGB, 4 CMYK) a pixel:
// progressive and arithmetic-coded on request, with an APP1 segment holding
// `app1` when it is not empty.
std::string jpeg(const uint8_t *samples, int w, int h, int components, bool progressive = false, bool arithmetic = false,
                 const std::string &app1 = "");
// An APP1 payload: "Exif\0\0" and a little-endian TIFF whose IFD0 says
// `orientation`.
std::string exif_segment(int orientation);
// The same whose Exif directory says the photo was taken at `date`
// ("YYYY:MM:DD HH:MM:SS").
std::string exif_date_segment(const std::string &date);

// A colour picture with smooth shading and fine detail, for the files above.
qel::Picture shaded(int w, int h);

// A named file for a table of cases.
struct Case {
  std::string name, bytes;
};
// Every case above; the seed corpus holds them with small real files.
std::vector<Case> all_cases();
// Animated WebP clips that declare more than they hold: frames over a huge
// canvas, hours in a frame, many frames that together overflow an int of
// milliseconds. The WebP-clip fuzzer's seeds.
std::vector<Case> clip_cases();
// Show files that are not what they seem: NUL bytes, a byte order mark,
// numbers past every range, unclosed quotes. The show-file fuzzer's seeds.
std::vector<Case> show_cases();

}  // namespace hostile
