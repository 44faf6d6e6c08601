// hostile_pictures_test.cpp - files built to cost time or memory, or to pass
// damaged data off as a picture: each is refused with one line, cheaply
// (under an address-space cap far below the size it declares), and the
// limits that refuse them leave real files alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "decode.h"
#include "encode.h"
#include "hostile_pictures.h"
#include "support.h"

namespace {

using tools_test::RunResult;
using tools_test::ScratchDir;

using tools_test::kSanitized;

// What each hostile file is refused as.
std::string refusal(const std::string &name) {
  if (name.rfind("scans-", 0) == 0) return "has more than 100 scans (at most 100 are read)";
  if (name.rfind("arithmetic-scans", 0) == 0) return imageio::kTooMuchScanWork;
  if (name.rfind("screen-bomb", 0) == 0) return imageio::kScreenBeyondData;
  return "is truncated or corrupt";
}

imageio::Decoded decoded(const std::string &bytes, qel::Status &st, const imageio::Limits &limits = {}) {
  imageio::Decoded d;
  st = imageio::decode_any(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), d, limits);
  return d;
}

// In the process: every case is refused as it should be.
TEST(HostilePictures, EachIsRefusedWithItsReason) {
  for (const hostile::Case &c : hostile::all_cases()) {
    SCOPED_TRACE(c.name + " (" + std::to_string(c.bytes.size()) + " bytes)");
    qel::Status st;
    decoded(c.bytes, st);
    EXPECT_FALSE(st);
    EXPECT_EQ(st.message(), refusal(c.name));
  }
  // The sizes the cases are known by.
  EXPECT_EQ(hostile::png_size_bomb().size(), 69u);
  EXPECT_EQ(hostile::webp_size_bomb().size(), 33u);
  EXPECT_EQ(hostile::png_chunk_bomb("tEXt").size(), 57u);
}

// The limits leave real files alone: a progressive JPEG of exactly 100 scans
// decodes, and equals the same picture in 10 scans to the last bit (libjpeg
// rebuilds every coefficient whatever the bands). A whole file that is
// large for its data passes the data check; so do arithmetic-coded
// progressive files, libjpeg's own progression and 100 scans that hold just
// their floor.
TEST(HostilePictures, LimitsLeaveRealFilesAlone) {
  const qel::Picture p = hostile::shaded(96, 64);
  qel::Status st;
  const imageio::Decoded at_limit = decoded(hostile::progressive_jpeg(p, 33), st);
  ASSERT_TRUE(st) << st.message();
  const imageio::Decoded few = decoded(hostile::progressive_jpeg(p, 3), st);
  ASSERT_TRUE(st) << st.message();
  EXPECT_EQ(at_limit.width, 96);
  EXPECT_EQ(at_limit.rgba, few.rgba);
  // Plain colour: a 4096 x 4096 lossless WebP of a few hundred bytes, a PNG
  // and a progressive JPEG each the least their format allows.
  const qel::Picture flat(4096, 4096);
  std::vector<uint8_t> webp, png;
  ASSERT_TRUE(imageio::encode_webp(flat.rgb.data(), flat.width, flat.height, {true, 75}, webp));
  ASSERT_TRUE(imageio::encode_png(flat.rgb.data(), flat.width, flat.height, png));
  for (const std::string &bytes :
       {std::string(webp.begin(), webp.end()), std::string(png.begin(), png.end()), hostile::progressive_jpeg(flat, 1)}) {
    SCOPED_TRACE(bytes.size());
    const imageio::Decoded d = decoded(bytes, st);
    EXPECT_TRUE(st) << st.message();
    EXPECT_EQ(d.width * d.height, 4096 * 4096);
  }
  const imageio::Decoded arithmetic = decoded(hostile::jpeg(p.rgb.data(), p.width, p.height, 3, true, true), st);
  EXPECT_TRUE(st) << st.message();
  EXPECT_EQ(arithmetic.width, 96);
  const imageio::Decoded floor = decoded(hostile::arithmetic_scans(2048, 2048, 100), st);
  EXPECT_TRUE(st) << st.message();
  EXPECT_EQ(floor.width * floor.height, 2048 * 2048);
  // A small image on a larger screen, as animations start: the screen is kept.
  const imageio::Decoded screen = decoded(hostile::gif_on_screen(1024), st);
  EXPECT_TRUE(st) << st.message();
  EXPECT_EQ(screen.width * screen.height, 1024 * 1024);
  EXPECT_EQ(screen.rgba[0], 255);
}

// Whether a GIF plays as a clip is learnt from its records: two images make
// an animation, whatever screen they declare (none is drawn to ask), and a
// file cut short or not a GIF at all is none.
TEST(HostilePictures, GifAnimationIsToldWithoutDecoding) {
  const std::string still = hostile::gif_on_screen(16);
  const std::string image = still.substr(13 + 6, still.size() - 13 - 6 - 1);  // after the screen and its colours
  const std::string two = still.substr(0, still.size() - 1) + image + ";";
  const std::string huge_two = hostile::gif_on_screen(8192).substr(0, still.size() - 1) + image + ";";
  const struct {
    const char *name;
    std::string bytes;
    bool animated;
  } cases[] = {
      {"still", still, false},
      {"two images", two, true},
      {"two images on a screen of 64 Mi pixels", huge_two, true},
      {"cut inside the first image", two.substr(0, 32), false},
      {"a PNG", std::string("\x89PNG\r\n\x1a\n", 8), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(imageio::gif_is_animated(reinterpret_cast<const uint8_t *>(c.bytes.data()), c.bytes.size()), c.animated);
  }
}

// As the user meets them: through qel-render, as FROM and as MaskFade's mask,
// with the address space capped at 256 MB, a quarter of what an 8192 x 8192
// picture declares: no crash, status 2, one line. The 1 MB scan bomb is here
// too, and 30 arithmetic-coded scans over 8192 x 8192 (the picture's 256 MB
// would not fit). (Under the sanitizers the cap is left out; the refusals
// are still checked.)
TEST(HostilePictures, RefusedCheaplyByQelRender) {
  ScratchDir dir;
  tools_test::write_png(dir / "to.png", hostile::shaded(64, 48));
  std::vector<hostile::Case> cases = hostile::all_cases();
  cases.push_back({"scans-1mb.jpg", hostile::repeated_scans(1024, 1024, 1 << 20)});
  cases.push_back({"arithmetic-scans.jpg", hostile::arithmetic_scans(8192, 8192, 30)});
  constexpr uint64_t kCap = 256ull << 20;
  auto run = [&](const std::vector<std::string> &args) {
    return kSanitized ? tools_test::run_render(args, dir.path) : tools_test::run_render_capped(args, dir.path, kCap);
  };
  // The cap leaves room for a real render.
  RunResult control = run({dir / "to.png", dir / "to.png", "-e", "PercentDot", "-o", dir / "fine.webp", "--quiet"});
  ASSERT_EQ(control.status, 0) << control.err;
  for (const hostile::Case &c : cases) {
    SCOPED_TRACE(c.name);
    tools_test::write_text(dir / c.name, c.bytes);
    for (const bool as_mask : {false, true}) {
      const std::vector<std::string> args =
          as_mask ? std::vector<std::string>{dir / "to.png", dir / "to.png", "-e", "MaskFade", "--mask", dir / c.name, "-o",
                                             dir / "out.webp"}
                  : std::vector<std::string>{dir / c.name, dir / "to.png", "-e", "0", "-o", dir / "out.webp"};
      const RunResult r = run(args);
      EXPECT_EQ(r.status, 2) << r.err;
      EXPECT_NE(r.err.find((as_mask ? "mask " : "FROM ") + (dir / c.name) + " " + refusal(c.name)), std::string::npos)
          << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  }
}

// --max-pixels: a picture over it is refused from its header, whatever it
// holds; at or under it, it is read.
TEST(HostilePictures, MaxPixelsIsAHardLimit) {
  ScratchDir dir;
  tools_test::write_png(dir / "p.png", hostile::shaded(64, 48));
  RunResult r = tools_test::run_render(
      {dir / "p.png", dir / "p.png", "-e", "0", "--max-pixels", "3071", "-o", dir / "out.webp"}, dir.path);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("FROM " + (dir / "p.png") + " is 64x48: too large: at most 3071 pixels"), std::string::npos)
      << r.err;
  r = tools_test::run_render({dir / "p.png", dir / "p.png", "-e", "0", "--max-pixels", "3072", "-o", dir / "out.webp",
                              "--quiet"},
                             dir.path);
  EXPECT_EQ(r.status, 0) << r.err;
  r = tools_test::run_render({dir / "p.png", dir / "p.png", "-e", "0", "--max-pixels", "0", "-o", dir / "out.webp"},
                             dir.path);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--max-pixels must be 1 ... 67108864, got 0"), std::string::npos) << r.err;
}

// An animated WebP clip in a show: each frame is composed on the whole
// canvas, so a file of one-pixel frames on a large canvas is refused by its
// frame count before anything is decoded (under the address-space cap, a
// canvas alone would not fit), while the same frames on a small canvas play.
TEST(HostilePictures, AnimatedWebpClipsAreBoundedByTheirFrames) {
  ScratchDir dir;
  tools_test::write_png(dir / "p.png", hostile::shaded(64, 48));
  tools_test::write_text(dir / "bomb.webp", hostile::webp_frame_bomb(8192, 40));
  tools_test::write_text(dir / "small.webp", hostile::webp_frame_bomb(64, 40));
  auto show = [&](const char *clip) {
    const std::vector<std::string> args = {dir / "p.png", dir / clip, dir / "p.png", "--hold", "0.2",
                                           "--transition", "0.1", "--fps", "10", "-o", dir / "show.y4m", "--quiet"};
    return kSanitized ? tools_test::run_render(args, dir.path)
                      : tools_test::run_render_capped(args, dir.path, 256ull << 20);
  };
  RunResult r = show("bomb.webp");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("bomb.webp has 40 frames of 8192x8192 in "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" bytes, more than such a file is read for (at most 2 at that size)"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  r = show("small.webp");
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
