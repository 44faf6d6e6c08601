// render_show_test.cpp - shows through qel-render as a user runs them: many
// pictures of mixed shapes and formats, their lengths read back by ffprobe
// and the animation readers, the fitting rule, effect choice and show files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "fitted.h"
#include "hostile_pictures.h"
#include "qel/fit.h"
#include "support.h"

namespace {

using tools_test::read_png;
using tools_test::run_render;
using tools_test::ScratchDir;

// What ffprobe says of a stream ("v:0", "a:0"): "duration", "nb_frames", ...
// Video frames are counted, not taken from the header.
std::string probe_stream(const std::string &path, const std::string &stream, const std::string &entry) {
  std::string command = "ffprobe -v error";
  if (stream[0] == 'v') command += " -count_frames";
  command += " -select_streams " + stream + " -show_entries stream=" + entry +
             " -of default=noprint_wrappers=1:nokey=1 '" + path + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buffer[256];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string probe(const std::string &path, const std::string &entry) { return probe_stream(path, "v:0", entry); }

// A show of three pictures of three shapes and formats: a landscape PNG
// (whose size the output takes), a portrait JPEG and a square PNG.
class RenderShow : public ::testing::Test {
 protected:
  void SetUp() override {
    tools_test::write_png(dir / "wide.png", tools_test::photo_like(40, 24, 1));
    tools_test::write_text(dir / "tall.jpg", tools_test::jpeg_bytes(tools_test::photo_like(18, 30, 2), 95));
    tools_test::write_png(dir / "square.png", tools_test::logo_like(20, 20));
  }
  std::vector<std::string> pictures() const { return {dir / "wide.png", dir / "tall.jpg", dir / "square.png"}; }
  std::vector<std::string> with(std::vector<std::string> extra) const {
    std::vector<std::string> a = pictures();
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }
  ScratchDir dir;
};

// n x hold + (n - 1) x transition, in every animated output: 3 x 0.5 + 2 x 0.3
// at 10 frames/s is 21 frames, 2.1 s.
TEST_F(RenderShow, LastsHoldsPlusTransitionsInEveryOutput) {
  const std::vector<std::string> timing = {"--hold", "0.5", "--transition", "0.3", "--fps", "10", "-q"};
  for (const std::string out : {"s.mp4", "s.webm", "s.y4m", "s.gif", "s.webp", "f%03d.png"}) {
    SCOPED_TRACE(out);
    std::vector<std::string> args = with(timing);
    args.insert(args.end(), {"-o", dir / out});
    const tools_test::RunResult r = run_render(args, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    if (out == "s.mp4" || out == "s.webm" || out == "s.y4m") {
      EXPECT_EQ(probe(dir / out, "nb_read_frames"), "21");
    } else if (out == "s.gif") {
      std::vector<int> delays;
      tools_test::read_gif_frames(dir / out, &delays);
      int total = 0;
      for (int d : delays) total += d;
      EXPECT_NEAR(total, 210, 1);  // hundredths
    } else if (out == "s.webp") {
      std::vector<int> ends;
      tools_test::read_webp_frames(dir / out, &ends);
      ASSERT_FALSE(ends.empty());
      EXPECT_NEAR(ends.back(), 2100, 100 / 10);
    } else {
      EXPECT_TRUE(std::filesystem::exists(dir / "f020.png"));
      EXPECT_FALSE(std::filesystem::exists(dir / "f021.png"));
    }
  }
}

// The holds show each picture fitted by the rule (contain on black by
// default, here on a chosen background), and the changes lie between them.
TEST_F(RenderShow, HoldsShowTheFittedPicturesAndChangesLieBetween) {
  const tools_test::RunResult r =
      run_render(with({"--hold", "0.3", "--transition", "0.2", "--fps", "10", "--background", "204060", "-e",
                       "LRScroll,RandomDot", "-o", dir / "f%02d.png"}),
                 dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("changes: LRScroll, RandomDot"), std::string::npos) << r.err;
  // Frames: wide 0-2, change 3-4, tall 5-7, change 8-9, square 10-12.
  const qel::Picture wide = read_png(dir / "wide.png");
  EXPECT_EQ(read_png(dir / "f00.png").rgb, wide.rgb);
  EXPECT_EQ(read_png(dir / "f02.png").rgb, wide.rgb);
  const qel::Picture square = imageio::fitted(read_png(dir / "square.png"), qel::Fit::contain, 40, 24, 0x204060);
  EXPECT_EQ(read_png(dir / "f10.png").rgb, square.rgb);
  EXPECT_EQ(read_png(dir / "f12.png").rgb, square.rgb);
  EXPECT_EQ(read_png(dir / "f09.png").rgb, square.rgb);  // a change ends on the next picture
  const qel::Picture held = read_png(dir / "f06.png"), mid = read_png(dir / "f03.png");
  EXPECT_NE(mid.rgb, wide.rgb);
  EXPECT_NE(mid.rgb, held.rgb);
  // The portrait picture is letterboxed: its side columns are the background.
  EXPECT_EQ(held.at(0, 12)[0], 0x20);
  EXPECT_EQ(held.at(39, 12)[2], 0x60);
  EXPECT_NE(held.at(20, 12)[0], 0x20);
  EXPECT_FALSE(std::filesystem::exists(dir / "f13.png"));
}

// In a show MaskFade keys out no colour the photo holds: TO's magenta
// block arrives with the rest of TO, at every depth, unless --key asks.
TEST_F(RenderShow, MaskFadeInAShowKeysNothingUnlessAsked) {
  qel::Picture to = tools_test::photo_like(40, 24, 3);
  for (int y = 4; y < 12; ++y)
    for (int x = 4; x < 20; ++x) to.at(x, y)[0] = 0xFF, to.at(x, y)[1] = 0, to.at(x, y)[2] = 0xFF;
  tools_test::write_png(dir / "keyed.png", to);
  for (const char *depth : {"32", "24", "16"}) {
    SCOPED_TRACE(depth);
    ScratchDir out;
    // Frames: wide 0-1, change 2-3 (its last is TO), keyed 4-5, change 6-7, wide 8-9.
    ASSERT_EQ(run_render({dir / "wide.png", dir / "keyed.png", dir / "wide.png", "-e", "MaskFade", "--depth", depth,
                          "--hold", "0.2", "--transition", "0.2", "--fps", "10", "-o", out / "f%02d.png"}, out.path).status, 0);
    EXPECT_EQ(read_png(out / "f03.png").rgb, tools_test::as_depth(to, std::atoi(depth)).rgb);
  }
  ScratchDir out;
  ASSERT_EQ(run_render({dir / "wide.png", dir / "keyed.png", dir / "wide.png", "-e", "MaskFade", "--key", "FF00FF",
                        "--hold", "0.2", "--transition", "0.2", "--fps", "10", "-o", out / "f%02d.png"}, out.path).status, 0);
  const qel::Picture keyed = read_png(out / "f03.png"), wide = read_png(dir / "wide.png");
  EXPECT_TRUE(std::equal(keyed.at(4, 4), keyed.at(4, 4) + 3, wide.at(4, 4)));  // the keyed block shows FROM
}

// -e random with a seed gives the same file byte for byte (RandomDot's
// stride included); another seed another show.
TEST_F(RenderShow, RandomEffectsAreReproducibleWithASeed) {
  auto render = [&](const std::string &seed, const std::string &out) {
    std::vector<std::string> args = pictures();
    for (int i = 0; i < 3; ++i) args.push_back(dir / "wide.png");  // six pictures, five changes
    args.insert(args.end(), {"-e", "random", "--seed", seed, "--hold", "0.1", "--transition", "0.4", "--fps", "10",
                             "-o", dir / out});
    const tools_test::RunResult r = run_render(args, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    const size_t at = r.err.find("changes:");
    return at == std::string::npos ? r.err : r.err.substr(at, r.err.find('\n', at) - at);
  };
  const std::string a = render("7", "a.webp"), b = render("7", "b.webp");
  EXPECT_EQ(tools_test::read_text(dir / "a.webp"), tools_test::read_text(dir / "b.webp"));
  EXPECT_EQ(a, b);
  render("8", "c.webp");
  EXPECT_NE(tools_test::read_text(dir / "a.webp"), tools_test::read_text(dir / "c.webp"));
  for (const char *seed : {"1", "2"}) {
    std::vector<std::string> args = with({"-e", "RandomDot", "--seed", seed, "--fps", "10", "--hold", "0", "-o"});
    args.push_back(dir / (std::string("r") + seed + ".webp"));
    ASSERT_EQ(run_render(args, dir.path).status, 0);
    args.back() = dir / (std::string("r") + seed + "again.webp");
    ASSERT_EQ(run_render(args, dir.path).status, 0);
    EXPECT_EQ(tools_test::read_text(dir / (std::string("r") + seed + ".webp")),
              tools_test::read_text(dir / (std::string("r") + seed + "again.webp")));
  }
}

// A show file sets each picture's hold and each change; its errors name the line.
TEST_F(RenderShow, ShowFileGivesFullControlAndErrorsNameTheLine) {
  tools_test::write_text(dir / "show.txt",
                         "# holiday\n"
                         "wide.png hold=1 effect=TBScroll pattern=cascade transition=0.5\n"
                         "\n"
                         "\"tall.jpg\" hold=0.2 effect=MaskFade mask=radial\n"
                         "square.png hold=0.3\n");
  tools_test::RunResult r = run_render({"--show", dir / "show.txt", "--fps", "10", "-o", dir / "s.mp4"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("changes: TBScroll, MaskFade"), std::string::npos) << r.err;
  EXPECT_EQ(probe(dir / "s.mp4", "nb_read_frames"), "30");  // 1 + 0.5 + 0.2 + 1 + 0.3 seconds

  const struct {
    std::string text, message;
  } cases[] = {
      {"wide.png\ntall.jpg colour=red\nsquare.png\n", "line 2: unknown setting 'colour'"},
      {"wide.png hold=soon\ntall.jpg\n", "line 1: hold expects a number"},
      {"wide.png\n\ntall.jpg effect=PercentDot pattern=cascade\nsquare.png\n", "line 3: pattern applies to LRScroll"},
      {"wide.png effect=Spin\ntall.jpg\n", "line 1: unknown effect 'Spin'"},
      {"wide.png\nmissing.png\n", "line 2: cannot read"},
      {"wide.png\n\"tall.jpg\n", "line 2: the quoted path has no closing"},
      {"wide.png\ntall.jpg effect=LRScroll\n", "line 2: the last picture has no change after it"},
      {"wide.png duration=30 transition=1\ntall.jpg\n", "line 1: duration (time units) and transition"},
      {"wide.png\n", "names one picture"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    tools_test::write_text(dir / "bad.txt", c.text);
    ScratchDir out;
    r = run_render({"--show", dir / "bad.txt", "-o", out / "s.webp"}, out.path);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(out.files().empty());
  }
}

// Each fit on a portrait TO in a landscape frame, two-picture form: the
// last frame is TO as fitted. contain is the default.
TEST_F(RenderShow, TwoPicturesFitByTheSameRule) {
  tools_test::write_png(dir / "tall.png", tools_test::photo_like(18, 30, 2));
  const qel::Picture to = read_png(dir / "tall.png");
  const struct {
    std::vector<std::string> args;
    qel::Fit fit;
    uint32_t background;
  } cases[] = {
      {{}, qel::Fit::contain, 0},
      {{"--fit", "contain", "--background", "#FF8000"}, qel::Fit::contain, 0xFF8000},
      {{"--fit", "cover"}, qel::Fit::cover, 0},
      {{"--fit", "stretch"}, qel::Fit::stretch, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(qel::fit_name(c.fit));
    std::vector<std::string> args = {dir / "wide.png", dir / "tall.png", "-e", "0", "--at", "1", "-o", dir / "at.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const tools_test::RunResult r = run_render(args, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_png(dir / "at.png").rgb, imageio::fitted(to, c.fit, 40, 24, c.background).rgb);
  }
  // --size is the output's size, FROM fitted too.
  ASSERT_EQ(run_render({dir / "wide.png", dir / "tall.png", "-e", "0", "--size", "30x30", "--at", "0", "-o", dir / "s.png"},
                       dir.path).status, 0);
  EXPECT_EQ(read_png(dir / "s.png").rgb, imageio::fitted(read_png(dir / "wide.png"), qel::Fit::contain, 30, 30, 0).rgb);
}

// MP4 and WebM say BT.709, limited range, and are converted by that
// matrix; y4m, which cannot say, is written in the BT.601 its readers
// assume: in each a pure colour patch decodes back within a few levels.
TEST_F(RenderShow, VideoDecodesBackToItsColours) {
  const uint8_t colours[3][3] = {{220, 30, 40}, {30, 200, 60}, {20, 40, 230}};
  std::vector<std::string> args;
  for (int i = 0; i < 3; ++i) {
    qel::Picture p(32, 24);
    for (size_t k = 0; k < p.rgb.size(); ++k) p.rgb[k] = colours[i][k % 3];
    tools_test::write_png(dir / ("c" + std::to_string(i) + ".png"), p);
    args.push_back(dir / ("c" + std::to_string(i) + ".png"));
  }
  args.insert(args.end(), {"--hold", "1", "--transition", "0.2", "--fps", "10", "-q", "-o", ""});
  for (const std::string out : {"c.mp4", "c.webm", "c.y4m"}) {
    SCOPED_TRACE(out);
    args.back() = dir / out;
    ASSERT_EQ(run_render(args, dir.path).status, 0);
    if (out != "c.y4m") {
      EXPECT_EQ(probe(dir / out, "color_space,color_transfer,color_primaries,color_range"), "tv\nbt709\nbt709\nbt709");
    }
    for (int i = 0; i < 3; ++i) {
      const std::string command = "ffmpeg -v error -ss " + std::to_string(0.5 + 1.2 * i) + " -i '" + dir / out +
                                  "' -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null";
      std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
      uint8_t px[3] = {0, 0, 0};
      ASSERT_EQ(fread(px, 1, 3, pipe.get()), 3u);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[c], colours[i][c], 4) << "colour " << i << " channel " << c;
    }
  }
}

// Runs a shell command, true on success.
bool shell(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string probe_audio(const std::string &path, const std::string &entry) { return probe_stream(path, "a:0", entry); }

// The loudness (dB) of the audio between two times.
double loudness(const std::string &path, double from, double to) {
  const std::string command = "ffmpeg -v info -nostdin -i '" + path + "' -af atrim=" + std::to_string(from) + ":" +
                              std::to_string(to) + ",volumedetect -f null - 2>&1 | grep mean_volume";
  std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
  char buffer[512] = {0};
  if (!pipe || !fgets(buffer, sizeof buffer, pipe.get())) return -999;
  const char *at = std::strstr(buffer, "mean_volume:");
  return at ? std::atof(at + 12) : -999;
}

// Two clips with sound: a + b - T seconds at the first clip's rate, the
// change overlapping both, the sound of both cross-faded over it; animated
// WebP and GIF play as clips; --audio lays a track under pictures.
TEST_F(RenderShow, ClipsOverlapAtTheirChangesWithTheirSound) {
  ASSERT_TRUE(shell("cd '" + dir.path + "' && ffmpeg -y -f lavfi -i testsrc=s=48x32:r=10:d=1 -f lavfi -i sine=f=440:d=1 "
                    "-c:v libx264 -pix_fmt yuv420p -c:a aac -shortest a.mp4 && "
                    "ffmpeg -y -f lavfi -i testsrc2=s=32x48:r=10:d=1.5 -f lavfi -i sine=f=660:d=1.5 "
                    "-c:v libvpx-vp9 -c:a libopus -shortest b.webm && ffmpeg -y -f lavfi -i sine=f=220:d=9 tone.wav"));
  tools_test::RunResult r =
      run_render({dir / "a.mp4", dir / "b.webm", "--transition", "0.5", "-e", "MaskFade", "-o", dir / "ab.mp4"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(probe(dir / "ab.mp4", "nb_read_frames"), "20");  // 1 + 1.5 - 0.5 s at 10 frames/s
  EXPECT_EQ(probe(dir / "ab.mp4", "r_frame_rate"), "10/1");
  EXPECT_NEAR(std::atof(probe_audio(dir / "ab.mp4", "duration").c_str()), 2.0, 0.05);
  // Sound all through the change, and each clip's where it plays alone.
  EXPECT_GT(loudness(dir / "ab.mp4", 0.55, 0.95), -30);
  EXPECT_GT(loudness(dir / "ab.mp4", 0.1, 0.4), -30);
  EXPECT_GT(loudness(dir / "ab.mp4", 1.2, 1.9), -30);

  // A phone's portrait clip, stored sideways with a rotation tag, comes
  // upright: the show takes its turned size.
  ASSERT_TRUE(shell("cd '" + dir.path + "' && ffmpeg -y -i a.mp4 -c copy -metadata:s:v rotate=90 turned.mp4"));
  r = run_render({dir / "turned.mp4", dir / "b.webm", "--transition", "0.5", "-q", "-o", dir / "turned-show.mp4"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(probe(dir / "turned-show.mp4", "width,height"), "32\n48");

  // An animated WebP and GIF (made by the two-picture form) as clips.
  ASSERT_EQ(run_render({dir / "wide.png", dir / "tall.jpg", "-e", "0", "-q", "-o", dir / "anim.webp"}, dir.path).status, 0);
  ASSERT_EQ(run_render({dir / "wide.png", dir / "tall.jpg", "-e", "1", "-q", "-o", dir / "anim.gif"}, dir.path).status, 0);
  std::vector<int> ends;
  tools_test::read_webp_frames(dir / "anim.webp", &ends);
  std::vector<int> delays;
  tools_test::read_gif_frames(dir / "anim.gif", &delays);
  int gif_ms = 0;
  for (int d : delays) gif_ms += d * 10;
  r = run_render({dir / "anim.webp", dir / "anim.gif", "--transition", "0.4", "--fps", "10", "-q", "-o", dir / "w.webm"},
                 dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NEAR(std::atoi(probe(dir / "w.webm", "nb_read_frames").c_str()), (ends.back() + gif_ms) / 100.0 - 4, 1);

  // A track under pictures, cut to the show and only for video outputs.
  r = run_render(with({"--hold", "0.5", "--transition", "0.2", "--fps", "10", "--audio", dir / "tone.wav", "-q", "-o",
                       dir / "t.webm"}),
                 dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(probe_audio(dir / "t.webm", "codec_name"), "opus");
  EXPECT_NEAR(std::atof(probe(dir / "t.webm", "nb_read_frames").c_str()), 19, 0);
  r = run_render(with({"--audio", dir / "tone.wav", "-o", dir / "t.gif"}), dir.path);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--audio needs a video output"), std::string::npos) << r.err;

  // An ffmpeg that cannot decode the clip: its words reach the user, and
  // nothing is written.
  ScratchDir bin;
  tools_test::write_text(bin / "ffmpeg", "#!/bin/sh\necho 'a.mp4: decoder gave up at frame 3' >&2\nexit 1\n");
  chmod((bin / "ffmpeg").c_str(), 0755);
  r = run_render({dir / "a.mp4", dir / "wide.png", "-q", "-o", dir / "broken.y4m"}, dir.path, bin.path + ":/usr/bin:/bin");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("cannot read the clip " + dir / "a.mp4" + ": ffmpeg failed (a.mp4: decoder gave up at frame 3)"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "broken.y4m"));
}

// docs/render.md's section on shows runs as written: its shell blocks in
// order, in one folder, with R the qel-render under test; the lengths it
// states hold.
TEST(RenderDocs, ShowExamplesRunAsWritten) {
  const std::string text = tools_test::read_text(QEL_DOCS_PATH);
  const size_t from = text.find("\n## Shows\n"), to = text.find("\n## ", from + 1);
  ASSERT_NE(from, std::string::npos);
  const std::string section = text.substr(from, to - from);
  ScratchDir dir;
  int blocks = 0;
  for (size_t at = section.find("```sh\n"); at != std::string::npos; at = section.find("```sh\n", at)) {
    const size_t end = section.find("```\n", at + 6);
    ASSERT_NE(end, std::string::npos);
    const std::string block = section.substr(at + 6, end - at - 6);
    tools_test::write_text(dir / "block.sh", block);
    const std::string command = "cd '" + dir.path + "' && R='" + QEL_RENDER_PATH + "' bash -euo pipefail block.sh 2>&1";
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    std::string said;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe.get())) said += buffer;
    EXPECT_EQ(pclose(pipe.release()), 0) << block << said;
    at = end + 4;
    ++blocks;
  }
  EXPECT_GE(blocks, 6);
  EXPECT_NEAR(std::atof(probe(dir / "out/holiday.mp4", "duration").c_str()), 14.0, 1 / 30.0);
  EXPECT_NEAR(std::atof(probe(dir / "out/evening.mp4", "duration").c_str()), 6.5, 1 / 25.0);
  EXPECT_EQ(probe(dir / "out/fine.mp4", "r_frame_rate"), "30000/1001");
  EXPECT_EQ(probe_audio(dir / "out/holiday.mp4", "codec_name"), "aac");
}

// --quality reaches each encoder, a still WebP's too: a higher quality is
// a larger file. (Where there is none to set, MessagesSayWhatToChange has
// it refused.)
TEST_F(RenderShow, QualityReachesEachEncoder) {
  for (const std::string ext : {"mp4", "webm", "webp", "still.webp"}) {
    SCOPED_TRACE(ext);
    std::vector<uintmax_t> sizes;
    for (const char *q : {"10", "90"}) {
      const std::string out = dir / ("q" + std::string(q) + "." + ext);
      const std::vector<std::string> args =
          ext == "still.webp" ? std::vector<std::string>{dir / "wide.png", dir / "tall.jpg", "-e", "0", "--at", "0.5",
                                                         "--quality", q, "-q", "-o", out}
                              : with({"--quality", q, "--hold", "0.2", "--transition", "0.2", "--fps", "10", "-q", "-o", out});
      ASSERT_EQ(run_render(args, dir.path).status, 0);
      sizes.push_back(std::filesystem::file_size(out));
    }
    EXPECT_LT(sizes[0] * 3 / 2, sizes[1]);
  }
}

// Two pictures take --hold and --transition too: 2 x hold + T within a
// frame, a GIF's frames counted at the 50 a second it plays.
TEST_F(RenderShow, TwoPicturesTakeHoldAndTransition) {
  const std::string W = dir / "wide.png", T = dir / "tall.jpg";
  ASSERT_EQ(run_render({W, T, "-e", "0", "--hold", "0.5", "--transition", "1", "--fps", "10", "-q", "-o", dir / "t.mp4"},
                       dir.path).status, 0);
  EXPECT_NEAR(std::atoi(probe(dir / "t.mp4", "nb_read_frames").c_str()), 20, 1);
  ASSERT_EQ(run_render({W, T, "-e", "0", "--hold", "0.5", "--transition", "1", "--fps", "60", "-q", "-o", dir / "t.gif"},
                       dir.path).status, 0);
  std::vector<int> delays;
  tools_test::read_gif_frames(dir / "t.gif", &delays);
  int total = 0;
  for (int d : delays) total += d;
  EXPECT_NEAR(total, 200, 2);  // hundredths
}

// A folder is a show of its pictures and clips: by name, numbers as
// numbers, or by EXIF date (the undated after); anything else is passed
// over with a note.
TEST(RenderFolder, IsAShowOfItsPicturesInOrder) {
  ScratchDir dir, out;
  const std::string photos = dir / "photos";
  ScratchDir::make(photos);
  auto solid = [](uint8_t r, uint8_t g, uint8_t b) {
    qel::Picture p(24, 16);
    for (size_t i = 0; i < p.rgb.size(); i += 3) p.rgb[i] = r, p.rgb[i + 1] = g, p.rgb[i + 2] = b;
    return p;
  };
  const qel::Picture green = solid(0, 255, 0), blue = solid(0, 0, 255);
  tools_test::write_png(photos + "/IMG_1.png", solid(255, 0, 0));
  tools_test::write_text(photos + "/IMG_2.jpg", hostile::jpeg(green.rgb.data(), 24, 16, 3, false, false,
                                                             hostile::exif_date_segment("2021:06:01 10:00:00")));
  tools_test::write_text(photos + "/IMG_10.jpg", hostile::jpeg(blue.rgb.data(), 24, 16, 3, false, false,
                                                              hostile::exif_date_segment("2020:01:01 10:00:00")));
  tools_test::write_text(photos + "/notes.txt", "not a picture");
  tools_test::write_png(photos + "/.hidden.png", solid(255, 255, 255));
  // Which of red, green and blue the frame shows.
  auto colours = [&](const std::string &sequence) {
    std::string seen;
    for (int frame : {0, 2, 4}) {
      char name[32];
      std::snprintf(name, sizeof name, "/%s%04d.png", sequence.c_str(), frame);
      const qel::Picture p = read_png(out.path + name);
      const uint8_t *px = &p.rgb[(8 * 24 + 12) * 3];
      seen += px[0] > 128 ? 'r' : px[1] > 128 ? 'g' : px[2] > 128 ? 'b' : '?';
    }
    return seen;
  };
  const std::vector<std::string> timing = {"--hold", "0.1", "--transition", "0.1", "--fps", "10", "-e", "PercentDot"};
  auto show = [&](std::vector<std::string> args) {
    args.insert(args.begin(), photos);
    args.insert(args.end(), timing.begin(), timing.end());
    return run_render(args, out.path);
  };
  tools_test::RunResult r = show({"-o", "n%04d.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(colours("n"), "rgb");
  EXPECT_NE(r.err.find("photos: passed over 1 entry neither a picture nor a clip (notes.txt)"), std::string::npos) << r.err;
  r = show({"--sort", "date", "-o", "d%04d.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(colours("d"), "bgr");
  EXPECT_NE(r.err.find("photos: 1 of 3 hold no EXIF date; they follow the dated ones, by name"), std::string::npos)
      << r.err;
  // A folder of one picture, and none.
  std::filesystem::remove(photos + "/IMG_2.jpg");
  std::filesystem::remove(photos + "/IMG_10.jpg");
  r = run_render({photos, "-o", "one.mp4"}, out.path);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(photos + " holds one picture; a show needs two pictures or more"), std::string::npos) << r.err;
  std::filesystem::remove(photos + "/IMG_1.png");
  r = run_render({photos, "-o", "none.mp4"}, out.path);
  EXPECT_NE(r.err.find(photos + " holds no pictures or clips"), std::string::npos) << r.err;
}

// The two-picture form is a show of its two pictures: with no -e it plays
// the show's first effect, its holds (0.4 s before, 0.9 s after) are frames
// of the timeline, and its file is the very file of that show, in every
// animated format; a sequence stays the transition's own frames, FROM first.
TEST_F(RenderShow, TwoPicturesAreAShowOfTwo) {
  tools_test::write_text(dir / "two.txt", "wide.png hold=0.4\ntall.jpg hold=0.9\n");
  for (const std::string out : {"y4m", "gif", "webp"}) {
    SCOPED_TRACE(out);
    const tools_test::RunResult pair =
        run_render({dir / "wide.png", dir / "tall.jpg", "--duration", "30", "-o", dir / ("pair." + out)}, dir.path);
    ASSERT_EQ(pair.status, 0) << pair.err;
    EXPECT_NE(pair.err.find("changes: LRScroll"), std::string::npos) << pair.err;
    const tools_test::RunResult shown =
        run_render({"--show", dir / "two.txt", "--duration", "30", "-q", "-o", dir / ("show." + out)}, dir.path);
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(tools_test::read_text(dir / ("pair." + out)), tools_test::read_text(dir / ("show." + out)));
  }
  // 12 frames of FROM, the change's 30 (the last TO), 27 of TO.
  const std::string y4m = tools_test::read_text(dir / "pair.y4m");
  const size_t frame_bytes = 6 + 40 * 24 * 3 / 2, header = y4m.find('\n') + 1;
  EXPECT_EQ((y4m.size() - header) % frame_bytes, 0u);
  EXPECT_EQ((y4m.size() - header) / frame_bytes, 12u + 30 + 27);
  const tools_test::RunResult frames =
      run_render({dir / "wide.png", dir / "tall.jpg", "--duration", "30", "-q", "-o", dir / "f%02d.png"}, dir.path);
  ASSERT_EQ(frames.status, 0) << frames.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "f30.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "f31.png"));
}

// Messages in the user's words: the band too wide for a cascade, the frame
// limit, a show's misfits, the broadcast frame rate.
TEST_F(RenderShow, MessagesSayWhatToChange) {
  const std::string W = dir / "wide.png", T = dir / "tall.jpg";
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{W, T, "-e", "LRScroll", "--pattern", "cascade", "--block-size", "32767", "-o", "o.webp"},
       "the largest band that works is 32766"},
      {{W, T, "-e", "0", "--transition", "400", "--fps", "30", "-o", "o.webp"},
       "would take 12000 frames, above the limit of 10000; shorten --transition or lower --fps, or lift the limit with --max-frames"},
      {{W, T, "-e", "0", "--transition", "1", "--duration", "30", "-o", "o.webp"}, "give one"},
      {{W, T, W, "-e", "LRScroll,Spin", "-o", "o.webp"}, "unknown effect 'Spin' in -e LRScroll,Spin"},
      {{W, T, W, "--seed", "x", "-o", "o.webp"}, "--seed expects a whole number"},
      {{W, T, W, "--fit", "fill", "-o", "o.webp"}, "unknown --fit 'fill'; use contain, cover or stretch"},
      {{W, T, W, "--at", "0.5", "-o", "o.mp4"}, "--at writes one still picture: name the output .png or .webp"},
      {{W, T, W, "--no-scale", "-o", "o.webp"}, "tall.jpg is 18x30 but wide.png is 40x24 (--no-scale)"},
      {{W, T, W, "--audio", "no-such.wav", "-o", "o.mp4"}, "cannot read the audio track no-such.wav: No such file"},
      {{W, "-o", "o.mp4"}, "a show needs two pictures or more; got one, " + W},
      {{W, T, W, "--sort", "date", "-o", "o.mp4"}, "--sort orders a folder's pictures; give a folder"},
      {with({"--quality", "50", "-o", "o.gif"}), "applies to WebP, MP4 and WebM; a GIF's 256-colour palettes have no quality"},
      {{W, T, "-e", "0", "--quality", "50", "-o", "o.gif"}, "a GIF's 256-colour palettes"},
      {with({"--quality", "50", "-o", "o.y4m"}), "applies to WebP, MP4 and WebM; Y4M is lossless"},
      {with({"--quality", "50", "-o", "o%04d.png"}), "PNG sequence is lossless"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    ScratchDir out;
    const tools_test::RunResult r = run_render(c.args, out.path);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(out.files().empty());
  }
  // --max-frames lifts the limit.
  EXPECT_EQ(run_render({W, T, "-e", "0", "--transition", "400", "--fps", "30", "--max-frames", "12000", "--at", "0.5",
                        "-o", dir / "o.png"}, dir.path).status, 0);
  // 29.97 is written as video tools write it.
  ASSERT_EQ(run_render(with({"--fps", "29.97", "--hold", "0.2", "--transition", "0.1", "-q", "-o", dir / "n.mp4"}),
                       dir.path).status, 0);
  EXPECT_EQ(probe(dir / "n.mp4", "r_frame_rate"), "30000/1001");
}

}  // namespace
