// hostile_pictures.cpp - the hostile files, built byte by byte or through
// libjpeg's encoder.
#include "hostile_pictures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <webp/encode.h>

#include "picture_files.h"

namespace hostile {

namespace {

using tools_test::encode_jpeg;

void put_be32(std::string &s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>(v >> shift & 0xff);
}
void put_be16(std::string &s, unsigned v) {
  s += static_cast<char>(v >> 8 & 0xff);
  s += static_cast<char>(v & 0xff);
}
void put_le16(std::string &s, unsigned v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>(v >> 8 & 0xff);
}
void put_le32(std::string &s, uint32_t v) {
  put_le16(s, v & 0xffff);
  put_le16(s, v >> 16);
}

uint32_t crc32(const std::string &bytes) {
  uint32_t crc = 0xffffffffu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xedb88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// A PNG chunk: length, type, data, CRC of type and data.
std::string png_chunk(const std::string &type, const std::string &data) {
  std::string out;
  put_be32(out, static_cast<uint32_t>(data.size()));
  out += type + data;
  put_be32(out, crc32(type + data));
  return out;
}

std::string png_header(uint32_t w, uint32_t h, int colour_type) {
  std::string ihdr;
  put_be32(ihdr, w);
  put_be32(ihdr, h);
  ihdr += std::string{8, static_cast<char>(colour_type), 0, 0, 0};
  return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr);
}

jpeg_scan_info scan(int components, int first, int ss, int se) {
  jpeg_scan_info s{};
  s.comps_in_scan = components;
  for (int c = 0; c < components; ++c) s.component_index[c] = first + c;
  s.Ss = ss, s.Se = se, s.Ah = 0, s.Al = 0;
  return s;
}

}  // namespace

std::string jpeg(const uint8_t *samples, int w, int h, int components, bool progressive, bool arithmetic,
                 const std::string &app1) {
  return encode_jpeg(samples, w, h, components, {}, progressive, arithmetic, app1);
}

std::string exif_segment(int orientation) {
  // A TIFF header, then IFD0 at offset 8 with one entry: 0x0112, SHORT, 1.
  return std::string("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 24) +
         static_cast<char>(orientation) + std::string(7, '\0');
}

std::string exif_date_segment(const std::string &date) {
  // IFD0 at 8: one entry, the Exif directory's offset (26); it holds one
  // entry, DateTimeOriginal, ASCII of 20 bytes at 44.
  std::string tiff("II*\0\x08\0\0\0", 8);
  tiff += std::string("\x01\0\x69\x87\x04\0\x01\0\0\0\x1a\0\0\0\0\0\0\0", 18);
  tiff += std::string("\x01\0\x03\x90\x02\0\x14\0\0\0\x2c\0\0\0\0\0\0\0", 18);
  tiff += date.substr(0, 19) + std::string(20 - std::min<size_t>(19, date.size()), '\0');
  return std::string("Exif\0\0", 6) + tiff;
}

std::string progressive_jpeg(const qel::Picture &p, int bands) {
  std::vector<jpeg_scan_info> scans = {scan(3, 0, 0, 0)};
  for (int c = 0; c < 3; ++c)
    for (int b = 0; b < bands; ++b) scans.push_back(scan(1, c, 1 + 63 * b / bands, 63 * (b + 1) / bands));
  return encode_jpeg(p.rgb.data(), p.width, p.height, 3, scans, true);
}

std::string repeated_scans(int w, int h, size_t bytes) {
  // Plain grey: each AC scan is a few end-of-band runs.
  const std::vector<uint8_t> grey(static_cast<size_t>(w) * h, 128);
  std::string jpeg = encode_jpeg(grey.data(), w, h, 1, {scan(1, 0, 0, 0), scan(1, 0, 1, 63)}, true);
  // The last scan runs from its SOS marker to the end-of-image marker.
  const size_t last = jpeg.rfind("\xff\xda");
  const std::string tail = jpeg.substr(last, jpeg.size() - 2 - last);
  std::string out = jpeg.substr(0, jpeg.size() - 2);
  while (out.size() + tail.size() + 2 <= bytes) out += tail;
  return out + "\xff\xd9";
}

std::string arithmetic_scans(int w, int h, int scans) {
  const std::vector<uint8_t> grey(static_cast<size_t>(w) * h, 128);
  // The AC coefficients in two passes: a refinement, the slowest scan to
  // decode, is the one repeated.
  std::vector<jpeg_scan_info> script = {scan(1, 0, 0, 0), scan(1, 0, 1, 63), scan(1, 0, 1, 63)};
  script[1].Al = 1;
  script[2].Ah = 1;
  std::string jpeg = encode_jpeg(grey.data(), w, h, 1, script, true, true);
  const size_t last = jpeg.rfind("\xff\xda");
  const std::string tail = jpeg.substr(last, jpeg.size() - 2 - last);
  std::string out = jpeg.substr(0, jpeg.size() - 2);
  for (int i = 3; i < scans; ++i) out += tail;
  out += "\xff\xd9";
  // Comments after the start-of-image marker, 64 KB each at most.
  const size_t least = static_cast<size_t>((w + 7) / 8) * ((h + 7) / 8) / 8;
  std::string comments;
  while (out.size() + comments.size() < least) {
    const size_t n = std::min<size_t>(65533, least - out.size() - comments.size());
    comments += "\xff\xfe";
    put_be16(comments, static_cast<uint16_t>(n + 2));
    comments += std::string(n, 'x');
  }
  return out.insert(2, comments);
}

std::string png_size_bomb() {
  // A deflate stream that starts a stored block of 10 bytes and holds 7.
  const std::string idat("\x78\x01\x00\x0a\x00\xf5\xff\x00\x00\x00\x00\x00", 12);
  return png_header(8192, 8192, 6) + png_chunk("IDAT", idat) + png_chunk("IEND", "");
}

std::string webp_size_bomb() {
  // A key frame, shown, its first partition 3 bytes long; 8192 x 8192.
  std::string vp8("\x70\x00\x00\x9d\x01\x2a", 6);
  put_le16(vp8, 8192);
  put_le16(vp8, 8192);
  vp8 += std::string("\x00\x00\x00", 3);
  std::string out = "RIFF";
  put_le32(out, static_cast<uint32_t>(4 + 8 + vp8.size()));
  out += "WEBPVP8 ";
  put_le32(out, static_cast<uint32_t>(vp8.size()));
  return out + vp8;
}

std::string webp_lossless_size_bomb() {
  // Signature, then width - 1 and height - 1 in 14 bits each, no alpha,
  // version 0; then a few bytes of a transform and code header.
  std::string vp8l("\x2f", 1);
  put_le32(vp8l, 8191u | 8191u << 14);
  vp8l += std::string("\x07\x10\x22\x00", 4);
  std::string out = "RIFF";
  put_le32(out, static_cast<uint32_t>(4 + 8 + vp8l.size()));
  out += "WEBPVP8L";
  put_le32(out, static_cast<uint32_t>(vp8l.size()));
  return out + vp8l;
}

namespace {

void put_le24(std::string &s, uint32_t v) {
  s += static_cast<char>(v & 0xff);
  put_le16(s, v >> 8);
}

std::string riff_chunk(const char *type, const std::string &payload) {
  std::string out(type, 4);
  put_le32(out, static_cast<uint32_t>(payload.size()));
  out += payload;
  if (payload.size() % 2) out += '\0';
  return out;
}

}  // namespace

std::string webp_frame_bomb(int side, int frames, int ms) {
  // One lossless pixel, as libwebp writes it: its VP8L chunk is each frame's data.
  const uint8_t pixel[4] = {200, 30, 60, 255};
  uint8_t *encoded = nullptr;
  const size_t n = WebPEncodeLosslessRGBA(pixel, 1, 1, 4, &encoded);
  if (n < 20) throw std::runtime_error("libwebp encoded no pixel");
  const std::string vp8l(reinterpret_cast<const char *>(encoded) + 12, n - 12);  // past RIFF, size and WEBP
  WebPFree(encoded);
  std::string vp8x("\x02\0\0\0", 4);  // animation
  put_le24(vp8x, static_cast<uint32_t>(side - 1));
  put_le24(vp8x, static_cast<uint32_t>(side - 1));
  std::string anim(4, '\0');  // background
  put_le16(anim, 0);           // loop forever
  std::string body = "WEBP" + riff_chunk("VP8X", vp8x) + riff_chunk("ANIM", anim);
  for (int i = 0; i < frames; ++i) {
    std::string frame;
    put_le24(frame, static_cast<uint32_t>(side > 1 ? i % (side / 2) : 0));  // x / 2
    put_le24(frame, 0);                                        // y / 2
    put_le24(frame, 0);                                        // width - 1
    put_le24(frame, 0);                                        // height - 1
    put_le24(frame, static_cast<uint32_t>(ms));
    frame += '\0';                                            // blend, no disposal
    body += riff_chunk("ANMF", frame + vp8l);
  }
  std::string out = "RIFF";
  put_le32(out, static_cast<uint32_t>(body.size()));
  return out + body;
}

std::string jpeg_size_bomb(bool progressive, bool arithmetic) {
  // Arithmetic-coded: CMYK, four full-size components, 512 MB of
  // coefficients for a progressive decoder.
  const int components = arithmetic ? 4 : 1;
  const std::vector<uint8_t> samples(8 * 8 * components, 128);
  std::string jpeg = encode_jpeg(samples.data(), 8, 8, components, {}, progressive, arithmetic);
  // The frame header: FF C0 (baseline), FF C2 (progressive), FF C9 or FF CA
  // (the same, arithmetic-coded), length, precision, then height and width.
  const char *const markers[] = {"\xff\xc0", "\xff\xc2", "\xff\xc9", "\xff\xca"};
  const size_t sof = jpeg.find(markers[(arithmetic ? 2 : 0) + (progressive ? 1 : 0)]);
  if (sof == std::string::npos) throw std::runtime_error("no frame header");
  for (size_t at : {sof + 5, sof + 7}) jpeg[at] = '\x20', jpeg[at + 1] = '\x00';
  return jpeg;
}

std::string gif_size_bomb() {
  std::string out = "GIF89a";
  put_le16(out, 8192);
  put_le16(out, 8192);
  out += std::string("\x80\x00\x00", 3);                 // a global table of two colours
  out += std::string("\x00\x00\x00\xff\xff\xff", 6);     // black, white
  out += ",";                                             // an image at 0, 0 of the whole size
  put_le16(out, 0);
  put_le16(out, 0);
  put_le16(out, 8192);
  put_le16(out, 8192);
  out += std::string("\x00\x02\x03\x44\x01\x00", 6);     // LZW of two bits, a few codes, no end
  return out;
}

std::string gif_on_screen(int side) {
  std::string out = "GIF89a";
  put_le16(out, static_cast<unsigned>(side));
  put_le16(out, static_cast<unsigned>(side));
  out += std::string("\x80\x00\x00", 3);              // a global table of two colours
  out += std::string("\x00\x00\x00\xff\xff\xff", 6);  // black, white
  out += ",";                                          // an image at 0, 0 of 1 x 1
  put_le16(out, 0);
  put_le16(out, 0);
  put_le16(out, 1);
  put_le16(out, 1);
  out += std::string("\x00\x02\x02\x4c\x01\x00;", 7);  // LZW of two bits: clear, white, end
  return out;
}

std::string png_chunk_bomb(const char *type) {
  std::string out = png_header(5, 4, 2);
  put_be32(out, 0x60000000u);
  out += type;
  return out + std::string("Comment\0a remark", 16);
}

std::string cut_with_end_marker(const std::string &jpeg) { return jpeg.substr(0, jpeg.size() / 2) + "\xff\xd9"; }

qel::Picture shaded(int w, int h) {
  qel::Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t *px = &p.rgb[(static_cast<size_t>(y) * w + x) * 3];
      px[0] = static_cast<uint8_t>(x * 255 / w), px[1] = static_cast<uint8_t>(y * 255 / h);
      px[2] = static_cast<uint8_t>((x ^ y) * 4);
    }
  return p;
}

std::vector<Case> all_cases() {
  const qel::Picture picture = shaded(96, 64);
  std::vector<Case> cases = {
      {"scans-103.jpg", progressive_jpeg(picture, 34)},
      {"scans-repeated.jpg", repeated_scans(256, 256, 48 * 1024)},
      {"size-bomb.png", png_size_bomb()},
      {"size-bomb.webp", webp_size_bomb()},
      {"size-bomb-lossless.webp", webp_lossless_size_bomb()},
      {"size-bomb.jpg", jpeg_size_bomb(false)},
      {"size-bomb-progressive.jpg", jpeg_size_bomb(true)},
      {"size-bomb-arithmetic.jpg", jpeg_size_bomb(true, true)},
      {"size-bomb.gif", gif_size_bomb()},
      {"screen-bomb.gif", gif_on_screen(8192)},
      {"cut-with-marker.jpg", cut_with_end_marker(encode_jpeg(picture.rgb.data(), 96, 64, 3, {}, false))},
  };
  for (const char *type : {"tEXt", "zTXt", "iTXt", "sPLT", "pCAL", "sCAL"})
    cases.push_back({std::string("chunk-bomb-") + type + ".png", png_chunk_bomb(type)});
  return cases;
}

std::vector<Case> clip_cases() {
  return {
      {"frame-bomb.webp", webp_frame_bomb(8192, 40)},
      {"endless.webp", webp_frame_bomb(1, 1, 16777215)},
      {"int-overflow.webp", webp_frame_bomb(2, 200, 16777215)},
      {"small.webp", webp_frame_bomb(16, 12, 80)},
  };
}

std::vector<Case> show_cases() {
  return {
      {"plain.txt", "# a show\na.png hold=3 effect=LRScroll pattern=cascade transition=1.5\n\"my dog.png\" effect=MaskFade "
                    "mask=radial ease=in-out spread=300\nc.webp\n"},
      {"bom-crlf.txt", "\xEF\xBB\xBF" "a.png hold=1\r\nb.png\r\n"},
      {"nul.txt", std::string("a.png\0 hold=1\nb.png\n", 20)},
      {"ranges.txt", "a.png block-size=99999999999999999999999 hold=1e400 stride=-0 option=-32769\nb.png\n"},
      {"quotes.txt", "\"a.png hold=1\n\"\" x=\nb.png ==\n"},
  };
}

}  // namespace hostile
