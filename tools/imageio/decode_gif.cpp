// decode_gif.cpp - GIF through giflib: the first frame on its canvas, read
// record by record so that a long animation is not decoded for it.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "decode.h"

namespace imageio {

namespace {

struct MemoryReader {
  const uint8_t *data;
  size_t size, pos;
};

int read_bytes(GifFileType *gif, GifByteType *out, int n) {
  auto *r = static_cast<MemoryReader *>(gif->UserData);
  size_t take = std::min(static_cast<size_t>(std::max(n, 0)), r->size - r->pos);
  std::memcpy(out, r->data + r->pos, take);
  r->pos += take;
  return static_cast<int>(take);
}

struct GifCloser {
  GifFileType *gif;
  ~GifCloser() {
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
  }
};

// Skips an extension, keeping the transparent index of a graphics control block.
bool read_extension(GifFileType *gif, int &transparent) {
  int code = 0;
  GifByteType *block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
  if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
    GraphicsControlBlock gcb;
    if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
  }
  while (block)
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  return true;
}

// The image whose descriptor was just read, its palette indices row by row
// in file order, appended as they are decoded: the canvas is allocated only
// once the image's data is all there.
bool read_lines(GifFileType *gif, std::vector<GifPixelType> &indices) {
  const GifImageDesc &d = gif->Image;
  if (d.Width <= 0 || d.Height <= 0) return false;
  std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
  for (int y = 0; y < d.Height; ++y) {
    if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return false;
    indices.insert(indices.end(), line.begin(), line.end());
  }
  return true;
}

// Draws the image's lines onto the canvas; pixels outside it, and
// transparent ones, stay transparent.
void draw_image(const GifFileType *gif, const std::vector<GifPixelType> &indices, const ColorMapObject *map,
                int transparent, Decoded &out) {
  const GifImageDesc &d = gif->Image;
  // Interlaced images arrive in four passes: every 8th row from 0, every 8th
  // from 4, every 4th from 2, every 2nd from 1.
  static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  const int passes = d.Interlace ? 4 : 1;
  const GifPixelType *line = indices.data();
  for (int pass = 0; pass < passes; ++pass)
    for (int y = d.Interlace ? kStart[pass] : 0; y < d.Height; y += d.Interlace ? kStep[pass] : 1, line += d.Width) {
      const int cy = d.Top + y;
      if (cy < 0 || cy >= out.height) continue;
      for (int x = 0; x < d.Width; ++x) {
        const int cx = d.Left + x, index = line[x];
        if (cx < 0 || cx >= out.width || index == transparent || index >= map->ColorCount) continue;
        uint8_t *p = &out.rgba[(static_cast<size_t>(cy) * out.width + cx) * 4];
        p[0] = map->Colors[index].Red, p[1] = map->Colors[index].Green, p[2] = map->Colors[index].Blue, p[3] = 255;
      }
    }
}

// A screen larger than its first image is kept up to this many pixels per
// byte of the file, or this many in all.
constexpr long long kScreenPixelsPerByte = 1024;
constexpr long long kFreeScreenPixels = 1 << 20;

}  // namespace

Status decode_gif(const uint8_t *data, size_t size, Decoded &out, const Limits &limits) {
  MemoryReader reader{data, size, 0};
  int error = 0;
  GifCloser gif{DGifOpen(&reader, read_bytes, &error)};
  if (!gif.gif) return Status::error(kTruncated);
  if (gif.gif->SWidth > 0 && gif.gif->SHeight > 0)
    if (Status st = check_size(gif.gif->SWidth, gif.gif->SHeight, limits); !st) return st;
  int transparent = NO_TRANSPARENT_COLOR;
  bool drawn = false;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.gif, &type) == GIF_ERROR) {
      if (drawn) return {};  // a later frame is damaged; the first is whole
      return Status::error(kTruncated);
    }
    if (type == TERMINATE_RECORD_TYPE) return drawn ? Status() : Status::error(kTruncated);
    if (type == EXTENSION_RECORD_TYPE) {
      if (!read_extension(gif.gif, transparent)) return drawn ? Status() : Status::error(kTruncated);
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (drawn) {
      out.animated = true;
      return {};
    }
    if (DGifGetImageDesc(gif.gif) == GIF_ERROR) return Status::error(kTruncated);
    // The screen's size is the canvas; a file that gives none uses the image's.
    long long w = gif.gif->SWidth, h = gif.gif->SHeight;
    if (w <= 0 || h <= 0) w = gif.gif->Image.Left + gif.gif->Image.Width, h = gif.gif->Image.Top + gif.gif->Image.Height;
    if (Status st = check_size(w, h, limits); !st) return st;
    // The canvas beyond the first image is background, which takes no data:
    // a few bytes can declare a screen of 64 Mi pixels around a 1 x 1 image.
    // It may exceed the image by what the file could fill.
    const long long image = static_cast<long long>(gif.gif->Image.Width) * gif.gif->Image.Height;
    if (w * h > std::max({image, kScreenPixelsPerByte * static_cast<long long>(size), kFreeScreenPixels}))
      return Status::error(kScreenBeyondData);
    // The image is decoded whole even where it overhangs the canvas.
    if (Status st = check_size(gif.gif->Image.Width, gif.gif->Image.Height, limits); !st) return st;
    const ColorMapObject *map = gif.gif->Image.ColorMap ? gif.gif->Image.ColorMap : gif.gif->SColorMap;
    std::vector<GifPixelType> indices;
    if (!map || !read_lines(gif.gif, indices)) return Status::error(kTruncated);
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
    draw_image(gif.gif, indices, map, transparent, out);
    drawn = true;
  }
}

bool gif_is_animated(const uint8_t *data, size_t size) {
  MemoryReader reader{data, size, 0};
  int error = 0;
  GifCloser gif{DGifOpen(&reader, read_bytes, &error)};
  if (!gif.gif) return false;
  // Record by record, each image's data passed over as the compressed
  // blocks it is: nothing is decoded, nothing the size of a canvas is made.
  int images = 0, transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.gif, &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE) return false;
    if (type == EXTENSION_RECORD_TYPE) {
      if (!read_extension(gif.gif, transparent)) return false;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (++images == 2) return true;
    int code_size = 0;
    GifByteType *block = nullptr;
    if (DGifGetImageDesc(gif.gif) == GIF_ERROR || DGifGetCode(gif.gif, &code_size, &block) == GIF_ERROR) return false;
    while (block)
      if (DGifGetCodeNext(gif.gif, &block) == GIF_ERROR) return false;
  }
}

}  // namespace imageio
