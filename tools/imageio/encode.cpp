// encode.cpp - PNG and still WebP encoders into memory.
//
// libpng reports errors by longjmp; write_rows holds no object with a
// destructor, so the jump skips nothing.
#include "encode.h"

#include <png.h>
#include <webp/encode.h>

#include <csetjmp>
#include <new>
#include <string>

namespace imageio {

namespace {

// libpng calls this with each run of finished bytes; the io pointer is the vector that
// encode_png_rows handed to png_set_write_fn.
void append_bytes(png_structp png, png_bytep data, size_t n) {
  auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
  try {
    out->insert(out->end(), data, data + n);
  } catch (const std::bad_alloc &) {
    // Turned into libpng's own error, so that no C++ exception travels through its C frames;
    // on_error then jumps back into write_rows.
    png_error(png, "out of memory");
  }
}
void no_flush(png_structp) {}
// libpng requires that an error handler does not return. The message is dropped, so callers see
// only the general failure text.
[[noreturn]] void on_error(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }
void on_warning(png_structp, png_const_charp) {}

bool write_rows(png_structp png, png_infop info, int width, int height, int bits, int colour, png_bytepp rows) {
  // setjmp gives 0 on the first pass and 1 when on_error jumps here. It must come before the calls
  // below, since any of them may fail.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bits, colour,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

// Rows of `row_bytes` packed, in the sample layout PNG stores (16-bit
// samples most significant byte first).
Status encode_png_rows(const uint8_t *data, int width, int height, size_t row_bytes, int bits, int colour,
                       std::vector<uint8_t> &out) {
  // append_bytes only adds, so earlier contents must go first. After a failure the vector may
  // still hold part of a PNG.
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A null info covers both failures: no write struct, or a write struct without its info, which
  // still has to be destroyed.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return Status::error("cannot start the PNG encoder");
  }
  png_set_write_fn(png, &out, append_bytes, no_flush);
  // The row table belongs to this function, not write_rows, so it outlives a jump and is freed
  // normally. Its pointers refer into data, with no pixels copied.
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = const_cast<png_bytep>(data) + static_cast<size_t>(y) * row_bytes;
  bool ok = write_rows(png, info, width, height, bits, colour, rows.data());
  png_destroy_write_struct(&png, &info);
  return ok ? Status() : Status::error("PNG encoding failed");
}

// Shifts make the order independent of the host's own: 0x1234 becomes 0x12, 0x34.
std::vector<uint8_t> big_endian(const uint16_t *grey, size_t n) {
  std::vector<uint8_t> bytes(n * 2);
  for (size_t i = 0; i < n; ++i) bytes[2 * i] = static_cast<uint8_t>(grey[i] >> 8), bytes[2 * i + 1] = static_cast<uint8_t>(grey[i]);
  return bytes;
}

}  // namespace

Status encode_png(const uint8_t *rgb, int width, int height, std::vector<uint8_t> &out) {
  return encode_png_rows(rgb, width, height, static_cast<size_t>(width) * 3, 8, PNG_COLOR_TYPE_RGB, out);
}

Status encode_grey_png(const uint8_t *grey, int width, int height, std::vector<uint8_t> &out) {
  return encode_png_rows(grey, width, height, static_cast<size_t>(width), 8, PNG_COLOR_TYPE_GRAY, out);
}

Status encode_grey_png(const uint16_t *grey, int width, int height, std::vector<uint8_t> &out) {
  const std::vector<uint8_t> bytes = big_endian(grey, static_cast<size_t>(width) * height);
  return encode_png_rows(bytes.data(), width, height, static_cast<size_t>(width) * 2, 16, PNG_COLOR_TYPE_GRAY, out);
}

namespace {

// A binary PGM: its header, then the samples as given (big-endian at 16 bits).
void write_pgm(int width, int height, int max_value, const uint8_t *samples, size_t bytes, std::vector<uint8_t> &out) {
  // A 640 x 480 8-bit map starts "P5\n640 480\n255\n"; the samples follow directly after that last
  // newline.
  const std::string header =
      "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n" + std::to_string(max_value) + "\n";
  out.assign(header.begin(), header.end());
  out.insert(out.end(), samples, samples + bytes);
}

}  // namespace

void encode_pgm(const uint8_t *grey, int width, int height, std::vector<uint8_t> &out) {
  write_pgm(width, height, 255, grey, static_cast<size_t>(width) * height, out);
}

void encode_pgm(const uint16_t *grey, int width, int height, std::vector<uint8_t> &out) {
  const std::vector<uint8_t> bytes = big_endian(grey, static_cast<size_t>(width) * height);
  // A maxval above 255 is what tells a PGM reader that each sample takes two bytes.
  write_pgm(width, height, 65535, bytes.data(), bytes.size(), out);
}

WebpQuality webp_quality(bool sparse_changes) {
  WebpQuality q;
  q.lossless = sparse_changes;
  // In lossless mode libwebp reads quality as compression effort, so 50 costs no detail; in lossy
  // mode 75 sets the picture's fidelity.
  q.quality = sparse_changes ? 50 : 75;
  return q;
}

Status webp_size_fits(int width, int height) {
  if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
    return Status::error("WebP pictures are at most " + std::to_string(WEBP_MAX_DIMENSION) +
                         " pixels wide and high; use .gif, .png or video");
  return {};
}

Status encode_webp(const uint8_t *rgb, int width, int height, WebpQuality q, std::vector<uint8_t> &out) {
  if (Status st = webp_size_fits(width, height); !st) return st;
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return Status::error("this libwebp does not match its headers");
  config.lossless = q.lossless;
  config.quality = q.quality;
  config.method = 4;
  // Must be set before the import, which then fills the ARGB buffer that lossless coding works
  // from instead of converting to YUV.
  picture.use_argb = 1;
  picture.width = width;
  picture.height = height;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  // The stride is in bytes, three a pixel. Encoding is skipped if the import fails.
  bool ok = WebPPictureImportRGB(&picture, rgb, width * 3) && WebPEncode(&config, &picture);
  // This frees the picture's pixels only; the encoded bytes belong to writer until it is cleared,
  // after the copy.
  WebPPictureFree(&picture);
  // On failure out keeps whatever it held before.
  if (ok) out.assign(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  return ok ? Status() : Status::error("WebP encoding failed");
}

}  // namespace imageio
