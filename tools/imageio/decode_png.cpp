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
#include <utility>
#include <vector>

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

// libpng keeps this many ancillary chunks (texts, palettes) and skips the
// rest with a warning; its own safe default.
constexpr png_uint_32 kMostChunksKept = 128;

// Reads the header and sets the transforms to R, G, B, A 8 bits. False when
// libpng jumped (a bad header).
bool read_header(png_structp png, png_infop info, size_t file_size, png_uint_32 &w, png_uint_32 &h, bool &interlaced) {
  if (setjmp(png_jmpbuf(png))) return false;
  // libpng's own limit (a million a side) would refuse a huge picture as
  // corrupt; the caller's limit says "too large" instead.
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  // Nor does libpng inflate a text or profile to more than the file holds
  // (nothing here reads them; it skips them with a warning).
  png_set_chunk_malloc_max(png, file_size);
  png_set_chunk_cache_max(png, kMostChunksKept);
  png_read_info(png, info);
  w = png_get_image_width(png, info);
  h = png_get_image_height(png, info);
  interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  const int type = png_get_color_type(png, info);
  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  png_set_scale_16(png);
  if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  return png_get_rowbytes(png, info) == static_cast<size_t>(w) * 4;
}

// The rows as the file holds them, appended to `packed` one by one as they
// are decoded: a picture's rows, or an interlaced picture's seven passes
// (each a smaller picture, the empty ones absent). libpng writes a whole
// row's width for each, so rows go through `row` (w pixels).
bool read_rows(png_structp png, png_uint_32 w, png_uint_32 h, bool interlaced, uint8_t *row,
               std::vector<uint8_t> &packed) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
    const png_uint_32 cols = interlaced ? PNG_PASS_COLS(w, pass) : w;
    const png_uint_32 rows = interlaced ? PNG_PASS_ROWS(h, pass) : h;
    if (cols == 0 || rows == 0) continue;
    for (png_uint_32 y = 0; y < rows; ++y) {
      png_read_row(png, row, nullptr);
      packed.insert(packed.end(), row, row + static_cast<size_t>(cols) * 4);
    }
  }
  png_read_end(png, nullptr);
  return true;
}

// An interlaced picture's passes, read in file order, to their places.
void deinterlace(const std::vector<uint8_t> &packed, Decoded &out) {
  const png_uint_32 w = static_cast<png_uint_32>(out.width), h = static_cast<png_uint_32>(out.height);
  out.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
  const uint8_t *p = packed.data();
  for (int pass = 0; pass < 7; ++pass) {
    const png_uint_32 cols = PNG_PASS_COLS(w, pass), rows = PNG_PASS_ROWS(h, pass);
    if (cols == 0) continue;
    for (png_uint_32 y = 0; y < rows; ++y)
      for (png_uint_32 x = 0; x < cols; ++x, p += 4)
        std::memcpy(&out.rgba[(static_cast<size_t>(PNG_ROW_FROM_PASS_ROW(y, pass)) * w + PNG_COL_FROM_PASS_COL(x, pass)) * 4],
                    p, 4);
  }
}

// True when every chunk up to IEND lies within the file. libpng allocates a
// text or palette chunk's declared length before it reads the data, so a
// length beyond the end of the file is refused here first.
bool chunks_fit(const uint8_t *data, size_t size) {
  for (size_t at = 8; at + 12 <= size;) {
    const size_t length = static_cast<size_t>(data[at]) << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3];
    if (length > size - at - 12) return false;
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
    at += length + 12;
  }
  return false;
}

}  // namespace

Status decode_png(const uint8_t *data, size_t size, Decoded &out, const Limits &limits) {
  // IHDR comes first, right after the signature: its size is checked before
  // libpng reads on through the chunks that precede the pixels.
  if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
    auto be32 = [&](size_t at) {
      return static_cast<long long>(data[at]) << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3];
    };
    if (Status st = check_size(be32(16), be32(20), limits); !st) return st;
  }
  if (!chunks_fit(data, size)) return Status::error(kTruncated);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (!png) return Status::error("cannot start the PNG decoder");
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{data, size, 0};
  png_set_read_fn(png, &reader, read_bytes);
  png_uint_32 w = 0, h = 0;
  bool interlaced = false;
  Status st;
  if (!info || !read_header(png, info, size, w, h, interlaced)) {
    st = Status::error(kTruncated);
  } else if (st = check_size(w, h, limits); st) {
    std::vector<uint8_t> row(static_cast<size_t>(w) * 4), packed;
    if (!read_rows(png, w, h, interlaced, row.data(), packed)) {
      st = Status::error(kTruncated);
    } else {
      out.width = static_cast<int>(w);
      out.height = static_cast<int>(h);
      if (interlaced) deinterlace(packed, out);
      else out.rgba = std::move(packed);
    }
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  return st;
}

}  // namespace imageio
