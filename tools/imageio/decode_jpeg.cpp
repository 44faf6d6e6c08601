// decode_jpeg.cpp - JPEG through libjpeg-turbo, turned upright by its EXIF
// orientation.
//
// libjpeg reports errors by longjmp; as in the PNG decoder, the functions
// that call setjmp hold no object with a destructor.
#include <jerror.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "decode.h"
#include "exif_orientation.h"

namespace imageio {

namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void on_error(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager *>(cinfo->err)->jump, 1); }

// Warnings are not printed. A file that ends early only warns (libjpeg fills
// the rest grey): that one is an error here.
void on_message(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) on_error(cinfo);
}

int orientation_of(const jpeg_decompress_struct &cinfo);

// Also reads the orientation now: the saved markers are freed with the
// image once decompression finishes.
bool read_header(jpeg_decompress_struct &cinfo, ErrorManager &err, const uint8_t *data, size_t size, int &orientation) {
  if (setjmp(err.jump)) return false;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xffff);
  jpeg_read_header(&cinfo, TRUE);
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  orientation = orientation_of(cinfo);
  return true;
}

bool read_pixels(jpeg_decompress_struct &cinfo, ErrorManager &err, uint8_t *rgba) {
  if (setjmp(err.jump)) return false;
  jpeg_start_decompress(&cinfo);
  const size_t stride = static_cast<size_t>(cinfo.output_width) * 4;
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = rgba + cinfo.output_scanline * stride;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

int orientation_of(const jpeg_decompress_struct &cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
    if (m->marker == JPEG_APP0 + 1) {
      int o = exif_orientation(m->data, m->data_length);
      if (o != 1) return o;
    }
  return 1;
}

// Four CMYK bytes to R, G, B, A in place. Photoshop's files (an Adobe
// marker) store the inks inverted.
void cmyk_to_rgba(uint8_t *p, size_t pixels, bool inverted) {
  for (size_t i = 0; i < pixels; ++i, p += 4) {
    int k = inverted ? p[3] : 255 - p[3];
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((inverted ? p[c] : 255 - p[c]) * k / 255);
    p[3] = 255;
  }
}

}  // namespace

Status decode_jpeg(const uint8_t *data, size_t size, Decoded &out) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = on_error;
  err.base.emit_message = on_message;
  jpeg_create_decompress(&cinfo);
  Status st;
  int orientation = 1;
  if (!read_header(cinfo, err, data, size, orientation)) {
    st = Status::error(kTruncated);
  } else if (st = check_size(cinfo.image_width, cinfo.image_height); st) {
    out.width = static_cast<int>(cinfo.image_width);
    out.height = static_cast<int>(cinfo.image_height);
    out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
    if (!read_pixels(cinfo, err, out.rgba.data())) {
      st = Status::error(kTruncated);
    } else {
      if (cinfo.out_color_space == JCS_CMYK) cmyk_to_rgba(out.rgba.data(), out.rgba.size() / 4, cinfo.saw_Adobe_marker);
      apply_orientation(out, orientation);
    }
  }
  jpeg_destroy_decompress(&cinfo);
  return st;
}

}  // namespace imageio
