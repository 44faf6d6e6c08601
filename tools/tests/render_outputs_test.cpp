// render_outputs_test.cpp - what qel-render writes: animations that end on
// TO, a full disk, outputs that name inputs, older frames, contact sheets,
// --jobs, --at and --version.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "encode.h"
#include "decode.h"
#include "qel/picture.h"
#include "support.h"

namespace {

using tools_test::read_png;
using tools_test::run_render;
using tools_test::ScratchDir;

// Pixels where any channel lies more than `tolerance` from `want`.
int pixels_off(const qel::Picture &got, const qel::Picture &want, int tolerance) {
  if (got.width != want.width || got.height != want.height) return -1;
  int n = 0;
  for (size_t i = 0; i < got.rgb.size(); i += 3)
    for (int c = 0; c < 3; ++c)
      if (std::abs(got.rgb[i + c] - want.rgb[i + c]) > tolerance) {
        ++n;
        break;
      }
  return n;
}

qel::Picture decode_webp_still(const std::vector<uint8_t> &bytes) {
  imageio::Decoded d;
  EXPECT_TRUE(imageio::decode_webp(bytes.data(), bytes.size(), d));
  return tools_test::rgb_of(d.rgba.data(), d.width, d.height);
}

// A photo into a logo: the last frame of the animated WebP must be as
// faithful to TO as TO alone encoded as a still at the same quality (lossy
// 75 for wipes and fades), with no block left showing FROM; the GIF's last
// frame must be a faithful dithered palette picture of TO.
TEST(RenderOutputs, AnimationsEndOnToAsFaithfullyAsAStill) {
  ScratchDir dir;
  const int w = 1280, h = 853;
  const qel::Picture from = tools_test::photo_like(w, h), to = tools_test::logo_like(w, h);
  tools_test::write_text(dir / "photo.jpg", tools_test::jpeg_bytes(from, 92));
  tools_test::write_png(dir / "logo.png", to);
  std::vector<uint8_t> still;
  ASSERT_TRUE(imageio::encode_webp(to.rgb.data(), w, h, {false, 75}, still));
  const int still_off = pixels_off(decode_webp_still(still), to, 24);
  for (const char *effect : {"MaskFade", "LRScroll", "TBScroll"}) {
    SCOPED_TRACE(effect);
    tools_test::RunResult r = run_render({dir / "photo.jpg", dir / "logo.png", "-e", effect, "-o", dir / "a.webp", "-q"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    const qel::Picture last = tools_test::read_webp_frames(dir / "a.webp").back();
    EXPECT_LE(pixels_off(last, to, 24), still_off);
  }
  // The GIF's palette is the pictures' own, dithered: a photo as TO comes
  // out well above the 22 dB of a fixed colour cube.
  const int gw = 480, gh = 320;
  tools_test::write_png(dir / "small-photo.png", tools_test::photo_like(gw, gh));
  tools_test::write_png(dir / "small-logo.png", tools_test::logo_like(gw, gh));
  ASSERT_EQ(run_render({dir / "small-logo.png", dir / "small-photo.png", "-e", "MaskFade", "-o", dir / "a.gif", "-q"}, dir.path).status, 0);
  const qel::Picture last = tools_test::read_gif_frames(dir / "a.gif").back();
  const qel::Picture want = tools_test::photo_like(gw, gh);
  double squares = 0;
  for (size_t i = 0; i < last.rgb.size(); ++i) squares += std::pow(last.rgb[i] - want.rgb[i], 2);
  const double psnr = 10 * std::log10(255.0 * 255.0 / (squares / static_cast<double>(last.rgb.size())));
  std::printf("GIF last frame: %.1f dB\n", psnr);
  EXPECT_GE(psnr, 30.0);
}

// Running out of space fails the run with status 1 and one line, and leaves
// nothing: no output, no frame of a sequence, no temporary file.
TEST(RenderOutputs, AFullDiskFailsAndLeavesNoFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a 64 KB tmpfs";
  ScratchDir dir, full;
  if (::mount("tmpfs", full.path.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{full.path};
  // Small frames, so that a sequence writes several before the disk is full.
  tools_test::write_png(dir / "from.png", tools_test::photo_like(37, 23));
  tools_test::write_png(dir / "to.png", tools_test::logo_like(37, 23));
  tools_test::write_png(dir / "pfrom.png", tools_test::photo_like(320, 213));
  tools_test::write_png(dir / "pto.png", tools_test::photo_like(320, 213, 5));
  struct Case {
    std::vector<std::string> args;
    size_t filler = 0;  // bytes taken before the run: video compresses too well to fill 64 KB
    std::string mine = "";  // a file of the user's beside, which must survive
  };
  std::vector<Case> cases = {
      {{dir / "from.png", dir / "to.png", "-e", "MaskFade", "-o", full / "f%04d.png"}},
      {{dir / "pfrom.png", dir / "pto.png", "-e", "RandomDot", "--sheet", "4", "-o", full / "s.png"}},
      {{dir / "pfrom.png", dir / "pto.png", "-e", "RandomDot", "-o", full / "a.webp"}},
      {{dir / "pfrom.png", dir / "pto.png", "-e", "MaskFade", "-o", full / "a.gif"}},
      // The demo removes the animations it finished and the folders it made.
      {{"--demo", full / "demo/d", "--size", "320x200"}, 0, "mine.txt"},
  };
  if (std::filesystem::exists("/usr/bin/ffmpeg"))
    for (const char *video : {"a.webm", "a.mp4"})
      cases.push_back({{dir / "pfrom.png", dir / "pto.png", "-e", "MaskFade", "-o", full / video}, 56 * 1024});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = c.args;
    args.push_back("-q");
    if (c.filler) tools_test::write_text(full / "filler", std::string(c.filler, 'x'));
    if (!c.mine.empty()) tools_test::write_text(full / c.mine, "mine");
    tools_test::RunResult r = run_render(args, dir.path);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("cannot write " + full.path + "/"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    if (c.filler) std::filesystem::remove(full / "filler");
    EXPECT_EQ(ScratchDir::files_in(full.path), c.mine.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.mine})
        << "left behind";
    if (!c.mine.empty()) std::filesystem::remove(full / c.mine);
  }
}

// An output that is FROM, TO or the mask (by name, link or hard link, and a
// frame of a sequence) is refused before anything is written.
TEST(RenderOutputs, AnOutputThatIsAnInputIsRefused) {
  ScratchDir dir;
  tools_test::write_png(dir / "from.png", tools_test::photo_like(37, 23));
  tools_test::write_png(dir / "to.png", tools_test::logo_like(37, 23));
  qel::GreyPicture mask(37, 23);
  tools_test::write_grey_png(dir / "mask.png", mask);
  std::filesystem::create_symlink(dir / "from.png", dir / "link.png");
  std::filesystem::create_hard_link(dir / "to.png", dir / "hard.webp");
  std::filesystem::create_hard_link(dir / "to.png", dir / "f0003.png");
  const std::string F = dir / "from.png", T = dir / "to.png";
  const struct {
    std::vector<std::string> args;
    std::string input;
  } cases[] = {
      {{F, T, "-e", "0", "--sheet", "4", "-o", T}, T},
      {{F, T, "-e", "0", "--sheet", "4", "-o", dir / "link.png"}, F},
      {{F, T, "-e", "0", "-o", dir / "hard.webp"}, T},
      {{F, T, "-e", "MaskFade", "--mask", dir / "mask.png", "--at", "0.5", "-o", dir / "mask.png"}, dir / "mask.png"},
      {{F, T, "-e", "0", "-o", dir / "f%04d.png"}, T},
  };
  const std::vector<std::string> before = dir.files();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args.back());
    const std::string kept = tools_test::read_text(c.input);
    tools_test::RunResult r = run_render(c.args, dir.path);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("is the input " + c.input), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(tools_test::read_text(c.input), kept);
    EXPECT_EQ(dir.files(), before);
  }
}

// A shorter sequence over a longer one: the older frames stay, and one line
// (even with --quiet) says how many and which.
TEST(RenderOutputs, OlderFramesBeyondASequenceAreNamedNotDeleted) {
  ScratchDir dir;
  ASSERT_EQ(run_render({"-e", "LRScroll", "--pattern", "cascade", "--size", "40x24", "-o", dir / "f%04d.png", "-q"}, dir.path).status, 0);
  const size_t longer = dir.files().size();
  const std::string old_last = tools_test::read_text(dir / "f0054.png");
  ASSERT_EQ(longer, 55u);  // cascade: 16 + 40/16 + 1 = 19 steps at 16/45 a unit
  tools_test::RunResult r = run_render({"-e", "LRScroll", "--size", "40x24", "-o", dir / "f%04d.png", "-q"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "qel-render: warning: 9 older frames of an earlier sequence remain after this one's end: f0046.png ... "
            "f0054.png (frames 46-54; not written by this run, left in place)\n");
  EXPECT_EQ(dir.files().size(), longer);
  EXPECT_EQ(tools_test::read_text(dir / "f0054.png"), old_last);
}

// Frames of 1080p make a sheet at most 4096 pixels wide, with a note, and
// the summary counts the sheet's frames.
TEST(RenderOutputs, ContactSheetsStayWithin4096PixelsAndCountTheirFrames) {
  ScratchDir dir;
  tools_test::RunResult r = run_render({"-e", "PercentDot", "--size", "1920x1080", "--sheet", "8", "-o", dir / "s.png"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("note: contact sheet: frames scaled to 1360x765 so that the sheet is at most 4096 pixels wide"),
            std::string::npos) << r.err;
  EXPECT_NE(r.err.find("(contact sheet): 8 of 46 frames"), std::string::npos) << r.err;
  const qel::Picture sheet = read_png(dir / "s.png");
  EXPECT_EQ(sheet.width, 4096);  // 3 columns of 1360 and 4 gaps of 4
  EXPECT_EQ(sheet.height, 3 * 765 + 4 * 4);
}

// Encoding on many threads gives the very files of one.
TEST(RenderOutputs, JobsGiveTheSameFiles) {
  ScratchDir dir;
  tools_test::write_png(dir / "from.png", tools_test::photo_like(200, 133));
  tools_test::write_png(dir / "to.png", tools_test::logo_like(200, 133));
  for (const char *jobs : {"1", "7"}) {
    ScratchDir::make(dir / jobs);
    for (const std::vector<std::string> &out :
         {std::vector<std::string>{"-o", dir / jobs + "/f%03d.png"}, {"--sheet", "9", "-o", dir / jobs + "/s.png"}})
      {
      std::vector<std::string> args = {dir / "from.png", dir / "to.png", "-e", "MaskFade", "--mask", "noise", "--jobs", jobs, "-q"};
      args.insert(args.end(), out.begin(), out.end());
      ASSERT_EQ(run_render(args, dir.path).status, 0);
    }
  }
  const std::vector<std::string> one = ScratchDir::files_in(dir / "1");
  ASSERT_EQ(one, ScratchDir::files_in(dir / "7"));
  ASSERT_EQ(one.size(), 62u);  // 61 frames and the sheet
  for (const std::string &f : one)
    EXPECT_EQ(tools_test::read_text(dir / "1/" + f), tools_test::read_text(dir / "7/" + f)) << f;
}

// --at T writes the frame the forward sequence shows at T = i / N (for
// MaskFade, whose forward frames lag by one call in one row parity, at the
// ends).
TEST(RenderOutputs, AtWritesTheForwardSequencesFrame) {
  ScratchDir dir;
  tools_test::write_png(dir / "from.png", tools_test::photo_like(37, 23));
  tools_test::write_png(dir / "to.png", tools_test::logo_like(37, 23));
  const struct {
    const char *effect;
    std::vector<int> calls;  // the frames to compare; the last is N
  } cases[] = {{"LRScroll", {0, 17, 45}}, {"PercentDot", {0, 17, 45}}, {"RandomDot", {0, 17, 45}}, {"MaskFade", {0, 60}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.effect);
    ScratchDir seq;
    std::vector<std::string> base = {dir / "from.png", dir / "to.png", "-e", c.effect, "--stride", "7", "-q"};
    if (std::string(c.effect) != "RandomDot") base.erase(base.begin() + 4, base.begin() + 6);
    std::vector<std::string> args = base;
    args.insert(args.end(), {"-o", seq / "f%04d.png"});
    ASSERT_EQ(run_render(args, dir.path).status, 0);
    for (int i : c.calls) {
      args = base;
      char t[32];
      std::snprintf(t, sizeof t, "%.17g", static_cast<double>(i) / c.calls.back());
      args.insert(args.end(), {"--at", t, "-o", dir / "at.png"});
      tools_test::RunResult r = run_render(args, dir.path);
      ASSERT_EQ(r.status, 0) << r.err;
      char frame[16];
      std::snprintf(frame, sizeof frame, "f%04d.png", i);
      EXPECT_EQ(tools_test::read_text(dir / "at.png"), tools_test::read_text(seq / frame)) << "t = " << t;
    }
  }
}

TEST(RenderOutputs, VersionNamesTheReleaseAndTheModule) {
  ScratchDir dir;
  tools_test::RunResult r = run_render({"--version"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), std::string("qel-render ") + QEL_VERSION);
  EXPECT_NE(r.out.find(std::string("module ") + std::filesystem::canonical(QEL_MODULE_PATH).string()), std::string::npos)
      << r.out;
}

}  // namespace
