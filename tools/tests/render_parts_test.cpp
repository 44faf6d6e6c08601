// render_parts_test.cpp - a show rendered in parts and joined: the joined
// file against the single pass (decoded frames, timestamps, sound), the
// lossy parts' quality, and the join's refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "support.h"

namespace {

using tools_test::run_render;
using tools_test::ScratchDir;

std::string shell(const std::string &command) {
  std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buffer[4096];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  return out;
}

// Each decoded frame's digest with its timestamp and duration, one stream
// ("v", "a") of the file.
std::string decoded(const std::string &path, const std::string &stream) {
  return shell("ffmpeg -v error -i '" + path + "' -map 0:" + stream + " -f framemd5 - 2>&1 | grep -v '^#'");
}

// Packets' timestamps, in presentation order.
std::string timestamps(const std::string &path, const std::string &stream) {
  return shell("ffprobe -v error -select_streams " + stream + " -show_entries packet=pts,duration -of csv '" + path +
               "' | sort -t, -k2 -n");
}

// Per-frame PSNR (dB, all planes) of `path` against `reference`.
std::vector<double> psnr(const std::string &path, const std::string &reference, const std::string &stats) {
  shell("ffmpeg -v error -i '" + path + "' -i '" + reference + "' -lavfi '[0:v][1:v]psnr=stats_file=" + stats +
        "' -f null - 2>&1");
  std::ifstream in(stats);
  std::vector<double> out;
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find("psnr_avg:");
    if (at != std::string::npos) out.push_back(line.compare(at + 9, 3, "inf") == 0 ? 100 : std::stod(line.substr(at + 9)));
  }
  return out;
}

// Five pictures and a clip with sound around a RandomDot (drawn from the
// seed): 4.9 s at 10 frames/s, 49 frames, key frames every 20.
class RenderParts : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 5; ++i) tools_test::write_png(dir / ("p" + std::to_string(i) + ".png"), tools_test::photo_like(48, 32, i + 1));
    shell("cd '" + dir.path + "' && ffmpeg -v error -y -f lavfi -i testsrc2=s=48x32:r=10:d=1.5 -f lavfi -i sine=f=440:d=1.5 "
          "-pix_fmt yuv420p -shortest clip.mp4 && ffmpeg -v error -y -f lavfi -i sine=f=220:d=9 music.wav");
  }
  std::vector<std::string> show(std::vector<std::string> extra) const {
    std::vector<std::string> a = {dir / "p0.png", dir / "p1.png", dir / "clip.mp4", dir / "p2.png", dir / "p3.png",
                                  dir / "p4.png", "--hold", "0.5", "--transition", "0.3", "--fps", "10",
                                  "-e", "LRScroll,RandomDot,MaskFade", "--seed", "3", "--audio", dir / "music.wav", "-q"};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }
  tools_test::RunResult render(std::vector<std::string> extra) const { return run_render(show(extra), dir.path); }
  ScratchDir dir;
};

TEST_F(RenderParts, JoinedPartsAreTheSinglePass) {
  struct Case {
    const char *name, *ext;
    bool lossless;
    std::vector<std::vector<std::string>> parts;  // each part's options
  };
  // Lossy WebM too: each key frame's group is encoded on its own, in the
  // single pass as in a part.
  const std::vector<Case> cases = {
      {"segments", "mp4", true, {{"--segment", "1/3"}, {"--segment", "2/3"}, {"--segment", "3/3"}}},
      {"uneven frames", "mp4", true, {{"--frames", "0:7"}, {"--frames", "7:30"}, {"--frames", "30:"}}},
      {"lossy webm", "webm", false, {{"--segment", "1/3"}, {"--segment", "2/3"}, {"--segment", "3/3"}}},
      {"y4m", "y4m", false, {{"--frames", "0:13"}, {"--frames", "13:"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ext = c.ext;
    const std::vector<std::string> quality = c.lossless ? std::vector<std::string>{"--lossless"} : std::vector<std::string>{};
    std::vector<std::string> single = quality;
    single.insert(single.end(), {"-o", dir / ("single." + ext)});
    // y4m has no sound: the show without --audio.
    auto args = [&](std::vector<std::string> a) {
      std::vector<std::string> all = show(a);
      if (ext == "y4m") all.erase(std::find(all.begin(), all.end(), "--audio"), std::find(all.begin(), all.end(), "-q"));
      return all;
    };
    ASSERT_EQ(run_render(args(single), dir.path).status, 0);
    std::vector<std::string> join = quality;
    join.push_back("--join");
    for (size_t k = c.parts.size(); k-- > 0;) {  // given to the join last first
      std::vector<std::string> a = c.parts[k];
      a.insert(a.end(), quality.begin(), quality.end());
      a.insert(a.end(), {"-o", dir / ("part" + std::to_string(k) + "." + ext)});
      const tools_test::RunResult r = run_render(args(a), dir.path);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(shell("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + dir / ("part" + std::to_string(k) + "." + ext) + "'"),
                "video\n") << "a part is video alone";
      join.push_back(dir / ("part" + std::to_string(k) + "." + ext));
    }
    join.insert(join.end(), {"-o", dir / ("joined." + ext)});
    const tools_test::RunResult r = run_render(args(join), dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string frames = decoded(dir / ("single." + ext), "v");
    EXPECT_EQ(std::count(frames.begin(), frames.end(), '\n'), 49);
    EXPECT_EQ(decoded(dir / ("joined." + ext), "v"), frames);
    EXPECT_EQ(timestamps(dir / ("joined." + ext), "v"), timestamps(dir / ("single." + ext), "v"));
    if (ext != "y4m") {
      EXPECT_EQ(decoded(dir / ("joined." + ext), "a"), decoded(dir / ("single." + ext), "a")) << "the sound, laid once";
      EXPECT_EQ(shell("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + dir / ("joined." + ext) + "'"),
                shell("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + dir / ("single." + ext) + "'"));
    }
  }
}

// Lossy parts cut on key frames: each joined frame within 0.5 dB of the
// single pass's, both against the lossless frames (WebM's joined frames are
// the single pass's own, above).
TEST_F(RenderParts, LossyPartsCutOnKeyFramesKeepEveryFramesQuality) {
  ASSERT_EQ(render({"--lossless", "-o", dir / "lossless.mp4"}).status, 0);
  ASSERT_EQ(render({"-o", dir / "single.mp4"}).status, 0);
  for (const char *k : {"1/3", "2/3", "3/3"})
    ASSERT_EQ(render({"--segment", k, "-o", dir / ("part" + std::string(1, k[0]) + ".mp4")}).status, 0);
  ASSERT_EQ(render({"--join", dir / "part1.mp4", dir / "part2.mp4", dir / "part3.mp4", "-o", dir / "joined.mp4"}).status, 0);
  const std::vector<double> single = psnr(dir / "single.mp4", dir / "lossless.mp4", dir / "single.psnr");
  const std::vector<double> joined = psnr(dir / "joined.mp4", dir / "lossless.mp4", dir / "joined.psnr");
  ASSERT_EQ(single.size(), 49u);
  ASSERT_EQ(joined.size(), single.size());
  for (size_t i = 0; i < single.size(); ++i) EXPECT_NEAR(joined[i], single[i], 0.5) << "frame " << i;
}

TEST_F(RenderParts, JoinRefusesPartsThatDoNotMakeTheShow) {
  for (const char *k : {"1/3", "2/3", "3/3"})
    ASSERT_EQ(render({"--lossless", "--segment", k, "-o", dir / ("part" + std::string(1, k[0]) + ".mp4")}).status, 0);
  // A part cut short, its tag kept; a whole show; a part of a longer show.
  shell("ffmpeg -v error -y -i '" + dir / "part2.mp4" + "' -c copy -frames:v 5 -map_metadata 0 '" + dir / "short.mp4" + "'");
  ASSERT_EQ(render({"-o", dir / "whole.mp4"}).status, 0);
  ASSERT_EQ(render({"--hold", "2", "--segment", "1/3", "-o", dir / "other.mp4"}).status, 0);
  struct Case {
    std::vector<std::string> parts;
    const char *said;
  };
  const std::vector<Case> cases = {
      {{"part1.mp4", "part3.mp4"}, "no part holds frames 20:40"},
      {{"part1.mp4", "part2.mp4", "part2.mp4", "part3.mp4"}, "which overlap another part's"},
      {{"part1.mp4", "short.mp4", "part3.mp4"}, "short.mp4 should hold frames 20:40 (20) but holds 5"},
      {{"whole.mp4", "part2.mp4"}, "whole.mp4 is not a part of a show"},
      {{"other.mp4", "part2.mp4", "part3.mp4"}, "other.mp4 is a part of a show of"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.said);
    std::vector<std::string> a = {"--lossless", "--join"};
    for (const std::string &p : c.parts) a.push_back(dir / p);
    a.insert(a.end(), {"-o", dir / "joined.mp4"});
    const tools_test::RunResult r = render(a);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_FALSE(std::ifstream(dir / "joined.mp4").good());
  }
}

TEST_F(RenderParts, BadPartRequestsAreRefused) {
  const std::vector<std::pair<std::vector<std::string>, const char *>> cases = {
      {{"--segment", "0/3", "-o", dir / "p.mp4"}, "K must be 1 ... N"},
      {{"--segment", "4/4", "-o", dir / "p.mp4"}, "make at most 3 parts"},
      {{"--frames", "9:4", "-o", dir / "p.mp4"}, "END must be above FIRST"},
      {{"--frames", "0:99", "-o", dir / "p.mp4"}, "lies beyond the show's 49 frames"},
      {{"--frames", "0:9", "--join", dir / "p.mp4", "-o", dir / "p.mp4"}, "give one"},
  };
  for (const auto &[args, said] : cases) {
    SCOPED_TRACE(said);
    const tools_test::RunResult r = render(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
  }
  // Without a seed a RandomDot draws its stride from the clock: each part
  // would draw its own. A GIF does not join by copying.
  auto without = [&](const std::string &option, int values, const std::string &out) {
    std::vector<std::string> a = show({"--frames", "0:9", "-o", dir / out});
    const auto at = std::find(a.begin(), a.end(), option);
    a.erase(at, at + 1 + values);
    return run_render(a, dir.path);
  };
  for (const auto &[r, said] : {std::pair{without("--seed", 1, "p.mp4"), "give --seed N"},
                                std::pair{without("--audio", 1, "p.gif"), "written as .mp4, .webm or .y4m"}}) {
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
  }
}

// Ten minutes of two pictures under music: the joined sound is the single
// pass's, packet for packet, and ends with the video.
TEST(RenderPartsLong, SoundStaysInSyncOverTenMinutes) {
  ScratchDir dir;
  tools_test::write_png(dir / "a.png", tools_test::photo_like(16, 16, 1));
  tools_test::write_png(dir / "b.png", tools_test::photo_like(16, 16, 2));
  shell("cd '" + dir.path + "' && ffmpeg -v error -y -f lavfi -i sine=f=330:d=601:r=8000 music.wav");
  const std::vector<std::string> show = {dir / "a.png", dir / "b.png", "--hold", "299.5", "--fps", "2", "--audio",
                                         dir / "music.wav", "-q", "--lossless"};
  auto render = [&](std::vector<std::string> extra) {
    std::vector<std::string> a = show;
    a.insert(a.end(), extra.begin(), extra.end());
    return run_render(a, dir.path).status;
  };
  ASSERT_EQ(render({"-o", dir / "single.mp4"}), 0);
  for (const char *k : {"1/4", "2/4", "3/4", "4/4"})
    ASSERT_EQ(render({"--segment", k, "-o", dir / ("part" + std::string(1, k[0]) + ".mp4")}), 0);
  ASSERT_EQ(render({"--join", dir / "part1.mp4", dir / "part2.mp4", dir / "part3.mp4", dir / "part4.mp4", "-o",
                    dir / "joined.mp4"}),
            0);
  EXPECT_EQ(timestamps(dir / "joined.mp4", "a"), timestamps(dir / "single.mp4", "a"));
  EXPECT_EQ(timestamps(dir / "joined.mp4", "v"), timestamps(dir / "single.mp4", "v"));
  const std::string durations = shell("ffprobe -v error -show_entries stream=duration -of csv=p=0 '" + dir / "joined.mp4" + "'");
  EXPECT_EQ(durations, "600.000000\n600.000000\n");
}

}  // namespace
