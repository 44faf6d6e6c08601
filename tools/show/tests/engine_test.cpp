// engine_test.cpp - a show's frames by range: any range [A, B) is exactly
// frames A to B - 1 of the whole show, also where it cuts a change's batch
// of frames drawn at once, and its last frame is marked as the range's last.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine.h"

namespace {

struct Played {
  std::vector<std::vector<uint8_t>> frames;
  std::vector<int> last;  // frames marked last
};

Played play(const qel::Module &module, show::FrameRange range, int jobs) {
  show::ShowInput in;
  in.width = 48, in.height = 32;
  in.pictures = {qel::builtin_picture("from", 48, 32), qel::builtin_picture("to", 48, 32),
                 qel::builtin_picture("from", 48, 32)};
  in.holds = {0.2, 0.1, 0.3};
  show::ChangeSpec wipe, dissolve;
  wipe.effect = "LRScroll", wipe.transition = 0.5;
  dissolve.effect = "PercentDot", dissolve.transition = 0.4;
  in.changes = {wipe, dissolve};
  in.jobs = jobs;
  std::vector<std::string> notes;
  show::Engine engine;
  EXPECT_TRUE(engine.prepare(module, in, notes));
  Played out;
  if (range.end == 0) range.end = engine.total_frames();
  EXPECT_TRUE(engine.render(range, [&](const uint8_t *rgb, bool last) -> qel::Status {
    if (last) out.last.push_back(static_cast<int>(out.frames.size()));
    out.frames.emplace_back(rgb, rgb + 48 * 32 * 3);
    return {};
  }));
  return out;
}

TEST(ShowEngine, ARangeIsThoseFramesOfTheWholeShow) {
  qel::Module module;
  ASSERT_TRUE(module.open(QEL_MODULE_PATH));
  const Played whole = play(module, {}, 4);
  const int total = static_cast<int>(whole.frames.size());
  ASSERT_EQ(total, 45);  // 0.6 s of holds and 0.9 s of changes at 30 frames a second
  EXPECT_EQ(whole.last, std::vector<int>{total - 1});
  // Within the first change (frames 6 ... 20), cutting its batches of 4; the
  // first frame alone; the last alone; from inside the first change on.
  for (const show::FrameRange r : {show::FrameRange{7, 14}, {0, 1}, {total - 1, total}, {18, total}}) {
    SCOPED_TRACE(std::to_string(r.first) + " to " + std::to_string(r.end));
    const Played part = play(module, r, 4);
    ASSERT_EQ(part.frames.size(), static_cast<size_t>(r.end - r.first));
    for (int i = r.first; i < r.end; ++i) EXPECT_EQ(part.frames[static_cast<size_t>(i - r.first)], whole.frames[i]) << i;
    EXPECT_EQ(part.last, std::vector<int>{r.end - r.first - 1});
  }
}

}  // namespace
