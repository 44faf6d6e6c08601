// render_inputs_test.cpp - the pictures qel-render reads: every kind of PNG,
// JPEG upright by its EXIF orientation, WebP and GIF (first frame), and the
// refusals that come from a file's header or its end.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>

#include "encode.h"
#include "exif_orientation.h"
#include "qel/picture.h"
#include "support.h"

namespace {

using tools_test::read_png;
using tools_test::run_render;
using tools_test::ScratchDir;

constexpr int W = 37, H = 23;

// What qel-render made of `file`: the frame at t = 0 is FROM as decoded.
qel::Picture decoded_by_render(const ScratchDir &dir, const std::string &file, tools_test::RunResult *run = nullptr) {
  const qel::Picture to = tools_test::photo_like(W, H, 7);
  tools_test::write_png(dir / "to.png", to);
  tools_test::RunResult r =
      run_render({file, dir / "to.png", "-e", "PercentDot", "--at", "0", "-o", dir / "seen.png"}, dir.path);
  if (run) *run = r;
  EXPECT_EQ(r.status, 0) << r.err;
  return r.status == 0 ? read_png(dir / "seen.png") : qel::Picture();
}

int max_difference(const qel::Picture &a, const qel::Picture &b) {
  if (a.width != b.width || a.height != b.height) return 999;
  int most = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) most = std::max(most, std::abs(a.rgb[i] - b.rgb[i]));
  return most;
}

std::string crc_chunk(const char *type, const std::string &data) {
  std::string body = std::string(type, 4) + data;
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : body) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  crc = ~crc;
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  return be32(static_cast<uint32_t>(data.size())) + body + be32(crc);
}

// A PNG that declares w x h and holds no pixels at all.
std::string png_header_only(uint32_t w, uint32_t h) {
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  return std::string("\x89PNG\r\n\x1a\n", 8) + crc_chunk("IHDR", be32(w) + be32(h) + std::string("\x08\x02\x00\x00\x00", 5));
}

// Every PNG colour type and depth decodes to what it shows; alpha is laid
// over black.
TEST(RenderInputs, PngsOfEveryKindAreRead) {
  const qel::Picture photo = tools_test::photo_like(W, H);
  struct Case {
    const char *name;
    tools_test::RawPng raw;
    qel::Picture want;
  };
  std::vector<Case> cases;
  auto base = [&](int depth, int type) {
    tools_test::RawPng r;
    r.width = W, r.height = H, r.bit_depth = depth, r.color_type = type;
    return r;
  };
  {
    Case c{"16-bit RGB", base(16, PNG_COLOR_TYPE_RGB), photo};
    for (uint8_t v : photo.rgb) c.raw.rows.insert(c.raw.rows.end(), {v, v});  // v * 257: exactly v in 8 bits
    cases.push_back(c);
  }
  {
    Case c{"grey, interlaced", base(8, PNG_COLOR_TYPE_GRAY), qel::Picture(W, H)};
    c.raw.interlaced = true;
    for (size_t i = 0; i < photo.rgb.size(); i += 3) {
      c.raw.rows.push_back(photo.rgb[i + 1]);
      std::fill_n(&c.want.rgb[i], 3, photo.rgb[i + 1]);
    }
    cases.push_back(c);
  }
  {
    // A palette of 4 colours at 2 bits, entry 3 half transparent by tRNS.
    Case c{"palette 2-bit with tRNS", base(2, PNG_COLOR_TYPE_PALETTE), qel::Picture(W, H)};
    c.raw.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 200, 100, 50};
    c.raw.trns = {255, 255, 255, 128};
    const size_t row = (W * 2 + 7) / 8;
    c.raw.rows.assign(row * H, 0);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const int index = (x + y) % 4;
        c.raw.rows[y * row + x / 4] |= static_cast<uint8_t>(index << (6 - 2 * (x % 4)));
        for (int k = 0; k < 3; ++k)
          c.want.at(x, y)[k] = static_cast<uint8_t>((c.raw.palette[index * 3 + k] * c.raw.trns[index] + 127) / 255);
      }
    cases.push_back(c);
  }
  {
    Case c{"16-bit RGBA", base(16, PNG_COLOR_TYPE_RGB_ALPHA), qel::Picture(W, H)};
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const uint8_t a = static_cast<uint8_t>(x * 255 / (W - 1));
        for (int k = 0; k < 3; ++k) {
          c.raw.rows.insert(c.raw.rows.end(), {photo.at(x, y)[k], photo.at(x, y)[k]});
          c.want.at(x, y)[k] = static_cast<uint8_t>((photo.at(x, y)[k] * a + 127) / 255);
        }
        c.raw.rows.insert(c.raw.rows.end(), {a, a});
      }
    cases.push_back(c);
  }
  {
    Case c{"grey with alpha", base(8, PNG_COLOR_TYPE_GRAY_ALPHA), qel::Picture(W, H)};
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const uint8_t g = static_cast<uint8_t>(x * 7), a = static_cast<uint8_t>(y * 11);
        c.raw.rows.insert(c.raw.rows.end(), {g, a});
        std::fill_n(c.want.at(x, y), 3, static_cast<uint8_t>((g * a + 127) / 255));
      }
    cases.push_back(c);
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    tools_test::write_png_raw(dir / "in.png", c.raw);
    // Alpha laid over black may differ from the exact product by one level
    // after 16-bit scaling.
    EXPECT_LE(max_difference(decoded_by_render(dir, dir / "in.png"), c.want), 1);
  }
}

// WebP stills and the first frames of animated WebP and GIF, with a note for
// the animations.
TEST(RenderInputs, WebpAndGifAreRead) {
  ScratchDir dir;
  const qel::Picture from = tools_test::photo_like(W, H), to = tools_test::logo_like(W, H);
  std::vector<uint8_t> webp;
  ASSERT_TRUE(imageio::encode_webp(from.rgb.data(), W, H, {true, 50}, webp));
  tools_test::write_text(dir / "still.webp", std::string(webp.begin(), webp.end()));
  EXPECT_EQ(max_difference(decoded_by_render(dir, dir / "still.webp"), from), 0);

  tools_test::write_png(dir / "from.png", from);
  tools_test::write_png(dir / "logo.png", to);

  // A grey mask saved as a lossy WebP comes back with its channels a few
  // levels apart: still a mask. A colour photo saved the same way is not.
  qel::Picture ramp(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) std::fill_n(ramp.at(x, y), 3, static_cast<uint8_t>((x * 7 + y * 3) % 256));
  for (const auto &[picture, grey] : {std::pair<const qel::Picture *, bool>{&ramp, true}, {&from, false}}) {
    std::vector<uint8_t> lossy;
    ASSERT_TRUE(imageio::encode_webp(picture->rgb.data(), W, H, {false, 60}, lossy));
    tools_test::write_text(dir / "mask.webp", std::string(lossy.begin(), lossy.end()));
    const tools_test::RunResult r = run_render(
        {dir / "from.png", dir / "logo.png", "-e", "MaskFade", "--mask", dir / "mask.webp", "--at", "0.5", "-o", dir / "m.png"}, dir.path);
    EXPECT_EQ(r.status, grey ? 0 : 2) << r.err;
    if (!grey) {
      EXPECT_NE(r.err.find("is a colour picture"), std::string::npos) << r.err;
    }
  }

  // An animation given where a picture stands plays as a clip: a show whose
  // first frame is the animation's first.
  for (const char *name : {"anim.webp", "anim.gif"}) {
    SCOPED_TRACE(name);
    // A dissolve's WebP is lossless: its first frame is FROM exactly.
    ASSERT_EQ(run_render({dir / "from.png", dir / "logo.png", "-e", "RandomDot", "-o", dir / name, "--quiet"}, dir.path).status, 0);
    const qel::Picture first = std::string(name).find("gif") != std::string::npos
                                   ? tools_test::read_gif_frames(dir / name).front()
                                   : from;
    tools_test::RunResult r = run_render({dir / name, dir / "logo.png", "--fps", "10", "-o", dir / "c%03d.png"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("changes: "), std::string::npos) << r.err;
    EXPECT_EQ(max_difference(read_png(dir / "c000.png"), first), 0);
  }
}

// A phone's photo is stored turned, with a tag saying how to show it. Each
// stored picture below is the seen one turned the other way, and must come
// out as seen.
TEST(RenderInputs, JpegPhotosComeOutUpright) {
  const int w = 48, h = 32;  // not square: a quarter turn swaps the sides
  const uint8_t colours[4][3] = {{220, 30, 30}, {30, 200, 30}, {30, 30, 220}, {230, 230, 40}};
  qel::Picture seen(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) std::copy_n(colours[(y >= h / 2) * 2 + (x >= w / 2)], 3, seen.at(x, y));
  auto turned = [](const qel::Picture &p, bool swap, auto source) {
    qel::Picture out(swap ? p.height : p.width, swap ? p.width : p.height);
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x) {
        auto [sx, sy] = source(x, y, out.width, out.height);
        std::copy_n(p.at(sx, sy), 3, out.at(x, y));
      }
    return out;
  };
  using Source = std::pair<int, int> (*)(int, int, int, int);
  const struct {
    int orientation;
    bool swap;
    Source stored_from_seen;  // where the stored pixel (x, y) of a ow x oh picture lies in the seen one
  } cases[] = {
      {1, false, [](int x, int y, int, int) { return std::pair{x, y}; }},
      {2, false, [](int x, int y, int ow, int) { return std::pair{ow - 1 - x, y}; }},           // mirrored
      {3, false, [](int x, int y, int ow, int oh) { return std::pair{ow - 1 - x, oh - 1 - y}; }},  // upside down
      {4, false, [](int x, int y, int, int oh) { return std::pair{x, oh - 1 - y}; }},
      {5, true, [](int x, int y, int, int) { return std::pair{y, x}; }},                          // transposed
      // 6: shown after a quarter turn clockwise, so stored a quarter turn anticlockwise.
      {6, true, [](int x, int y, int, int oh) { return std::pair{oh - 1 - y, x}; }},
      {7, true, [](int x, int y, int ow, int oh) { return std::pair{oh - 1 - y, ow - 1 - x}; }},
      {8, true, [](int x, int y, int ow, int) { return std::pair{y, ow - 1 - x}; }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("orientation " + std::to_string(c.orientation));
    ScratchDir dir;
    const qel::Picture stored = turned(seen, c.swap, c.stored_from_seen);
    tools_test::write_text(dir / "photo.jpg", tools_test::jpeg_bytes(stored, 95, c.orientation));
    tools_test::write_png(dir / "to.png", seen);
    tools_test::RunResult r =
        run_render({dir / "photo.jpg", dir / "to.png", "-e", "PercentDot", "--at", "0", "-o", dir / "seen.png"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("scaled"), std::string::npos) << "FROM came out " << r.err;
    const qel::Picture got = read_png(dir / "seen.png");
    ASSERT_EQ(got.width, w);
    for (int q = 0; q < 4; ++q) {
      const uint8_t *px = got.at((q % 2) * w / 2 + w / 4, (q / 2) * h / 2 + h / 4);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[k], colours[q][k], 12) << "quadrant " << q;
    }
  }
}

// The tag reader checks every offset: malformed segments mean "as stored".
TEST(RenderInputs, ExifOrientationReaderSurvivesMalformedSegments) {
  auto segment = [](std::initializer_list<uint8_t> tiff) {
    std::vector<uint8_t> s = {'E', 'x', 'i', 'f', 0, 0};
    s.insert(s.end(), tiff);
    return s;
  };
  const struct {
    const char *name;
    std::vector<uint8_t> bytes;
    int want;
  } cases[] = {
      {"little-endian", segment({'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0}), 6},
      {"big-endian", segment({'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 8, 0, 0}), 8},
      {"entry cut short", segment({'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0}), 1},
      {"directory past the end", segment({'I', 'I', 42, 0, 0xF0, 0xFF, 0xFF, 0xFF, 1, 0}), 1},
      {"more entries than bytes", segment({'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0xFF}), 1},
      {"not a SHORT", segment({'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 4, 0, 1, 0, 0, 0, 6, 0, 0, 0}), 1},
      {"out of range", segment({'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 9, 0, 0, 0}), 1},
      {"no TIFF mark", segment({'I', 'I', 43, 0, 8, 0, 0, 0}), 1},
      {"not Exif", {'X', 'M', 'P', 0, 0, 0, 'I', 'I', 42, 0}, 1},
  };
  for (const auto &c : cases) EXPECT_EQ(imageio::exif_orientation(c.bytes.data(), c.bytes.size()), c.want) << c.name;
}

// A size over the limits is refused from the header, before decoding, the
// same way for every format; a file cut short is "truncated or corrupt".
TEST(RenderInputs, OversizedAndTruncatedFilesAreRefusedClearly) {
  ScratchDir dir;
  const qel::Picture photo = tools_test::photo_like(160, 107);
  tools_test::write_png(dir / "to.png", photo);
  const std::string too_large = "too large: at most 67108864 pixels, 32767 a side";
  std::vector<uint8_t> webp;
  ASSERT_TRUE(imageio::encode_webp(photo.rgb.data(), photo.width, photo.height, {false, 75}, webp));
  // A lossless WebP header of 16000 x 16000: the signature byte, then the
  // sides less one in 14 bits each.
  const uint32_t vp8l = 15999u | 15999u << 14;
  const std::string vp8l_bits = {'\x2f', static_cast<char>(vp8l), static_cast<char>(vp8l >> 8), static_cast<char>(vp8l >> 16),
                                 static_cast<char>(vp8l >> 24)};
  const std::string big_webp = std::string("RIFF\x1a\0\0\0WEBPVP8L\x0d\0\0\0", 20) + vp8l_bits + std::string(8, '\0');
  // A GIF whose screen and first image are 40000 x 40000.
  const std::string big_gif = std::string("GIF89a\x40\x9c\x40\x9c\0\0\0,\0\0\0\0\x40\x9c\x40\x9c\0", 23);
  std::vector<uint8_t> png;
  ASSERT_TRUE(imageio::encode_png(photo.rgb.data(), photo.width, photo.height, png));
  const std::string jpeg = tools_test::jpeg_bytes(photo, 90);
  auto half = [](const std::string &s) { return s.substr(0, s.size() / 2); };
  std::vector<std::string> gif_frames;
  ASSERT_EQ(run_render({dir / "to.png", dir / "to.png", "-e", "PercentDot", "-o", dir / "a.gif", "--quiet"}, dir.path).status, 0);
  const std::string gif = tools_test::read_text(dir / "a.gif");
  const struct {
    const char *name;
    std::string bytes, message;
  } cases[] = {
      {"big.png", png_header_only(30000, 30000), "is 30000x30000: " + too_large},
      {"wide.png", png_header_only(20000, 12000), "is 20000x12000: " + too_large},
      {"long.png", png_header_only(40000, 10), "is 40000x10: " + too_large},
      {"big.webp", big_webp, "is 16000x16000: " + too_large},
      {"big.gif", big_gif, "is 40000x40000: " + too_large},
      {"cut.png", half(std::string(png.begin(), png.end())), "is truncated or corrupt"},
      {"cut.jpg", half(jpeg), "is truncated or corrupt"},
      {"cut.webp", half(std::string(webp.begin(), webp.end())), "is truncated or corrupt"},
      {"cut.gif", gif.substr(0, 400), "is truncated or corrupt"},
      {"header.jpg", jpeg.substr(0, 20), "is truncated or corrupt"},
      {"old.bmp", "BM" + std::string(60, '\0'),
       "is neither a picture that can be read (PNG, JPEG, WebP or GIF) nor a clip ffmpeg can read"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    tools_test::write_text(dir / c.name, c.bytes);
    tools_test::RunResult r = run_render({dir / c.name, dir / "to.png", "-e", "0", "-o", dir / "out.webp"}, dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("FROM " + (dir / c.name) + " " + c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace
