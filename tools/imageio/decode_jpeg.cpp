// decode_jpeg.cpp - JPEG through libjpeg-turbo, turned upright by its EXIF
// orientation.
//
// libjpeg reports errors by longjmp; as in the PNG decoder, the functions
// that call setjmp hold no object with a destructor.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
// After jpeglib.h, whose configuration names the arithmetic decoder's warning.
#include <jerror.h>

#include "decode.h"
#include "exif_orientation.h"

namespace imageio {

namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  bool too_many_scans = false;
  // The blocks the arithmetic-coded scans so far have read, the last counted.
  unsigned long long scan_blocks = 0;
  int counted_scan = 0;
  bool too_much_scan_work = false;
};

[[noreturn]] void on_error(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager *>(cinfo->err)->jump, 1); }

// Warnings are not printed. libjpeg reports damaged data only by warnings and
// goes on with grey: a file that ends early, a marker amid the data (a file
// cut and closed again), a Huffman or arithmetic code that decodes to nothing
// are errors here. The harmless ones (bytes between markers, an odd JFIF
// version or Adobe transform, a bad ICC profile, scans out of the usual
// order) leave the picture whole and are let be.
void on_message(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE: on_error(cinfo);
    default: break;
  }
}

// Called by libjpeg as it reads a progressive file, a row of blocks at a time
// and once a scan has begun.
void on_progress(j_common_ptr cinfo) {
  auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
  auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
  if (d->input_scan_number > kMaxScans) {
    err->too_many_scans = true;
    on_error(cinfo);
  }
  // An arithmetic-coded scan costs its blocks' time whatever its length.
  if (d->arith_code && d->progressive_mode && d->input_scan_number != err->counted_scan) {
    err->counted_scan = d->input_scan_number;
    for (int c = 0; c < d->comps_in_scan; ++c)
      err->scan_blocks += static_cast<unsigned long long>(d->cur_comp_info[c]->width_in_blocks) *
                          d->cur_comp_info[c]->height_in_blocks;
    if (err->scan_blocks > kMaxArithmeticScanBlocks) {
      err->too_much_scan_work = true;
      on_error(cinfo);
    }
  }
}

// A file holds at least this much data for a picture of its header's size.
// Every scan codes every block of its components, and a Huffman code is at
// least one bit long: so a block of the component with the fewest costs at
// least a bit. Arithmetic coding has no such floor (a flat picture of 64 Mi
// pixels codes in a few hundred bytes, and data that ends early reads as
// zeros, unreported). A sequential arithmetic-coded file is let be: its rows
// grow as they come. A progressive one fills a coefficient buffer of 128
// bytes a block before the first row, so the floor is chosen: a bit for every
// block of every component, the buffer at most 1024 times the file. The rare
// flat file of that kind with less is refused.
bool can_hold(const jpeg_decompress_struct &cinfo, size_t size) {
  if (cinfo.arith_code && !cinfo.progressive_mode) return true;
  unsigned long long fewest = ~0ull, all = 0;
  for (int c = 0; c < cinfo.num_components; ++c) {
    const unsigned long long blocks =
        static_cast<unsigned long long>(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks;
    fewest = std::min(fewest, blocks);
    all += blocks;
  }
  return (cinfo.arith_code ? all : fewest) / 8 <= size;
}

// Why the pixels were not read. Memory for libjpeg's own buffers (a
// progressive file's coefficients) is the one refusal not about the data.
std::string refusal(const ErrorManager &err) {
  if (err.too_many_scans)
    return "has more than " + std::to_string(kMaxScans) + " scans (at most " + std::to_string(kMaxScans) + " are read)";
  if (err.too_much_scan_work) return kTooMuchScanWork;
  if (err.base.msg_code == JERR_OUT_OF_MEMORY) return "is too large for the memory available";
  return kTruncated;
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

// Rows are appended as they are decoded. (A progressive file is read whole
// by jpeg_start_decompress, within the scan limit, before the first row.)
bool read_pixels(jpeg_decompress_struct &cinfo, ErrorManager &err, uint8_t *row, std::vector<uint8_t> &rgba) {
  if (setjmp(err.jump)) return false;
  jpeg_start_decompress(&cinfo);
  const size_t stride = static_cast<size_t>(cinfo.output_width) * 4;
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) on_error(reinterpret_cast<j_common_ptr>(&cinfo));
    rgba.insert(rgba.end(), row, row + stride);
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

Status decode_jpeg(const uint8_t *data, size_t size, Decoded &out, const Limits &limits) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = on_error;
  err.base.emit_message = on_message;
  jpeg_create_decompress(&cinfo);
  jpeg_progress_mgr progress{};
  progress.progress_monitor = on_progress;
  cinfo.progress = &progress;
  Status st;
  int orientation = 1;
  std::vector<uint8_t> row;
  if (!read_header(cinfo, err, data, size, orientation)) {
    st = Status::error(kTruncated);
  } else if (st = check_size(cinfo.image_width, cinfo.image_height, limits); !st) {
  } else if (!can_hold(cinfo, size)) {
    st = Status::error(kTruncated);
  } else {
    row.resize(static_cast<size_t>(cinfo.image_width) * 4);
    if (!read_pixels(cinfo, err, row.data(), out.rgba)) {
      st = Status::error(refusal(err));
    } else {
      out.width = static_cast<int>(cinfo.output_width);
      out.height = static_cast<int>(cinfo.output_height);
      if (cinfo.out_color_space == JCS_CMYK) cmyk_to_rgba(out.rgba.data(), out.rgba.size() / 4, cinfo.saw_Adobe_marker);
      apply_orientation(out, orientation);
    }
  }
  jpeg_destroy_decompress(&cinfo);
  return st;
}

}  // namespace imageio
