// picture_files.cpp - the tests' picture writers and readers.
#include "picture_files.h"

#include <gif_lib.h>
#include <png.h>
#include <webp/demux.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "decode.h"
#include "encode.h"

namespace tools_test {

// Encodes in memory before write_text opens the file, so a picture that cannot be encoded throws
// while whatever stood at `path` is still untouched.
void write_png(const std::string &path, const qel::Picture &p) {
  std::vector<uint8_t> bytes;
  if (!imageio::encode_png(p.rgb.data(), p.width, p.height, bytes)) throw std::runtime_error("cannot encode " + path);
  write_text(path, std::string(bytes.begin(), bytes.end()));
}

// Drives libpng directly, so that a fixture can combine colour type, bit depth, interlacing, PLTE
// and tRNS freely. `raw.rows` must hold `height` rows of equal length, and `height` must be above
// 0, because the row length comes from dividing by it.
void write_png_raw(const std::string &path, const RawPng &raw) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports a fatal error by jumping back to this setjmp, which then returns nonzero. It
  // therefore has to stand ahead of the calls that set up and write the file.
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng failed on " + path);
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(raw.width), static_cast<png_uint_32>(raw.height), raw.bit_depth,
               raw.color_type, raw.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  // The bound `i + 2` drops an incomplete last triple: 7 bytes give 2 entries, not a read past the
  // end.
  for (size_t i = 0; i + 2 < raw.palette.size(); i += 3) palette.push_back({raw.palette[i], raw.palette[i + 1], raw.palette[i + 2]});
  // The palette and the transparency have to be set before png_write_info, which writes the chunks
  // that precede the image data.
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!raw.trns.empty())
    png_set_tRNS(png, info, const_cast<png_bytep>(raw.trns.data()), static_cast<int>(raw.trns.size()), nullptr);
  png_write_info(png, info);
  // The row length comes from the data, not from width and depth, so packed samples need no
  // special case: at 1 bit a width of 10 takes 2 bytes, and 46 bytes over 23 rows give 2.
  const size_t row = raw.rows.size() / static_cast<size_t>(raw.height);
  std::vector<png_bytep> rows;
  for (int y = 0; y < raw.height; ++y) rows.push_back(const_cast<png_bytep>(raw.rows.data()) + y * row);
  // Takes the pointers to whole rows at once because libpng goes over them itself for the Adam7
  // passes when the picture is interlaced.
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// Repeats each grey value `channels` times at the default 8 bits. Any count but 1 is labelled RGB,
// so 1 and 3 are the values that fit the layout; 37 x 23 pixels at 3 channels make 2553 bytes.
void write_grey_png(const std::string &path, const qel::GreyPicture &p, int channels) {
  RawPng raw;
  raw.width = p.width, raw.height = p.height;
  raw.color_type = channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB;
  for (uint8_t g : p.grey)
    for (int c = 0; c < channels; ++c) raw.rows.push_back(g);
  write_png_raw(path, raw);
}

qel::Picture rgb_of(const uint8_t *rgba, int width, int height) {
  qel::Picture p(width, height);
  // One running index serves both buffers, so the RGBA rows must follow each other without
  // padding. Pixel 2 goes from bytes 8 ... 10 to bytes 6 ... 8.
  for (size_t i = 0; i < p.rgb.size() / 3; ++i) std::memcpy(&p.rgb[i * 3], rgba + i * 4, 3);
  return p;
}

qel::Picture read_png(const std::string &path) {
  const std::string bytes = read_text(path);
  imageio::Decoded d;
  // A file that cannot be opened arrives from read_text as no bytes at all, so the decoder's
  // refusal is what reports it.
  if (!imageio::decode_png(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), d))
    throw std::runtime_error("cannot read " + path);
  return rgb_of(d.rgba.data(), d.width, d.height);
}

// Draws the images one after another on a single canvas and stores a copy of it after each, so
// `delays` gets one entry for every frame returned, in the same order.
std::vector<qel::Picture> read_gif_frames(const std::string &path, std::vector<int> *delays) {
  int error = 0;
  GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif || DGifSlurp(gif) != GIF_OK) throw std::runtime_error("cannot read " + path);
  std::vector<qel::Picture> frames;
  qel::Picture canvas(gif->SWidth, gif->SHeight);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage &image = gif->SavedImages[i];
    GraphicsControlBlock gcb{};
    // This value matches no raster index, so an image without a graphics control extension is
    // drawn whole. A zero here would name palette entry 0 as transparent.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &gcb);
    if (delays) delays->push_back(gcb.DelayTime);
    // An image's own colour map takes precedence over the one shared by the file.
    const ColorMapObject *map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    for (int y = 0; y < image.ImageDesc.Height; ++y)
      for (int x = 0; x < image.ImageDesc.Width; ++x) {
        int index = image.RasterBits[y * image.ImageDesc.Width + x];
        if (index == gcb.TransparentColor) continue;
        // An image may cover just a part of the canvas, so its offset is added: with Left 10,
        // column 3 of the image lands in column 13.
        uint8_t *px = canvas.at(image.ImageDesc.Left + x, image.ImageDesc.Top + y);
        px[0] = map->Colors[index].Red, px[1] = map->Colors[index].Green, px[2] = map->Colors[index].Blue;
      }
    frames.push_back(canvas);  // every frame keeps what it does not draw over
  }
  DGifCloseFile(gif, &error);
  return frames;
}

std::vector<qel::Picture> read_webp_frames(const std::string &path, std::vector<int> *timestamps) {
  const std::string bytes = read_text(path);
  // WebPData points into `bytes` without copying, so `bytes` has to outlive the decoder.
  WebPData data = {reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  // Sets the byte order that rgb_of reads.
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder *decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) throw std::runtime_error("cannot read " + path);
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  std::vector<qel::Picture> frames;
  uint8_t *pixels = nullptr;
  int timestamp = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder) && WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) {
    // The decoder owns `pixels` and reuses the buffer for the next frame, so the frame is copied
    // out before the loop goes on.
    frames.push_back(rgb_of(pixels, static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height)));
    if (timestamps) timestamps->push_back(timestamp);
  }
  WebPAnimDecoderDelete(decoder);
  return frames;
}

void write_text(const std::string &path, const std::string &text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
  // Flushing before the test brings out an error that shows up once the buffered bytes reach the
  // disk, such as a full one.
  if (!f.flush()) throw std::runtime_error("cannot write " + path);
}

// A missing file gives an empty string, not an exception; callers notice it by what they do with
// the content.
std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The same size and seed give the same picture on every call, since the grain comes from a
// generator local to the call.
qel::Picture photo_like(int w, int h, unsigned seed) {
  qel::Picture p(w, h);
  uint32_t state = seed * 2654435761u + 1;
  auto noise = [&] {
    state = state * 1664525u + 1013904223u;
    // Takes the top four bits because the low bits of such a generator repeat after short periods.
    // Every call advances the state, so one more call anywhere shifts the grain of the pixels
    // after it.
    return static_cast<int>(state >> 28) - 8;  // -8 ... 7: film grain
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
      const double sky = 0.5 + 0.5 * std::sin(3.1 * u + seed) * std::cos(2.3 * v);
      const double shade = 0.6 + 0.4 * std::sin(9 * u * v + 1.7 * seed);
      // `v` grows downwards, so the hill fills the bottom; its edge swings between 0.43 and 0.67
      // of the height.
      const bool hill = v > 0.55 + 0.12 * std::sin(7 * u + seed);  // a hard horizon
      double r = hill ? 70 + 90 * shade : 120 + 110 * sky, g = hill ? 110 + 80 * shade : 150 + 90 * sky,
             b = hill ? 40 + 50 * shade : 200 + 50 * sky * shade;
      // Integer division cuts the picture into cells of 37 x 23 pixels. Those whose column and row
      // add up to a multiple of 11 are bright, beginning with the top left one.
      if ((x / 37 + y / 23) % 11 == 0) r = 250, g = 240, b = 230;  // bright windows with sharp edges
      uint8_t *px = p.at(x, y);
      // A window's red of 250 plus grain of 7 makes 257, which would wrap to 1 in a byte without
      // the clamp.
      px[0] = static_cast<uint8_t>(std::clamp(static_cast<int>(r) + noise(), 0, 255));
      px[1] = static_cast<uint8_t>(std::clamp(static_cast<int>(g) + noise(), 0, 255));
      px[2] = static_cast<uint8_t>(std::clamp(static_cast<int>(b) + noise(), 0, 255));
    }
  return p;
}

qel::Picture logo_like(int w, int h) {
  qel::Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t *px = p.at(x, y);
      // Shapes scale with the picture, and the shorter side sets the radius so that the disc stays
      // round: 100 x 50 gives centre (35, 25) and radius 15.
      const double dx = x - w * 0.35, dy = y - h * 0.5, r = std::min(w, h) * 0.3;
      px[0] = px[1] = px[2] = 255;
      if (dx * dx + dy * dy < r * r) px[0] = 200, px[1] = 20, px[2] = 40;                      // red disc
      else if (x > w * 0.6 && x < w * 0.9 && y > h * 0.3 && y < h * 0.7) px[0] = 20, px[1] = 40, px[2] = 160;  // blue block
      if (y > h * 0.8 && y < h * 0.85 && (x / 6) % 2 == 0) px[0] = px[1] = px[2] = 0;          // text-like dashes
    }
  return p;
}

std::string encode_jpeg(const uint8_t *pixels, int w, int h, int components, const std::vector<jpeg_scan_info> &scans,
                        bool progressive, bool arithmetic, const std::string &app1, int quality) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char *mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &mem, &size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
  // Picks its defaults from in_color_space and overwrites earlier settings, so it belongs after
  // the input fields and before quality, arithmetic coding and scans.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.arith_code = arithmetic;
  if (!scans.empty()) {
    // libjpeg keeps this pointer instead of copying the script, so `scans` must stay alive until
    // the compression is finished.
    cinfo.scan_info = scans.data();
    cinfo.num_scans = static_cast<int>(scans.size());
  } else if (progressive) {
    jpeg_simple_progression(&cinfo);
  }
  jpeg_start_compress(&cinfo, TRUE);
  // libjpeg accepts extra markers between jpeg_start_compress and the first scanline, so the
  // segment cannot move below the loop.
  if (!app1.empty())
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(app1.data()),
                      static_cast<unsigned>(app1.size()));
  while (cinfo.next_scanline < cinfo.image_height) {
    // jpeg_write_scanlines advances next_scanline itself, which is why the loop has no increment.
    JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<size_t>(cinfo.next_scanline) * w * components);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // `mem` and `size` are final once the compression has finished. The buffer belongs to the caller
  // and outlives jpeg_destroy_compress, hence the copy and the free.
  std::string out(reinterpret_cast<char *>(mem), size);
  std::free(mem);
  return out;
}

std::string jpeg_bytes(const qel::Picture &p, int quality, int orientation) {
  std::string app1;
  if (orientation > 0) {
    // Exif, a little-endian TIFF header, IFD0 with one entry: 0x0112 SHORT 1.
    const uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                            static_cast<uint8_t>(orientation), 0, 0, 0, 0, 0, 0, 0};
    // The length is passed explicitly because the segment is full of zero bytes, at which a plain
    // C string would end.
    app1.assign(reinterpret_cast<const char *>(exif), sizeof exif);
  }
  return encode_jpeg(p.rgb.data(), p.width, p.height, 3, {}, false, false, app1, quality);
}

qel::Picture as_depth(const qel::Picture &p, int depth) {
  if (depth != 16) return p;
  qel::Picture out = p;
  for (size_t i = 0; i < out.rgb.size(); i += 3) {
    const unsigned levels[3] = {31, 63, 31};
    for (int c = 0; c < 3; ++c) {
      // Truncates on the way down and rounds on the way back. A green of 200 becomes 200 * 63 /
      // 255 = 49, then (49 * 255 + 31) / 63 = 198; a red of 200 becomes 24, then 197.
      unsigned q = out.rgb[i + c] * levels[c] / 255;
      out.rgb[i + c] = static_cast<uint8_t>((q * 255 + levels[c] / 2) / levels[c]);
    }
  }
  return out;
}

}  // namespace tools_test
