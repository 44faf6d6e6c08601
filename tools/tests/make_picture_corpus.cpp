// make_picture_corpus - writes the picture fuzzer's seed corpus into a
// folder: small real files of the kinds the decoders take (PNG of each
// colour type, interlaced; JPEG baseline, progressive, arithmetic, grey,
// CMYK, with an EXIF orientation or date; WebP lossy, lossless, animated; GIF still,
// interlaced, animated), a bare EXIF segment, and every hostile file.
//
//   make_picture_corpus DIR
//   make_picture_corpus --large DIR    the files of docs/fuzz.md's figures:
//       the largest costs a file of about 1 MB can ask for (not committed)
//   make_picture_corpus --clips DIR    the WebP-clip fuzzer's seeds (fuzz/clips/)
//   make_picture_corpus --shows DIR    the show-file fuzzer's seeds (fuzz/shows/)
#include <gif_lib.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "encode.h"
#include "hostile_pictures.h"

namespace {

// Opens in binary mode because text mode would turn each 0x0A byte into CR LF on Windows and spoil
// the file. A file of the same name is replaced, so a later case with a repeated name wins.
void write(const std::string &dir, const std::string &name, const std::string &bytes) {
  std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
}

// Bridges the encoders, which fill byte vectors, to write(), which takes a string; the length
// comes from the iterators, so zero bytes inside a picture survive.
std::string text(const std::vector<uint8_t> &bytes) { return std::string(bytes.begin(), bytes.end()); }

// libpng's write callback: the io pointer is the address of png_of's `out`, so that string has to
// stay in place until the write struct is destroyed.
void append(png_structp png, png_bytep data, size_t n) {
  static_cast<std::string *>(png_get_io_ptr(png))->append(reinterpret_cast<char *>(data), n);
}

// A w x h PNG of `type` at `depth` bits, samples from a pattern.
std::string png_of(int w, int h, int type, int depth, bool interlaced) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here with a nonzero value; both structs are then freed
  // and the caller gets an empty string.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "";
  }
  png_set_write_fn(png, &out, append, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), depth, type,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // A palette picture needs its PLTE before the pixel data, and tRNS after PLTE. The two alpha
  // values cover entries 0 (clear) and 1 (half clear); entries 2 and 3 have none and stay opaque.
  if (type == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 255}};
    png_byte alpha[2] = {0, 128};
    png_set_PLTE(png, info, palette, 4);
    png_set_tRNS(png, info, alpha, 2, nullptr);
  }
  png_write_info(png, info);
  // Eight bytes a pixel is the widest case, 16-bit RGBA; for narrower types libpng reads just the
  // front of the row.
  std::vector<png_byte> row(static_cast<size_t>(w) * 8);
  // Seven passes for Adam7, one otherwise. Each pass is handed all the full-width rows and libpng
  // picks out its own pixels, so a row's bytes must depend on y and not on the pass.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < h; ++y) {
      // Below 8 bits several pixels share a byte, and 0x55 keeps the low bit of each 2-bit index,
      // so a palette picture uses just entries 0 and 1, the two with alpha. Row 1, byte 0: 11 &
      // 0x55 = 0x01, which is the indices 0, 0, 0, 1.
      for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<png_byte>((i * 37 + static_cast<size_t>(y) * 11) & (depth < 8 ? 0x55 : 0xff));
      png_write_row(png, row.data());
    }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// giflib's write callback: UserData is the string given to EGifOpen, and returning n tells giflib
// the whole block was taken; a smaller count would count as a write error.
int append_gif(GifFileType *gif, const GifByteType *data, int n) {
  static_cast<std::string *>(gif->UserData)->append(reinterpret_cast<const char *>(data), static_cast<size_t>(n));
  return n;
}

// A w x h GIF of `frames` frames (interlaced on request), four colours, the
// second frame a smaller image at an offset with a transparent colour.
std::string gif_of(int w, int h, int frames, bool interlaced) {
  std::string out;
  int error = 0;
  GifFileType *gif = EGifOpen(&out, append_gif, &error);
  if (!gif) return "";
  GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {255, 255, 255}};
  ColorMapObject *map = GifMakeMapObject(4, colours);
  // Asks for GIF89a, which the graphics control extensions below belong to; it has to come before
  // the screen descriptor, since that call writes the version header.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, w, h, 2, 0, map);
  std::vector<GifPixelType> line(static_cast<size_t>(w));
  for (int f = 0; f < frames; ++f) {
    GraphicsControlBlock gcb{};
    gcb.DelayTime = 5;
    // Later frames make colour 3 transparent, so the first frame shows through there.
    gcb.TransparentColor = f ? 3 : NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    const size_t n = EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
    // Later frames are half size, a quarter in from the left and top: in a 16 x 16 GIF, 8 x 8 at
    // (4, 4), which stays inside the screen.
    const int fw = f ? w / 2 : w, fh = f ? h / 2 : h;
    // With no local colour map the frame uses the global one. giflib writes lines in the order
    // given, so in an interlaced GIF 19 high the fourth line put is shown at row 4, after rows 0,
    // 8 and 16.
    EGifPutImageDesc(gif, f ? w / 4 : 0, f ? h / 4 : 0, fw, fh, interlaced, nullptr);
    for (int y = 0; y < fh; ++y) {
      // The mask keeps the index within the four colours: x = 7, y = 4 in the second frame gives 2
      // + 2 + 1 = 5, so colour 1.
      for (int x = 0; x < fw; ++x) line[static_cast<size_t>(x)] = static_cast<GifPixelType>((x / 3 + y / 2 + f) & 3);
      EGifPutLine(gif, line.data(), fw);
    }
  }
  // Closing writes the trailer and frees `gif`, so `out` is complete only after this. The map is
  // still ours to free, as giflib keeps its own copy.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

// Two frames of `p` (the second inverted), lossy or lossless.
std::string animated_webp(const qel::Picture &p, bool lossless) {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPAnimEncoder *encoder = WebPAnimEncoderNew(p.width, p.height, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = lossless;
  std::string out;
  for (int f = 0; f < 2; ++f) {
    WebPPicture frame;
    WebPPictureInit(&frame);
    frame.width = p.width, frame.height = p.height;
    std::vector<uint8_t> rgb = p.rgb;
    // The inversion makes the frames differ everywhere; the encoder may merge a frame identical to
    // the one before, which would leave no animation.
    if (f) for (uint8_t &v : rgb) v = static_cast<uint8_t>(255 - v);
    WebPPictureImportRGB(&frame, rgb.data(), p.width * 3);
    WebPAnimEncoderAdd(encoder, &frame, f * 100, &config);
    WebPPictureFree(&frame);
  }
  // A null frame ends the sequence and its timestamp closes the last frame: 200 - 100 gives it 100
  // ms, like the first.
  WebPAnimEncoderAdd(encoder, nullptr, 200, nullptr);
  WebPData data;
  WebPDataInit(&data);
  // The assembled bytes are copied out before WebPDataClear frees them; if assembly fails, the
  // result is an empty string.
  if (WebPAnimEncoderAssemble(encoder, &data)) out.assign(reinterpret_cast<const char *>(data.bytes), data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return out;
}

}  // namespace

// Pictures at the default limits that cost the most per byte of file.
void write_large(const std::string &dir) {
  write(dir, "scans-1mb-1024.jpg", hostile::repeated_scans(1024, 1024, 1 << 20));
  write(dir, "scans-1mb-8192.jpg", hostile::repeated_scans(8192, 8192, 1 << 20));
  write(dir, "scans-200kb-1024.jpg", hostile::repeated_scans(1024, 1024, 200 * 1024));
  write(dir, "arithmetic-scans-8192.jpg", hostile::arithmetic_scans(8192, 8192, 100));
  const qel::Picture flat(8192, 8192);
  write(dir, "scans-100-8192.jpg", hostile::progressive_jpeg(flat, 33));
  // One buffer serves all three encoders, so each result is written out before the next call
  // reuses it.
  std::vector<uint8_t> bytes;
  if (imageio::encode_png(flat.rgb.data(), flat.width, flat.height, bytes)) write(dir, "flat-8192.png", text(bytes));
  if (imageio::encode_webp(flat.rgb.data(), flat.width, flat.height, {true, 75}, bytes))
    write(dir, "flat-8192-lossless.webp", text(bytes));
  if (imageio::encode_webp(flat.rgb.data(), flat.width, flat.height, {false, 75}, bytes))
    write(dir, "flat-8192-lossy.webp", text(bytes));
  write(dir, "flat-8192.gif", gif_of(8192, 8192, 1, false));
  const std::string photo = hostile::jpeg(hostile::shaded(2048, 1536).rgb.data(), 2048, 1536, 3);
  write(dir, "photo-2048.jpg", photo);
  // Cut from the same bytes as the whole photo, so the pair differs by the cut alone.
  write(dir, "photo-2048-cut.jpg", hostile::cut_with_end_marker(photo));
}

int main(int argc, char **argv) {
  if (argc == 3 && std::string(argv[1]) == "--large") {
    write_large(argv[2]);
    return 0;
  }
  if (argc == 3 && (std::string(argv[1]) == "--clips" || std::string(argv[1]) == "--shows")) {
    const bool clips = std::string(argv[1]) == "--clips";
    for (const hostile::Case &c : clips ? hostile::clip_cases() : hostile::show_cases()) write(argv[2], c.name, c.bytes);
    if (clips) write(argv[2], "real-animated-lossy.webp", animated_webp(hostile::shaded(24, 16), false));
    return 0;
  }
  // Any other argument count, or an unknown option before DIR, ends here with status 2 and nothing
  // written.
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_picture_corpus [--large | --clips | --shows] DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  for (const hostile::Case &c : hostile::all_cases()) write(dir, c.name, c.bytes);
  const qel::Picture p = hostile::shaded(24, 16);
  std::vector<uint8_t> bytes;
  if (imageio::encode_png(p.rgb.data(), p.width, p.height, bytes)) write(dir, "real.png", text(bytes));
  // 13 pixels of 1 bit fill one byte and part of a second, so the rows end in padding bits.
  write(dir, "real-grey1-interlaced.png", png_of(13, 9, PNG_COLOR_TYPE_GRAY, 1, true));
  write(dir, "real-palette-trns.png", png_of(10, 7, PNG_COLOR_TYPE_PALETTE, 2, false));
  write(dir, "real-rgba16-interlaced.png", png_of(9, 11, PNG_COLOR_TYPE_RGB_ALPHA, 16, true));
  write(dir, "real-grey-alpha.png", png_of(8, 8, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false));
  if (imageio::encode_webp(p.rgb.data(), p.width, p.height, {false, 75}, bytes)) write(dir, "real-lossy.webp", text(bytes));
  if (imageio::encode_webp(p.rgb.data(), p.width, p.height, {true, 75}, bytes)) write(dir, "real-lossless.webp", text(bytes));
  write(dir, "real-animated-lossy.webp", animated_webp(p, false));
  write(dir, "real-animated-lossless.webp", animated_webp(p, true));
  write(dir, "real.gif", gif_of(20, 12, 1, false));
  // 19 rows split unevenly over the four interlace passes: 3, 2, 5 and 9.
  write(dir, "real-interlaced.gif", gif_of(17, 19, 1, true));
  write(dir, "real-animated.gif", gif_of(16, 16, 2, false));
  write(dir, "real-progressive.jpg", hostile::progressive_jpeg(p, 2));
  // Orientation 6 asks for a quarter turn clockwise, so the stored 24 x 16 picture is 16 x 24 once
  // upright.
  write(dir, "real-orientation-6.jpg", hostile::jpeg(p.rgb.data(), p.width, p.height, 3, false, false, hostile::exif_segment(6)));
  write(dir, "real-arithmetic.jpg", hostile::jpeg(p.rgb.data(), p.width, p.height, 3, true, true));
  write(dir, "real-dated.jpg", hostile::jpeg(p.rgb.data(), p.width, p.height, 3, false, false,
                                             hostile::exif_date_segment("2024:07:14 18:30:05")));
  // Sized as width x height x components, matching the last argument of the calls below: 1 for
  // grey, 4 for CMYK. The ramps wrap at 256, so grey sample 86 is 258 - 256 = 2.
  std::vector<uint8_t> grey(64 * 8), cmyk(16 * 8 * 4);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 3);
  for (size_t i = 0; i < cmyk.size(); ++i) cmyk[i] = static_cast<uint8_t>(i * 7);
  write(dir, "real-grey.jpg", hostile::jpeg(grey.data(), 64, 8, 1));
  write(dir, "real-cmyk.jpg", hostile::jpeg(cmyk.data(), 16, 8, 4));
  write(dir, "exif-orientation-8", hostile::exif_segment(8));
  return 0;
}
