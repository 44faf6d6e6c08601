// hostile_shows_test.cpp - shows built to cost time or memory, or to turn the
// renderer against the files it reads: show files that are not text of a
// bounded size, clips that declare far more than they hold, outputs aimed
// at the files a show names. Each is refused with one line before a frame
// is drawn, and nothing is written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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

// Runs a shell command in `dir`, true on success.
bool shell(const std::string &dir, const std::string &command) {
  return std::system(("cd '" + dir + "' && " + command + " >/dev/null 2>&1").c_str()) == 0;
}

// The frames of a y4m file.
int y4m_frames(const std::string &path) {
  const std::string bytes = tools_test::read_text(path);
  int n = 0;
  for (size_t at = bytes.find("FRAME\n"); at != std::string::npos; at = bytes.find("FRAME\n", at + 6)) ++n;
  return n;
}

// Clips are local regular files, read as files; they last what their
// frames hold, measured in the stream the decoder reads, at the size the
// limits allow.
TEST_F(HostileShows, ClipsAreLocalFilesMeasuredByWhatTheyHold) {
  ASSERT_TRUE(shell(dir.path, "ffmpeg -v error -y -f lavfi -i testsrc=s=64x48:r=10:d=1 -c:v mpeg4 small.mkv"));
  // Its header made to declare 10^9 s: the Duration element (0x4489, an
  // 8-byte float of milliseconds).
  std::string mkv = tools_test::read_text(dir / "small.mkv");
  const size_t at = mkv.find("\x44\x89\x88");
  ASSERT_NE(at, std::string::npos);
  const double declared = 1e12;
  uint64_t bits;
  std::memcpy(&bits, &declared, 8);
  for (int i = 0; i < 8; ++i) mkv[at + 3 + static_cast<size_t>(i)] = static_cast<char>(bits >> (56 - 8 * i));
  tools_test::write_text(dir / "declared.mkv", mkv);
  ASSERT_EQ(::mkfifo((dir / "fifo.mp4").c_str(), 0600), 0);
  tools_test::write_text(dir / "concat:small.mkv", tools_test::read_text(dir / "small.mkv"));

  const std::vector<std::string> timing = {"--hold", "0.2", "--transition", "0.1", "--fps", "10", "-e", "PercentDot"};
  auto show = [&](const std::string &clip, std::vector<std::string> more) {
    std::vector<std::string> args = {dir / "a.png", clip, dir / "b.png"};
    args.insert(args.end(), timing.begin(), timing.end());
    args.insert(args.end(), more.begin(), more.end());
    return render(args);
  };
  // 0.3 + 1 + 0.3 - 2 x 0.1 s: 14 frames, whatever the header says; a file
  // whose name looks like a protocol is a file.
  for (const std::string clip : {dir / "declared.mkv", dir / "concat:small.mkv"}) {
    SCOPED_TRACE(clip);
    const RunResult r = show(clip, {"-o", out / "s.y4m"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(y4m_frames(out / "s.y4m"), 14);
  }
  ::unlink((out / "s.y4m").c_str());
  const struct {
    std::string clip;
    std::vector<std::string> more;
    std::string message;
  } refused[] = {
      {"http://127.0.0.1:1/small.mp4", {}, "cannot read the clip http://127.0.0.1:1/small.mp4: not a file; clips and sound are read from local files, never URLs or protocols"},
      {"concat:a.mp4|b.mp4", {}, "cannot read the clip concat:a.mp4|b.mp4: not a file"},
      {dir / "fifo.mp4", {}, "cannot read the clip " + (dir / "fifo.mp4") + ": not a regular file"},
      {dir / "small.mkv", {"--audio", dir / "fifo.mp4"}, "cannot read the audio track " + (dir / "fifo.mp4") + ": not a regular file"},
      {dir / "small.mkv", {"--audio", "http://127.0.0.1:1/a.wav"}, "never URLs or protocols"},
      {dir / "small.mkv", {"--audio", dir / "b.png"}, "the audio track " + (dir / "b.png") + " holds no sound"},
      {dir / "small.mkv", {"--max-pixels", "100"}, "small.mkv is 64x48: too large: at most 100 pixels"},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> more = c.more;
    more.insert(more.end(), {"-o", out / "s.mp4"});
    const RunResult r = show(c.clip, more);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(lines_of(r.err), 1) << r.err;
    EXPECT_TRUE(out.files().empty());
  }
}

// Clips are known by their content, as ffprobe reads them, not by their
// names; a file that is neither kind is refused naming both.
TEST_F(HostileShows, ClipsAreKnownByContent) {
  ASSERT_TRUE(shell(dir.path, "ffmpeg -v error -y -f lavfi -i testsrc=s=32x24:r=25:d=1 -c:v mpeg1video clip.mpg && "
                              "cp clip.mpg clip.dat && printf 'not a picture' > notes.txt"));
  for (const char *clip : {"clip.mpg", "clip.dat"}) {
    SCOPED_TRACE(clip);
    const RunResult r = render({dir / "a.png", dir / clip, "--hold", "0.2", "--transition", "0.1", "--fps", "10", "-o",
                                out / "s.y4m"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(y4m_frames(out / "s.y4m"), 12);  // 0.3 + 1 - 0.1 s
  }
  const RunResult r = render({dir / "a.png", dir / "notes.txt", dir / "b.png", "-o", out / "t.y4m"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("notes.txt is neither a picture that can be read (PNG, JPEG, WebP or GIF) nor a clip ffmpeg can read"),
            std::string::npos)
      << r.err;
}

// The output's folder removed while the show is written is found at the
// next frame: here by an ffmpeg that removes it as the clip comes due
// (after the output was opened, before the clip's first frame).
TEST_F(HostileShows, ARemovedOutputFolderIsFoundAtOnce) {
  ASSERT_TRUE(shell(dir.path, "ffmpeg -v error -y -f lavfi -i testsrc=s=32x24:r=10:d=1 -c:v mpeg4 clip.mkv"));
  const std::string folder = out / "shows";
  ScratchDir::make(folder);
  ScratchDir bin;
  tools_test::write_text(bin / "ffmpeg", "#!/bin/sh\nrm -rf '" + folder + "'\nexec /usr/bin/ffmpeg \"$@\"\n");
  ASSERT_EQ(::chmod((bin / "ffmpeg").c_str(), 0755), 0);
  const RunResult r = tools_test::run_render(
      {dir / "a.png", dir / "clip.mkv", dir / "b.png", "--hold", "0.2", "--transition", "0.1", "--fps", "10", "-e",
       "PercentDot", "-q", "-o", folder + "/s.y4m"},
      out.path, bin.path + ":/usr/bin:/bin");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("the output's folder " + folder + "/ was removed while the show was written (at frame 3 of 14)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(lines_of(r.err), 1) << r.err;
}

// A file of two video streams, the second its default: the probe and the
// decoder read the same (the first), so its frames are what they are, not
// the other stream's bytes cut to the first one's size.
TEST_F(HostileShows, ProbeAndDecoderReadOneStream) {
  ASSERT_TRUE(shell(dir.path, "ffmpeg -v error -y -f lavfi -i color=c=red:s=16x16:r=10:d=1 -f lavfi -i "
                              "color=c=blue:s=320x240:r=10:d=1 -map 0 -map 1 -c:v ffv1 -disposition:v:0 0 "
                              "-disposition:v:1 default two.mkv"));
  const RunResult r = render({dir / "two.mkv", dir / "a.png", "--hold", "0.2", "--transition", "0.1", "--fps", "10",
                              "-e", "PercentDot", "-o", out / "f%04d.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  const qel::Picture frame = tools_test::read_png(out / "f0003.png");
  ASSERT_EQ(frame.width, 16);
  for (size_t i = 0; i < frame.rgb.size(); i += 3) {
    EXPECT_GT(frame.rgb[i], 200);
    EXPECT_LT(frame.rgb[i + 2], 60);
  }
}

// The output's rate is --fps, else a video clip's constant rate; never the
// mean of an animated GIF's varying delays.
TEST_F(HostileShows, AGifClipDoesNotSetTheShowsRate) {
  // The two-picture form holds its first and last frames: uneven delays.
  qel::Picture inverse = hostile::shaded(32, 24);
  for (uint8_t &v : inverse.rgb) v = static_cast<uint8_t>(255 - v);
  tools_test::write_png(dir / "c.png", inverse);
  ASSERT_EQ(render({dir / "a.png", dir / "c.png", "-e", "0", "-o", dir / "anim.gif"}).status, 0);
  const RunResult r = render({dir / "anim.gif", dir / "a.png", "-o", out / "s.mp4"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::unique_ptr<FILE, int (*)(FILE *)> pipe(
      popen(("ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 '" + (out / "s.mp4") + "'")
                .c_str(),
            "r"),
      pclose);
  char rate[64] = {0};
  ASSERT_TRUE(pipe && fgets(rate, sizeof rate, pipe.get()));
  EXPECT_STREQ(rate, "30/1\n");
}

// A show's peak memory, measured process-wide (the child's largest resident
// set): it holds two items at a time (the one playing and the next), so 201
// lines naming one 1024 x 1024 picture cost what three do; and its drawing
// buffers are made as they are used and bounded (512 MiB) whatever --jobs
// asks, so a clip on a 4096 x 4096 canvas costs as much at --jobs 16 as
// at 1. (Before: 2.2 GB for the 201 lines; 1.34 GB, not 0.60, at --jobs 16.)
// A moving still is read, and its pyramid built, when due too.
TEST_F(HostileShows, PeakMemoryDoesNotGrowWithItemsOrJobs) {
  if (tools_test::kSanitized) GTEST_SKIP() << "the sanitizers' memory says nothing of the program's";
  qel::Picture big = hostile::shaded(1024, 1024);
  tools_test::write_png(dir / "big.png", big);
  auto show_of = [&](int lines, const char *motion) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += "big.png\n";
    tools_test::write_text(dir / "many.txt", text);
    const RunResult r = render({"--show", dir / "many.txt", "--hold", "0", "--transition", "0.04", "--fps", "25", "-e",
                                "PercentDot", "--motion", motion, "--sheet", "4", "-o", out / "sheet.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.peak_bytes;
  };
  const uint64_t three = show_of(3, "none"), many = show_of(201, "none");
  EXPECT_LT(many, three + three / 2) << three << " then " << many;  // 2.2 GB held them all
  EXPECT_LT(many, 400ull << 20);
  const uint64_t three_moving = show_of(3, "in"), many_moving = show_of(41, "in");
  EXPECT_LT(many_moving, three_moving + three_moving / 2) << three_moving << " then " << many_moving;

  tools_test::write_text(dir / "canvas.webp", hostile::webp_frame_bomb(4096, 1, 1000));
  auto clip_show = [&](const char *jobs) {
    const RunResult r = render({dir / "canvas.webp", dir / "a.png", "--hold", "0.5", "--transition", "0.5", "--fps", "2",
                                "--jobs", jobs, "--format", "y4m", "-o", "/dev/null"});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.peak_bytes;
  };
  const uint64_t one = clip_show("1"), sixteen = clip_show("16");
  EXPECT_LT(sixteen, one + one / 4) << one << " then " << sixteen;  // 1.34 GB for 0.60
  EXPECT_LT(sixteen, 1ull << 30);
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

// Threads the system will not start (here: 64 stacks of 8 MB under a
// 256 MB address-space cap) are drawn and encoded without, where the show
// ended in an abort: it is made, or (when the threads it did start took
// the memory) refused in one line.
TEST_F(HostileShows, ThreadsTheSystemRefusesAreDoneWithout) {
  if (tools_test::kSanitized) GTEST_SKIP() << "no address-space cap under the sanitizers";
  for (const char *output : {"s.webp", "f%02d.png"}) {
    SCOPED_TRACE(output);
    const RunResult r = tools_test::run_render_capped({dir / "a.png", dir / "b.png", dir / "a.png", "--hold", "0.1",
                                                       "--transition", "1", "--fps", "30", "-e", "PercentDot", "--jobs",
                                                       "64", "-q", "-o", out / output},
                                                      out.path, 256ull << 20);
    EXPECT_TRUE(r.status == 0 || (r.status == 2 && r.err.find("out of memory") != std::string::npos)) << r.err;
    EXPECT_LE(lines_of(r.err), 1) << r.err;
  }
}

}  // namespace
