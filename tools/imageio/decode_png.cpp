// decode_png.cpp - PNG through libpng: every bit depth and colour type
// (grey, palette, 16-bit, alpha, transparency chunks, interlaced) comes out
// as 8-bit R, G, B, A.
//
// libpng reports errors by longjmp. The decoding below keeps no object with
// a destructor between setjmp and the calls that may jump, so the jump
// skips nothing.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "decode.h"

namespace imageio {

namespace {

struct MemoryReader {
  const uint8_t *data;
  size_t size, pos;
};

void read_bytes(png_structp png, png_bytep out, size_t n) {
  auto *r = static_cast<MemoryReader *>(png_get_io_ptr(png));
  if (r->size - r->pos < n) png_error(png, "truncated");
  std::memcpy(out, r->data + r->pos, n);
  r->pos += n;
}

[[noreturn]] void on_error(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }
void on_warning(png_structp, png_const_charp) {}  // ancillary-chunk trouble does not stop the picture

// Reads the header and sets the transforms to R, G, B, A 8 bits. False when
// libpng jumped (a bad header).
bool read_header(png_structp png, png_infop info, png_uint_32 &w, png_uint_32 &h) {
  if (setjmp(png_jmpbuf(png))) return false;
  // libpng's own limit (a million a side) would refuse a huge picture as
  // corrupt; the caller's limit says "too large" instead.
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_read_info(png, info);
  w = png_get_image_width(png, info);
  h = png_get_image_height(png, info);
  const int type = png_get_color_type(png, info);
  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  png_set_scale_16(png);
  if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return png_get_rowbytes(png, info) == static_cast<size_t>(w) * 4;
}

bool read_pixels(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

Status decode_png(const uint8_t *data, size_t size, Decoded &out) {
  // IHDR comes first, right after the signature: its size is checked before
  // libpng reads on through the chunks that precede the pixels.
  if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
    auto be32 = [&](size_t at) {
      return static_cast<long long>(data[at]) << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3];
    };
    if (Status st = check_size(be32(16), be32(20)); !st) return st;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (!png) return Status::error("cannot start the PNG decoder");
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{data, size, 0};
  png_set_read_fn(png, &reader, read_bytes);
  png_uint_32 w = 0, h = 0;
  Status st;
  if (!info || !read_header(png, info, w, h)) {
    st = Status::error(kTruncated);
  } else if (st = check_size(w, h); st) {
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
    std::vector<png_bytep> rows(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = out.rgba.data() + static_cast<size_t>(y) * w * 4;
    if (!read_pixels(png, rows.data())) st = Status::error(kTruncated);
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  return st;
}

}  // namespace imageio
