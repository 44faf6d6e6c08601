// render_motion_test.cpp - moving stills through qel-render as a user runs
// them: a seeded show moves the same way every run, --at gives the frame the
// sequence shows, the still moves through its hold, and the show file's
// move settings are checked by line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture_files.h"
#include "support.h"

namespace {

using tools_test::run_render;
using tools_test::ScratchDir;

// A landscape photo (the output's size), a portrait and a panorama: auto
// zooms the first and pans the others.
class RenderMotion : public ::testing::Test {
 protected:
  void SetUp() override {
    tools_test::write_png(dir / "wide.png", tools_test::photo_like(64, 36, 1));
    tools_test::write_png(dir / "tall.png", tools_test::photo_like(30, 60, 2));
    tools_test::write_png(dir / "long.png", tools_test::photo_like(160, 40, 3));
  }
  std::vector<std::string> show(std::vector<std::string> extra) const {
    std::vector<std::string> a = {dir / "wide.png", dir / "tall.png", dir / "long.png", dir / "wide.png"};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }
  ScratchDir dir;
};

TEST_F(RenderMotion, ASeededShowMovesTheSameEveryRunAndAtIsItsFrame) {
  const std::vector<std::string> common = {"-e", "random", "--motion", "auto", "--hold", "0.3", "--transition",
                                           "0.2", "--fps", "10", "-q"};
  auto args = [&](const std::string &seed, const std::string &out) {
    std::vector<std::string> a = show(common);
    a.insert(a.end(), {"--seed", seed, "-o", out});
    return a;
  };
  for (const char *out : {"a.y4m", "b.y4m"}) ASSERT_EQ(run_render(args("5", dir / out), dir.path).status, 0);
  EXPECT_EQ(tools_test::read_text(dir / "a.y4m"), tools_test::read_text(dir / "b.y4m"));

  // 4 x 0.3 + 3 x 0.2 s at 10 frames/s: 18 frames.
  ScratchDir frames;
  ASSERT_EQ(run_render(args("5", frames / "f%02d.png"), dir.path).status, 0);
  ASSERT_EQ(frames.files().size(), 18u);
  std::vector<qel::Picture> sequence;
  for (const std::string &name : frames.files()) sequence.push_back(tools_test::read_png(frames / name));
  // The first picture zooms through its hold: no two of its frames alike.
  EXPECT_NE(sequence[0].rgb, sequence[1].rgb);
  EXPECT_NE(sequence[1].rgb, sequence[2].rgb);
  // A hold's frame and a change's, each alone, as the sequence shows them.
  for (int frame : {2, 4, 7, 17}) {
    std::vector<std::string> a = args("5", dir / "at.png");
    a.insert(a.end(), {"--at", std::to_string(frame / 17.0)});
    const tools_test::RunResult r = run_render(a, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tools_test::read_png(dir / "at.png").rgb, sequence[static_cast<size_t>(frame)].rgb) << "frame " << frame;
  }
}

TEST_F(RenderMotion, EveryMoveOfTheCommandLineAndTheShowFileRuns) {
  for (const char *motion : {"in", "out", "pan", "none"}) {
    const tools_test::RunResult r =
        run_render(show({"--motion", motion, "--zoom", "1.5", "--fit", "contain", "--motion-ease", "in-out", "--hold",
                         "0.2", "--transition", "0.1", "--fps", "10", "-q", "-o", dir / "m.gif"}),
                   dir.path);
    EXPECT_EQ(r.status, 0) << motion << ": " << r.err;
  }
  tools_test::write_text(dir / "show.txt",
                         "wide.png motion=in zoom=1.4 focus=0.2,0.8 effect=LRScroll\n"
                         "tall.png motion=pan\n"
                         "long.png\n");
  const tools_test::RunResult r = run_render({"--show", dir / "show.txt", "--fps", "10", "-q", "-o", dir / "s.webp"}, dir.path);
  EXPECT_EQ(r.status, 0) << r.err;

  const struct {
    const char *line, *says;
  } bad[] = {
      {"wide.png motion=sideways", "motion expects none, in, out, pan or auto"},
      {"wide.png zoom=0.5", "zoom must be 1 ... 8"},
      {"wide.png focus=0.5", "focus expects x,y"},
      {"wide.png focus=0.5,1.5", "focus's y must be 0 ... 1"},
  };
  // A clip plays as it is: a move on its line is refused.
  ASSERT_EQ(run_render({dir / "wide.png", dir / "tall.png", "--hold", "0.2", "--fps", "5", "-q", "-o", dir / "clip.gif"},
                       dir.path).status, 0);
  tools_test::write_text(dir / "clip.txt", "clip.gif motion=in\nwide.png\n");
  const tools_test::RunResult c = run_render({"--show", dir / "clip.txt", "-o", dir / "s.webp"}, dir.path);
  EXPECT_EQ(c.status, 2);
  EXPECT_NE(c.err.find("clip.txt line 1: motion, zoom and focus move a still picture; clip.gif is a clip"),
            std::string::npos) << c.err;
  for (const auto &b : bad) {
    tools_test::write_text(dir / "bad.txt", std::string(b.line) + "\ntall.png\n");
    const tools_test::RunResult e = run_render({"--show", dir / "bad.txt", "-o", dir / "s.webp"}, dir.path);
    EXPECT_EQ(e.status, 2);
    EXPECT_NE(e.err.find("bad.txt line 1: " + std::string(b.says)), std::string::npos) << e.err;
  }
  for (const std::vector<std::string> &flags :
       {std::vector<std::string>{"--motion", "spin"}, {"--zoom", "20"}, {"--motion-ease", "bounce"}}) {
    std::vector<std::string> a = show(flags);
    a.insert(a.end(), {"-o", dir / "x.webp"});
    const tools_test::RunResult e = run_render(a, dir.path);
    EXPECT_EQ(e.status, 2) << flags[0];
    EXPECT_NE(e.err.find(flags[0]), std::string::npos) << e.err;
  }
}

}  // namespace
