// hostile_shows_test.cpp - shows built to cost time or memory, or to turn the
// renderer against the files it reads: show files that are not text of a
// bounded size, clips that declare far more than they hold, outputs aimed
// at the files a show names. Each is refused with one line before a frame
// is drawn, and nothing is written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "hostile_pictures.h"
#include "support.h"

namespace {

using tools_test::RunResult;
using tools_test::ScratchDir;

int lines_of(const std::string &text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

class HostileShows : public ::testing::Test {
 protected:
  void SetUp() override {
    tools_test::write_png(dir / "a.png", hostile::shaded(32, 24));
    tools_test::write_png(dir / "b.png", hostile::shaded(32, 24));
  }
  // qel-render in a fresh folder of its own, whose files the test checks.
  RunResult render(std::vector<std::string> args) {
    args.push_back("--quiet");
    return tools_test::run_render(args, out.path);
  }
  ScratchDir dir, out;
};

// A show file is a regular file of text of a bounded size; what a message
// repeats of it is cut short.
TEST_F(HostileShows, ShowFilesAreBoundedText) {
  ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
  tools_test::write_text(dir / "big.txt", "a.png\nb.png\n" + std::string(2 << 20, '#'));
  const std::string long_path(50 << 10, 'x');
  const struct {
    std::string show, text, message;
  } cases[] = {
      {"/dev/zero", "", "cannot read the show file /dev/zero: not a regular file"},
      {dir / "fifo.txt", "", "cannot read the show file " + (dir / "fifo.txt") + ": not a regular file"},
      {dir / "big.txt", "", "too large: 2097164 bytes, at most 1048576"},
      {dir.path, "", "--show takes a show file, and " + dir.path + " is a folder"},
      {dir / "nul.txt", std::string("a.png\nb.png\0.png\n", 17), "nul.txt line 2: holds a NUL byte"},
      {dir / "long.txt", long_path + "\nb.png\n", "long.txt line 1: is 51200 bytes long; a line holds at most 8192"},
      {dir / "value.txt", "a.png hold=" + std::string(3000, '9') + "\nb.png\n",
       "hold must be 0 ... 3600, got 999999999999999999999999999999999999999999999999999999999999... (3000 bytes)"},
      {dir / "block.txt", "a.png block-size=99999999999999999999999\nb.png\n",
       "block-size must be 0 ... 32767, got 99999999999999999999999"},
      {dir / "effect.txt", "a.png effect=" + std::string(5000, 'E') + "\nb.png\n",
       "effect is 5000 bytes long; a value holds at most 4096"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    if (!c.text.empty()) tools_test::write_text(c.show, c.text);
    const RunResult r = render({"--show", c.show, "-o", out / "s.webp"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(lines_of(r.err), 1) << r.err;
    EXPECT_LT(r.err.size(), 400u);
    EXPECT_TRUE(out.files().empty());
  }
  // An editor's byte order mark is not part of the first path.
  tools_test::write_text(dir / "bom.txt", "\xEF\xBB\xBF" "a.png hold=0.1\nb.png hold=0.1\n");
  const RunResult r = render({"--show", dir / "bom.txt", "--transition", "0.1", "--fps", "10", "-o", out / "s.webp"});
  EXPECT_EQ(r.status, 0) << r.err;
}

// The output never replaces a file the show reads: the show file itself
// (by its name or through a link) or a mask one of its lines names.
TEST_F(HostileShows, OutputSparesEveryFileTheShowNames) {
  const std::string show = "a.png effect=MaskFade mask=" + (dir / "m.webp") + "\nb.png\n";
  tools_test::write_text(dir / "show", show);
  tools_test::write_text(dir / "show.txt", show);
  ASSERT_EQ(::symlink((dir / "show.txt").c_str(), (out / "link.webp").c_str()), 0);
  qel::GreyPicture mask(32, 24);
  for (size_t i = 0; i < mask.grey.size(); ++i) mask.grey[i] = static_cast<uint8_t>(i);
  tools_test::write_grey_png(dir / "m.webp", mask);  // a PNG, known by its content
  const std::string mask_bytes = tools_test::read_text(dir / "m.webp");
  const struct {
    std::vector<std::string> args;
    std::string victim;
  } cases[] = {
      {{"--show", dir / "show", "--format", "webp", "-o", dir / "show"}, dir / "show"},
      {{"--show", dir / "show.txt", "-o", out / "link.webp"}, dir / "show.txt"},
      {{"--show", dir / "show.txt", "-o", dir / "m.webp"}, dir / "m.webp"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.victim);
    const RunResult r = render(c.args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("writing it would destroy it"), std::string::npos) << r.err;
  }
  EXPECT_EQ(tools_test::read_text(dir / "show"), show);
  EXPECT_EQ(tools_test::read_text(dir / "show.txt"), show);
  EXPECT_EQ(tools_test::read_text(dir / "m.webp"), mask_bytes);
  // The mask itself plays.
  EXPECT_EQ(render({"--show", dir / "show.txt", "--fps", "10", "--hold", "0.1", "-o", out / "s.webp"}).status, 0);
}

// A clip that declares hours in a few bytes plays no longer than a budget
// of its size, and the whole show's frames are counted against
// --max-frames before a frame is drawn, not only its changes'.
TEST_F(HostileShows, AShowsFramesAreCountedBeforeAFrameIsDrawn) {
  // One 1 x 1 frame of 16,777,215 ms: 503,316 frames at 30 frames/s.
  const std::string endless = hostile::webp_frame_bomb(1, 1, 16777215);
  tools_test::write_text(dir / "endless.webp", endless);
  RunResult r = render({dir / "a.png", dir / "endless.webp", dir / "b.png", "--max-frames", "1000000", "-o", out / "s.y4m"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("endless.webp plays for 16777.2 s in " + std::to_string(endless.size()) +
                       " bytes, longer than a file of that size is played for (60."),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(out.files().empty());
  // Within its budget, a clip's frames count with the rest.
  tools_test::write_text(dir / "long.webp", hostile::webp_frame_bomb(1, 1, 50000));
  r = render({dir / "a.png", dir / "long.webp", dir / "b.png", "--max-frames", "1000", "-o", out / "s.y4m"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("the show would take 1620 frames (54 s at 30 frames/s), above the limit of 1000; shorten it or lift "
                       "the limit with --max-frames"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(out.files().empty());
  // --max-frames bounds the whole show: 3 x 2 s + 2 x 1 s at 30 frames/s is 240.
  r = render({dir / "a.png", dir / "b.png", dir / "a.png", "--max-frames", "239", "-o", out / "s.y4m"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("the show would take 240 frames (8 s at 30 frames/s), above the limit of 239"), std::string::npos)
      << r.err;
  EXPECT_EQ(render({dir / "a.png", dir / "b.png", dir / "a.png", "--max-frames", "240", "-o", out / "s.y4m"}).status, 0);
}

// Memory running out is one line and status 2, never an abort: a show at
// the largest size under an address-space cap below what its frames need.
TEST_F(HostileShows, RunningOutOfMemoryIsOneLine) {
  if (tools_test::kSanitized) GTEST_SKIP() << "no address-space cap under the sanitizers";
  const RunResult r = tools_test::run_render_capped(
      {dir / "a.png", dir / "b.png", dir / "a.png", "--size", "4096x4096", "--hold", "0.1", "--transition", "0.1",
       "--fps", "10", "-o", out / "s.y4m"},
      out.path, 160ull << 20);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("out of memory"), std::string::npos) << r.err;
  EXPECT_EQ(lines_of(r.err), 1) << r.err;
  EXPECT_TRUE(out.files().empty());
}

}  // namespace
