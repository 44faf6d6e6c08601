// render_cli_test.cpp - qel-render as a user runs it, on small pictures.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <thread>

#include "qel/picture.h"
#include "support.h"
#include "yuv709.h"

namespace {

using tools_test::as_depth;
using tools_test::read_png;
using tools_test::run_render;
using tools_test::ScratchDir;

// Odd sizes, so that rows at 16 and 24 bits carry padding.
constexpr int W = 37, H = 23;
// The green byte 0x34 is 52, and 52 * 63 / 255 is 12.8: truncation gives 12 where rounding would
// give 13, so a tool that rounds the key would miss the keyed pixels.
constexpr uint32_t kKey = 0x123456;  // its 5-6-5 form (2, 12, 10) needs the truncating conversion

// FROM and TO differ at every pixel at every depth: FROM's green stays
// below 100, TO's above 150.
qel::Picture make_from() {
  qel::Picture p(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      uint8_t *px = p.at(x, y);
      // With x up to 36 and y up to 22, red ends at 252, green at 88 and blue at 92, so no cast
      // wraps. One more column would already take red to 259.
      px[0] = static_cast<uint8_t>(x * 7), px[1] = static_cast<uint8_t>(y * 4), px[2] = static_cast<uint8_t>(200 - x * 3);
    }
  return p;
}

// The picture used as TO, or, with `keyed`, the same one with a block of the key colour, 11 x 9
// pixels, written over the gradient.
qel::Picture make_to(bool keyed) {
  qel::Picture p(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      uint8_t *px = p.at(x, y);
      px[0] = static_cast<uint8_t>(255 - x * 6), px[1] = static_cast<uint8_t>(150 + y * 4),
      px[2] = static_cast<uint8_t>(x * y % 256);
      // Unkeyed pixels have a green of at least 150 and the key has 52, so no pixel outside this
      // block can equal the key by chance, at 16 bits either.
      if (keyed && x >= 5 && x < 16 && y >= 4 && y < 13) px[0] = kKey >> 16, px[1] = (kKey >> 8) & 0xFF, px[2] = kKey & 0xFF;
    }
  return p;
}

// Compares with the exact 24-bit key, so it has to be asked of a picture that has not been through
// as_depth: there the key reads (16, 49, 82) at 16 bits.
bool is_key(const uint8_t *px) { return px[0] == (kKey >> 16) && px[1] == ((kKey >> 8) & 0xFF) && px[2] == (kKey & 0xFF); }

// Pixels where `got` differs from `want`, as "x,y" for the message.
std::string mismatches(const qel::Picture &got, const qel::Picture &want) {
  // Checked first because the loop reads `want` at the coordinates of `got`.
  if (got.width != want.width || got.height != want.height) return "size differs";
  std::string out;
  // Counts every differing pixel, while the message lists the first eight. Equal pictures give an
  // empty string, so a test compares the result with "" and a failure prints the places.
  int n = 0;
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x)
      if (!std::equal(got.at(x, y), got.at(x, y) + 3, want.at(x, y)) && n++ < 8)
        out += std::to_string(x) + "," + std::to_string(y) + " ";
  return n ? std::to_string(n) + " pixels differ: " + out : "";
}

// Keeps the order of dir.files(), and the tests rely on it when they take front() as the first
// frame and back() as the last. The name from.png passes this filter too, so it is meant for a
// directory that holds a run's output alone.
std::vector<std::string> frame_files(const ScratchDir &dir) {
  std::vector<std::string> frames;
  for (const std::string &f : dir.files())
    if (f.rfind("f", 0) == 0 && f.size() > 4 && f.substr(f.size() - 4) == ".png") frames.push_back(f);
  return frames;
}

// googletest builds a new fixture object for each test, so every test starts with a scratch
// directory of its own holding from.png, to.png and keyed.png. A test that compares the whole
// directory listing depends on exactly these three names.
class RenderCli : public ::testing::Test {
 protected:
  void SetUp() override {
    tools_test::write_png(dir / "from.png", make_from());
    tools_test::write_png(dir / "to.png", make_to(false));
    tools_test::write_png(dir / "keyed.png", make_to(true));
  }
  ScratchDir dir;
};

// Every wipe pattern and both dissolves end on TO at every depth, after the
// number of frames that totalSteps and rate give (FROM, then one per call).
TEST_F(RenderCli, WipesAndDissolvesEndOnToAtEveryDepth) {
  // A run gives FROM plus one frame per call, and a part of a unit left over costs a whole call:
  // 45 units make 46 frames, 53.4 units make 54 calls and 55 frames, 50.6 units make 51 calls and
  // 52 frames.
  const struct {
    const char *effect, *pattern;
    int frames;
  } cases[] = {
      {"LRScroll", "blinds", 46},          {"LRScroll", "blinds-reverse", 46},
      {"LRScroll", "cascade", 55},         // 16 + 37/16 + 1 = 19 steps at 16/45 per unit: 53.4 units
      {"LRScroll", "cascade-reverse", 55}, {"TBScroll", "blinds", 46},
      {"TBScroll", "blinds-reverse", 46},  {"TBScroll", "cascade", 52},  // 18 steps: 50.6 units
      {"TBScroll", "cascade-reverse", 52}, {"PercentDot", nullptr, 46},
      {"RandomDot", nullptr, 46},
  };
  const qel::Picture to = make_to(false);
  for (int depth : {16, 24, 32}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.effect) + " " + (c.pattern ? c.pattern : "") + " at " + std::to_string(depth));
      // A directory for each case, so that the frames of a longer run before it cannot be counted
      // with this one's.
      ScratchDir out;
      std::vector<std::string> args = {dir / "from.png", dir / "to.png", "-e", c.effect, "--depth", std::to_string(depth),
                                       "-o", out / "f%04d.png", "--quiet"};
      // The dissolves carry no pattern, and the option must then be left out altogether, since the
      // tool refuses --pattern for them.
      if (c.pattern) args.insert(args.end(), {"--pattern", c.pattern});
      tools_test::RunResult r = run_render(args, out.path);
      ASSERT_EQ(r.status, 0) << r.err;
      std::vector<std::string> frames = frame_files(out);
      EXPECT_EQ(frames.size(), out.files().size()) << "no temporary file left";
      // Has to be an assertion that stops the test, because front() and back() below need a list
      // that is not empty.
      ASSERT_EQ(static_cast<int>(frames.size()), c.frames);
      // The expected picture goes through as_depth because a 16-bit frame cannot hold the input
      // exactly; at 24 and 32 bits as_depth returns it unchanged.
      EXPECT_EQ(mismatches(read_png(out / frames.front()), as_depth(make_from(), depth)), "");
      EXPECT_EQ(mismatches(read_png(out / frames.back()), as_depth(to, depth)), "");
    }
  }
}

// MaskFade's last frame shows the overlay wherever it is not keyed, and the
// keyed pixels keep FROM, at every depth and with built-in and file masks.
TEST_F(RenderCli, MaskFadeEndsOnTheOverlayAndKeepsKeyedPixels) {
  // A mask whose neighbouring values jump about: one step right adds 13 and one step down adds 29,
  // modulo 256.
  qel::GreyPicture grey(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) grey.at(x, y) = static_cast<uint8_t>((x * 13 + y * 29) % 256);
  tools_test::write_grey_png(dir / "mask.png", grey);
  tools_test::write_grey_png(dir / "mask-rgb.png", grey, 3);  // grey stored as R = G = B
  const qel::Picture from = make_from(), keyed = make_to(true);
  // Extra arguments for six runs at each depth. They share one expected last frame, so neither the
  // mask, the spread, the easing nor a fractional --elapsed may change where the fade ends.
  const struct {
    std::vector<std::string> extra;
  } cases[] = {{{}}, {{"--mask", "radial"}}, {{"--mask", "clock", "--spread", "1"}},
               {{"--mask", "noise", "--spread", "900", "--ease", "in-out"}},
               {{"--mask", dir / "mask.png"}}, {{"--mask", dir / "mask-rgb.png", "--elapsed", "3.5"}}};
  for (int depth : {16, 24, 32}) {
    // Starts from the overlay as the depth shows it, then puts FROM back at the keyed pixels.
    // These are looked up in the full-depth `keyed`, because the reduced copy no longer holds the
    // exact key.
    qel::Picture want = as_depth(keyed, depth);
    const qel::Picture from_d = as_depth(from, depth);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (is_key(keyed.at(x, y))) std::copy(from_d.at(x, y), from_d.at(x, y) + 3, want.at(x, y));
    for (const auto &c : cases) {
      std::string label;
      for (const auto &e : c.extra) label += e + " ";
      SCOPED_TRACE(label + "at " + std::to_string(depth));
      ScratchDir out;
      // The value after --key is kKey written in hex; changing one means changing the other.
      std::vector<std::string> args = {dir / "from.png", dir / "keyed.png", "-e", "MaskFade", "--key", "123456",
                                       "--depth", std::to_string(depth), "-o", out / "f%04d.png", "--quiet"};
      args.insert(args.end(), c.extra.begin(), c.extra.end());
      tools_test::RunResult r = run_render(args, out.path);
      ASSERT_EQ(r.status, 0) << r.err;
      std::vector<std::string> frames = frame_files(out);
      // The number of frames is left open here and varies with --elapsed. Two are enough to tell a
      // last frame from the first.
      ASSERT_GE(frames.size(), 2u);
      EXPECT_EQ(mismatches(read_png(out / frames.back()), want), "");
    }
  }
}

// Each bad input: one line naming the fault, status 2, and no file made.
TEST_F(RenderCli, BadInputsFailWithOneLineAndNoFile) {
  // Has a picture's name without a picture's content, so the refusal must come from reading the
  // bytes.
  tools_test::write_text(dir / "notes.png", "not a picture");
  // Its pixels do not matter, just its size of 74 x 46, which the --no-scale case expects in the
  // message.
  qel::Picture big(W * 2, H * 2);
  tools_test::write_png(dir / "big.png", big);
  qel::Picture colour = make_to(false);
  tools_test::write_png(dir / "colour.png", colour);
  tools_test::write_png(dir / "wide.png", qel::Picture(16400, 2));  // wider than WebP holds
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);  // read, it would wait for a writer for ever
  const std::string F = dir / "from.png", T = dir / "to.png";
  // Each message is a part of the expected line, so the words around it may change. Where a number
  // is derived the row gives its inputs: 30000 units at 0.5 per frame are the 60000 frames
  // refused. Output names are relative, so that a file made by mistake shows up in the run's own
  // directory.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{dir / "missing.png", T, "-e", "0", "-o", "o.webp"}, "cannot read FROM"},
      {{F, dir / "notes.png", "-e", "0", "-o", "o.webp"}, "is neither a picture that can be read (PNG, JPEG, WebP or GIF) nor a clip"},
      {{"/dev/zero", T, "-e", "0", "-o", "o.webp"}, "cannot read FROM /dev/zero: not a regular file"},
      {{F, T, "-e", "MaskFade", "--mask", dir / "fifo", "-o", "o.webp"}, "fifo: not a regular file"},
      {{F, "-e", "0", "-o", "o.webp"}, "give two pictures"},
      {{F, T, "-e", "Wobble", "-o", "o.webp"}, "unknown effect 'Wobble'; the module offers 0 LRScroll, 1 TBScroll"},
      {{F, T, "-e", "9", "-o", "o.webp"}, "unknown effect '9'"},
      {{F, T, "-e", "0", "--pattern", "zigzag", "-o", "o.webp"}, "unknown --pattern 'zigzag'; use blinds"},
      {{F, T, "-e", "PercentDot", "--pattern", "blinds", "-o", "o.webp"}, "--pattern applies to LRScroll and TBScroll"},
      {{F, T, "-e", "0", "--duration", "-5", "-o", "o.webp"}, "negative duration (-5) never ends"},
      {{F, T, "-e", "RandomDot", "--block-size", "-1", "-o", "o.webp"}, "negative block size (-1) never ends"},
      {{F, T, "-e", "0", "--duration", "40000", "-o", "o.webp"}, "--duration must be -32768 ... 32767"},
      {{F, T, "-e", "0", "--duration", "ten", "-o", "o.webp"}, "--duration expects a whole number"},
      {{F, T, "-e", "0", "--duration", "30000", "--elapsed", "0.5", "-o", "o.webp"}, "would take 60000 frames"},
      {{F, T, "-e", "0", "--depth", "15", "-o", "o.webp"}, "--depth must be 16, 24 or 32, got 15"},
      {{F, T, "-e", "0", "--depth", "99", "-o", "o.webp"}, "--depth must be 16, 24 or 32, got 99"},
      {{F, T, "-e", "0", "--depth", "deep", "-o", "o.webp"}, "--depth must be 16, 24 or 32, got deep"},
      {{F, T, "-e", "0", "--fps", "0", "-o", "o.webp"}, "--fps must be"},
      {{F, T, "-e", "0", "--elapsed", "0", "-o", "o.webp"}, "--elapsed must be"},
      {{F, T, "-e", "0", "--ease", "bounce", "-o", "o.webp"}, "unknown --ease 'bounce'"},
      {{F, T, "-e", "RandomDot", "--stride", "2", "-o", "o.webp"}, "--stride: stride 2 divides the block size 8"},
      {{F, T, "-e", "RandomDot", "--stride", "9", "-o", "o.webp"}, "--stride: stride 9 is not a prime of the stride table"},
      {{F, T, "-e", "MaskFade", "--spread", "0", "-o", "o.webp"}, "--spread: spread must be 1 ... 32511"},
      {{F, T, "-e", "MaskFade", "--option", "-300", "-o", "o.webp"}, "refused the MaskFade record: the spread"},
      {{F, T, "-e", "MaskFade", "--mask", dir / "colour.png", "-o", "o.webp"}, "is a colour picture"},
      {{F, T, "-e", "MaskFade", "--mask", "radail", "-o", "o.webp"},
       "unknown mask 'radail': not a file, nor one of linear, radial, diamond, noise, clock"},
      {{F, T, "-e", "MaskFade", "--mask", dir / "spiral", "-o", "o.webp"}, "cannot read mask " + dir / "spiral"},
      {{F, T, "-e", "MaskFade", "--key", "red", "-o", "o.webp"}, "--key expects a colour as RRGGBB"},
      {{F, dir / "big.png", "-e", "0", "--no-scale", "-o", "o.webp"}, "TO is 74x46 but FROM is 37x23"},
      {{F, T, "-e", "0", "-o", "o.bmp"}, "cannot tell the output format"},
      {{F, T, "-e", "0", "-o", "o.png"}, "needs a frame number pattern"},
      {{F, T, "-e", "0", "-o", "no-such-folder/o.webp"}, "cannot write no-such-folder/o.webp"},
      {{F, T, "-e", "0", "--at", "0.5", "-o", "no-such-folder/at.png"}, "cannot write no-such-folder/at.png"},
      {{F, T, "-e", "0", "--at", "0.5", "-o", "no-such-folder/at.webp"}, "cannot write no-such-folder/at.webp"},
      {{dir / "wide.png", dir / "wide.png", "-e", "0", "--at", "0.5", "-o", "o.webp"}, "WebP pictures are at most 16383"},
      {{dir / "wide.png", dir / "wide.png", "-e", "0", "-o", "o.webp"}, "WebP pictures are at most 16383"},
      {{F, T, "-e", "0", "-o", "f%5d.png"}, "output pattern f%5d.png: a frame number is %d or %0Nd"},
      {{F, T, "-e", "0", "-o", "f%0d.png"}, "output pattern f%0d.png"},
      {{F, T, "-e", "0", "--sheet", "4", "-o", "s%04d.png"}, "--sheet writes one picture"},
      {{"--demo", "d", F, T}, "--demo renders every effect from the built-in pictures"},
      {{"--demo", "d", "-e", "0"}, "give it no pictures, -e or -o"},
      {{"--demo", "d", "-o", "o.webp"}, "give it no pictures, -e or -o"},
      {{F, T, "-e", "0"}, "no output given"},
      {{F, T, "-e", "0", "--frobnicate", "-o", "o.webp"}, "unknown option --frobnicate"},
      {{F, T, "-e", "0", "--module", "/nonexistent/m.so", "-o", "o.webp"}, "cannot load the effect module"},
      {{F, T, "-e", "0", "--at", "1.5", "-o", "o.png"}, "--at must be 0 ... 1, got 1.5"},
      {{F, T, "-e", "0", "--at", "-0.25", "-o", "o.png"}, "--at must be 0 ... 1, got -0.25"},
      {{F, T, "-e", "0", "--at", "1e400", "-o", "o.png"}, "--at must be 0 ... 1, got 1e400"},
      {{F, T, "-e", "0", "--elapsed", "1e-320", "-o", "o.png"}, "--elapsed must be 0.001 ... 32767, got 1e-320"},
      {{F, T, "-e", "0", "--at", "0.5", "-o", "o.gif"}, "--at writes one still picture: name the output .png or .webp"},
      {{F, T, "-e", "0", "--at", "0.5", "-o", "o.mp4"}, "--at writes one still picture"},
      {{F, T, "-e", "0", "--at", "0.5", "-o", "f%04d.png"}, "--at writes one still picture"},
      {{F, T, "-e", "0", "--at", "0.5", "--sheet", "4", "-o", "o.png"}, "--at writes one frame and --sheet many"},
      {{F, T, "-e", "0", "--jobs", "0", "-o", "o.png"}, "--jobs must be 1 ... 256"},
  };
  // A new directory per case makes the check for leftovers speak about this run alone, and the
  // trace names the case by its message.
  for (const auto &c : cases) {
    ScratchDir out;
    tools_test::RunResult r = run_render(c.args, out.path);
    SCOPED_TRACE(c.message);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Exactly one line break: a usage text or a second message after the first would fail here,
    // even though the text searched for is present.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // googletest evaluates the streamed part just when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(out.files().empty()) << "left " << out.files().front();
  }
}

// Video goes through an ffmpeg program: missing, failing and working.
TEST_F(RenderCli, VideoThroughFfmpegAndExistingOutputsSurviveFailures) {
  // Holds the script named ffmpeg that the runs below find through PATH. It starts out empty,
  // which is what makes the first run find no ffmpeg at all.
  ScratchDir bin;
  const std::string out_name = dir / "out.mp4";
  // Known content in both outputs, so that a failing run which truncates or replaces one of them
  // can be noticed afterwards.
  tools_test::write_text(out_name, "precious");
  tools_test::write_text(dir / "out.webp", "precious");
  const std::vector<std::string> base = {dir / "from.png", dir / "to.png", "-e", "PercentDot", "--quiet"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> a = base;
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  };

  // No ffmpeg on PATH: the message names the package.
  tools_test::RunResult r = run_render(with({"-o", out_name}), dir.path, bin.path);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("Debian package ffmpeg"), std::string::npos) << r.err;

  // A bad parameter with an existing output.
  r = run_render(with({"--duration", "-1", "-o", dir / "out.webp"}), dir.path);
  EXPECT_EQ(r.status, 2);

  // An ffmpeg that fails after reading everything.
  tools_test::write_text(bin / "ffmpeg", "#!/bin/sh\ncat >/dev/null\necho 'ffmpeg: encoder broke' >&2\nexit 1\n");
  // write_text creates a file without the execute bit. Once set, the bit stays while the later
  // steps rewrite the script, since they truncate the same file instead of making a new one.
  chmod((bin / "ffmpeg").c_str(), 0755);
  // `bin` comes first so that the script hides an installed ffmpeg; the system directories follow
  // because the script itself needs cat.
  r = run_render(with({"-o", out_name}), dir.path, bin.path + ":/usr/bin:/bin");
  // Status 1 stands for a run that failed on the way; the refused arguments and the missing
  // program above give 2.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("ffmpeg failed"), std::string::npos) << r.err;
  EXPECT_EQ(tools_test::read_text(out_name), "precious");
  EXPECT_EQ(tools_test::read_text(dir / "out.webp"), "precious");
  // Comparing the whole listing also catches a temporary file left beside the output.
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"from.png", "keyed.png", "out.mp4", "out.webp", "to.png"}));

  // An ffmpeg that stores its raw input beside and writes a minimal whole
  // MP4 (three empty boxes): whole frames arrive, FROM first and TO last
  // (the holds repeat them), padded to even sizes with their edge pixels,
  // as BT.709 4:2:0 planes.
  const std::string raw_path = bin / "raw";
  // The empty `for` loop leaves the final argument, the output name, in `last`. In the printf text
  // the octal \010 is 8, the size of a box that consists of its header alone.
  tools_test::write_text(bin / "ffmpeg", "#!/bin/sh\nfor last; do :; done\ncat > '" + raw_path +
                                             "'\nprintf '\\0\\0\\0\\010ftyp\\0\\0\\0\\010moov\\0\\0\\0\\010mdat' > \"$last\"\n");
  r = run_render(with({"-o", out_name}), dir.path, bin.path + ":/usr/bin:/bin");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string raw = tools_test::read_text(raw_path);
  // One 4:2:0 frame: 38 x 24 luma bytes are 912, and two chroma planes of a quarter each add 456,
  // which makes 1368.
  const size_t frame = (W + 1) * (H + 1) * 3 / 2;
  // A remainder would mean a torn frame, and the last frame cut out by position below would then
  // be out of step.
  ASSERT_EQ(raw.size() % frame, 0u);
  // FROM and the 45 calls of PercentDot make 46; the holds at both ends can only add to that.
  EXPECT_GE(raw.size() / frame, 46u);
  // Builds the bytes expected for a picture. Both loops run one past the picture and the clamp
  // repeats the edge, so column 37 reads column 36 and row 23 reads row 22.
  auto padded = [](const qel::Picture &p) {
    std::string rgb;
    for (int y = 0; y <= H; ++y)
      for (int x = 0; x <= W; ++x) rgb.append(reinterpret_cast<const char *>(p.at(std::min(x, W - 1), std::min(y, H - 1))), 3);
    std::vector<uint8_t> planes;
    render::rgb_to_yuv420_709(reinterpret_cast<const uint8_t *>(rgb.data()), W + 1, H + 1, planes);
    return std::string(planes.begin(), planes.end());
  };
  EXPECT_EQ(raw.substr(0, frame), padded(make_from()));
  EXPECT_EQ(raw.substr(raw.size() - frame), padded(make_to(false)));

  // A terminal's Ctrl-C reaches qel-render and ffmpeg together; ffmpeg's
  // death is then no failure of its own.
  tools_test::write_text(bin / "ffmpeg", "#!/bin/sh\nhead -c 1000 >/dev/null\nkill -INT $PPID\nsleep 0.3\nexit 255\n");
  // The script takes 1000 bytes, so the pipe is in use, then signals its parent and waits 0.3 s
  // before it exits with 255. The interrupt thus reaches qel-render ahead of ffmpeg's own failure.
  r = run_render(with({"-o", dir / "v.webm"}), dir.path, bin.path + ":/usr/bin:/bin");
  EXPECT_EQ(r.status, 1) << r.err;
  // Compares the complete error output, so an additional line blaming ffmpeg would fail the test.
  EXPECT_EQ(r.err, "qel-render: interrupted; no output written\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "v.webm"));

  // An ffmpeg that exits 0 but leaves a cut-off file (as on a full disk) has failed.
  tools_test::write_text(bin / "ffmpeg", "#!/bin/sh\nfor last; do :; done\ncat >/dev/null\n"
                                         "printf '\\0\\0\\0\\010ftyp\\0\\0\\1\\0mdat' > \"$last\"\n"
                                         "echo 'Error writing trailer: No space left on device' >&2\n");
  // The mdat box announces 256 bytes (\1\0 in its size) but the file ends right after the 8 bytes
  // of its header. The script exits with 0, so nothing but a look at the file itself can reveal
  // the fault.
  r = run_render(with({"-o", dir / "cut.mp4"}), dir.path, bin.path + ":/usr/bin:/bin");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("ffmpeg wrote an incomplete file (Error writing trailer: No space left on device)"), std::string::npos)
      << r.err;
  // What ffmpeg printed is quoted inside the tool's own line and must not appear as a second one.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "cut.mp4"));
}

// An interrupted run leaves nothing behind: a transition into a GIF, and a
// show of clips (ffmpeg decoding them and encoding the video) into MP4.
TEST_F(RenderCli, InterruptedRunLeavesNoFile) {
  // Uses the installed ffmpeg, and the test stops here without it. 20 seconds at 30 frames are 600
  // frames, and the show plays the clip three times, which leaves time to interrupt it.
  ASSERT_EQ(std::system(("cd '" + dir.path + "' && ffmpeg -v error -y -f lavfi -i testsrc=s=320x240:r=30:d=20 "
                         "-pix_fmt yuv420p clip.mp4").c_str()), 0);
  // Both runs are made long on purpose: one that finished before the signal would leave its output
  // and fail the checks. The first gives no pictures and sets a size instead.
  const std::vector<std::vector<std::string>> runs = {
      {"-e", "MaskFade", "--size", "800x600", "--duration", "3000", "-o", "big.gif"},
      {dir / "clip.mp4", dir / "clip.mp4", dir / "clip.mp4", "-o", "show.mp4"}};
  for (const std::vector<std::string> &args : runs) {
    SCOPED_TRACE(args.back());
    ScratchDir out;
    // Returns while the program is still running; wait_render collects its status and messages
    // later, after the signal.
    int pid = tools_test::spawn_render(args, out.path);
    // Must stop the test on failure, because kill() with 0 or -1 would signal the test's own
    // process group or every process it may reach.
    ASSERT_GT(pid, 0);
    // Wait for the temporary file, so the signal lands while frames are made.
    for (int i = 0; i < 200 && out.files().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The loop above gives up after 200 waits of 20 ms, about 4 seconds. This further pause lets
    // some frames go into the file before the signal.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, SIGINT);
    tools_test::RunResult r = tools_test::wait_render(pid, out.path);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
    EXPECT_TRUE(out.files().empty()) << out.files().front();
  }
}

// The animated formats decode to the transition: FROM first, TO last.
TEST_F(RenderCli, AnimatedWebpAndGifShowTheTransition) {
  const qel::Picture from = make_from(), to = make_to(false);
  // Mean distance of the green channel, where FROM and TO lie 50 or more apart.
  auto green_distance = [](const uint8_t *rgba, int stride, const qel::Picture &p) {
    double sum = 0;
    // `stride` is the number of bytes per pixel in the first buffer; the picture compared with it
    // always has 3.
    for (int i = 0; i < W * H; ++i) sum += std::abs(rgba[i * stride + 1] - p.rgb[static_cast<size_t>(i) * 3 + 1]);
    return sum / (W * H);
  };
  {
    ASSERT_EQ(run_render({dir / "from.png", dir / "to.png", "-e", "LRScroll", "-o", dir / "a.webp", "--quiet"}, dir.path).status, 0);
    std::vector<int> ends;
    std::vector<qel::Picture> frames = tools_test::read_webp_frames(dir / "a.webp", &ends);
    ASSERT_GE(frames.size(), 16u);                // identical frames may merge, but every step shows
    EXPECT_EQ(frames[0].width, W);
    // 45 calls at 30 frames a second last 1500 ms. The last end time is the length of the whole
    // animation.
    EXPECT_GE(ends.back(), 45 * 1000 / 30);  // 45 calls at 30 frames a second, and more for the holds
    // At any one pixel TO's green lies exactly 150 above FROM's (150 + 4y against 4y). A mean
    // below 8 leaves room for lossy coding and still cannot be reached by the wrong picture.
    EXPECT_LT(green_distance(frames.front().rgb.data(), 3, from), 8);
    EXPECT_LT(green_distance(frames.back().rgb.data(), 3, to), 8);
  }
  {
    ASSERT_EQ(run_render({dir / "from.png", dir / "to.png", "-e", "TBScroll", "-o", dir / "a.gif", "--quiet"}, dir.path).status, 0);
    std::vector<int> delays;
    std::vector<qel::Picture> frames = tools_test::read_gif_frames(dir / "a.gif", &delays);
    ASSERT_GE(frames.size(), 16u);  // identical frames merge, but every step shows
    EXPECT_EQ(frames[0].width, W);
    int total = 0;
    // GIF counts in hundredths of a second, so 10 turns a delay into the milliseconds compared
    // below.
    for (int d : delays) total += d * 10;
    EXPECT_GE(total, 45 * 1000 / 30);
    EXPECT_LT(green_distance(frames.front().rgb.data(), 3, from), 8);  // a palette of the pictures' own colours
    EXPECT_LT(green_distance(frames.back().rgb.data(), 3, to), 8);
  }
}

// GIF delays keep the cadence on the running total, and no frame comes
// sooner than 2/100 s after the last (viewers slow shorter ones to about
// 10/100 s), so a faster --fps plays at 50 frames a second.
TEST_F(RenderCli, GifDelaysKeepTheCadenceAndAreNeverUnderTwoHundredths) {
  // The rates lie on both sides of the limit: a frame lasts 3.33 hundredths at 30 and 2.08 at 48,
  // but 1.67 at 60 and 0.83 at 120, which are both under 2.
  for (double fps : {30.0, 48.0, 60.0, 120.0}) {
    SCOPED_TRACE(fps);
    char text[16];
    // %g writes 30 and not 30.000000, so the option reads as a user would type it.
    std::snprintf(text, sizeof text, "%g", fps);
    tools_test::RunResult r =
        run_render({dir / "from.png", dir / "to.png", "-e", "PercentDot", "--fps", text, "-o", dir / "a.gif"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    // Checks both directions: the note has to appear above 50 frames a second and has to be absent
    // at 30 and 48. The run goes without --quiet, as its messages are what is examined.
    EXPECT_EQ(r.err.find("playing at 50 frames/s") != std::string::npos, fps > 50) << r.err;
    std::vector<int> delays;
    ASSERT_GE(tools_test::read_gif_frames(dir / "a.gif", &delays).size(), 16u);  // PercentDot's 16 steps
    EXPECT_GE(*std::min_element(delays.begin(), delays.end()), 2);
    // FROM held 40/100 s, then the change's 45 frames at the rate played,
    // the last of them TO.
    const int until_last = std::accumulate(delays.begin(), delays.end() - 1, 0);
    // 44 delays and not 45, because the last one belongs to the held TO. At 30 frames a second
    // this expects 40 + 146.7 hundredths. Rounding every delay down to 3 would give 172 in place
    // of 186.7, so the tolerance of 1 on the sum catches drift.
    EXPECT_NEAR(until_last, 40 + 44 * 100 / std::min(fps, 50.0), 1);
  }
}

// What the tool changes on its own it says in a note, and only then.
TEST_F(RenderCli, NotesSayWhatWasChanged) {
  // `said` tells whether the text must be present or absent. Several rows stand in pairs around a
  // limit: 181 is noted and 180 is not, a duration of 90 is noted and 45 is not.
  const struct {
    std::vector<std::string> args;
    const char *note;
    bool said;
  } cases[] = {
      {{"-e", "RandomDot", "--block-size", "181"}, "RandomDot tiles are at most 180 pixels; using 180", true},
      {{"-e", "RandomDot", "--block-size", "180"}, "RandomDot tiles are at most", false},
      {{"-e", "LRScroll", "--block-size", "400"}, "note:", false},  // a band wider than the picture: the module keeps it
      {{"-e", "PercentDot", "--block-size", "9"}, "PercentDot always uses 4 x 4 tiles; --block-size 9 has no effect", true},
      {{"-e", "PercentDot", "--duration", "90"}, "PercentDot always lasts 45 time units; --duration 90 has no effect", true},
      {{"-e", "PercentDot", "--duration", "45"}, "note:", false},
      {{"-e", "MaskFade", "--block-size", "8"}, "MaskFade has no block size", true},
      {{"-e", "LRScroll", "--at", "-0"}, "(WebP): the frame at 0,", true},  // the summary's time: -0 is 0
      {{"-e", "LRScroll", "--at", "1e-320"}, "(WebP): the frame at 9.99989e-321,", true},  // a denormal is a number
  };
  for (const auto &c : cases) {
    // Reads the fourth argument, so a new row needs at least four.
    SCOPED_TRACE(c.args[1] + " " + c.args[3]);
    std::vector<std::string> args = c.args;
    // No pictures are named, so the run works on built-in ones at 40 x 30.
    args.insert(args.end(), {"--size", "40x30", "-o", dir / "n.webp"});
    tools_test::RunResult r = run_render(args, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    // Compares found with expected, so a note that appears without cause fails just like a missing
    // one.
    EXPECT_EQ(r.err.find(c.note) != std::string::npos, c.said) << r.err;
  }
}

// Renders at 24 bits, where a frame holds the input exactly, so the tiles can be compared with the
// pictures without as_depth.
TEST_F(RenderCli, ContactSheetHoldsFromFirstAndToLast) {
  ASSERT_EQ(run_render({dir / "from.png", dir / "to.png", "-e", "RandomDot", "--sheet", "4", "-o", dir / "s.png", "--quiet",
                        "--depth", "24"},
                       dir.path)
                .status,
            0);
  qel::Picture sheet = read_png(dir / "s.png");
  // Three gaps per direction, since the sheet has a margin on both sides besides the gap between
  // the tiles: 74 + 12 = 86 wide and 46 + 12 = 58 high.
  ASSERT_EQ(sheet.width, 2 * W + 3 * 4);  // 2 x 2 tiles, 4-pixel gaps
  ASSERT_EQ(sheet.height, 2 * H + 3 * 4);
  // Cuts one tile out of the sheet. Each is preceded by a 4-pixel gap, so column 1 starts at 4 +
  // 41 = 45 and row 1 at 4 + 27 = 31.
  auto tile = [&](int column, int row) {
    qel::Picture t(W, H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        std::copy_n(sheet.at(4 + column * (W + 4) + x, 4 + row * (H + 4) + y), 3, t.at(x, y));
    return t;
  };
  EXPECT_EQ(mismatches(tile(0, 0), make_from()), "");
  // Tiles run row by row, so the fourth and last one is at column 1, row 1.
  EXPECT_EQ(mismatches(tile(1, 1), make_to(false)), "");
}

// The counterpart to the --no-scale refusal: without that option a TO of another size is fitted to
// FROM and the run succeeds. TO is three times FROM in both directions, so the proportions agree.
TEST_F(RenderCli, ScalesADifferentSizedToWithANote) {
  qel::Picture big = qel::builtin_picture("to", W * 3, H * 3);
  tools_test::write_png(dir / "big.png", big);
  tools_test::RunResult r = run_render({dir / "from.png", dir / "big.png", "-e", "1", "-o", dir / "f%02d.png"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("TO is 111x69; fitted to 37x23 (contain)"), std::string::npos) << r.err;
  // The frame keeps FROM's width, not TO's. The name also pins the numbering, which starts at 0.
  EXPECT_EQ(read_png(dir / "f00.png").width, W);
}

TEST_F(RenderCli, ListAndDemo) {
  tools_test::RunResult r = run_render({"--list"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  ScratchDir demo;
  // The scratch directory is new, so the tool has to create both levels of out/d itself.
  r = run_render({"--demo", demo / "out/d", "--size", "48x30"}, demo.path);
  ASSERT_EQ(r.status, 0) << r.err;
  // A sheet has one row per pattern: PercentDot takes none and gets a single row, LRScroll has
  // four.
  EXPECT_NE(r.err.find("percentdot-sheet.png (contact sheet, 1 row)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("lrscroll-sheet.png (contact sheet, 4 rows)"), std::string::npos) << r.err;
  std::vector<std::string> files;
  for (const auto &entry : std::filesystem::directory_iterator(demo / "out/d")) files.push_back(entry.path().filename().string());
  // A directory iterator promises no order, so the names are sorted before the comparison.
  std::sort(files.begin(), files.end());
  // The complete listing, 12 animations and 5 sheets, so an extra file fails as well as a missing
  // one. The names must stay in byte order, where '-' comes before '.' and blinds-reverse.webp
  // therefore before blinds.webp.
  const std::vector<std::string> want = {
      "lrscroll-blinds-reverse.webp", "lrscroll-blinds.webp", "lrscroll-cascade-reverse.webp", "lrscroll-cascade.webp",
      "lrscroll-sheet.png", "maskfade-clock-keyed.webp", "maskfade-radial.webp", "maskfade-sheet.png",
      "percentdot-sheet.png", "percentdot.webp", "randomdot-sheet.png", "randomdot.webp",
      "tbscroll-blinds-reverse.webp", "tbscroll-blinds.webp", "tbscroll-cascade-reverse.webp", "tbscroll-cascade.webp",
      "tbscroll-sheet.png"};
  EXPECT_EQ(files, want);
}

}  // namespace
