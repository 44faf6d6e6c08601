// frame_at_share_test.cpp - transitions sharing one loaded library: MaskFade's
// module-wide state under a live forward fade, frames from many threads, and
// transitions whose pictures come with every frame.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "frame_at_support.h"

namespace {

using frame_at_test::Case;

class SharedLibrary : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(module.open(QEL_MODULE_PATH).ok()); }
  qel::Module module;
};

qel::Settings mask_fade(int spread, double elapsed = 1.0) {
  qel::Settings s;
  s.effect = 4, s.elapsed = elapsed;
  EXPECT_TRUE(qel::spread_option(spread, s.option).ok());
  return s;
}

std::vector<std::vector<uint8_t>> forward_frames(qel::Transition &t) {
  std::vector<std::vector<uint8_t>> frames;
  while (t.next_frame()) frames.push_back(t.frame().bytes);
  return frames;
}

// A forward MaskFade needs the library's level table, pending threshold
// and row parity for its whole life. Others' frame_at and prepare run beside
// it without changing one of its frames, and a second forward fade on the
// same library (also through a second Module on the same file) is refused.
// Both runs start on the even rows, whatever ran before them.
TEST_F(SharedLibrary, ALiveForwardMaskFadeKeepsItsFramesAndRefusesASecond) {
  frame_at_test::Pictures p(33, 21, "noise");
  for (const auto &[spread, elapsed] : {std::pair{100, 1.0}, std::pair{1, 0.1}}) {
  qel::Transition alone;
  ASSERT_TRUE(alone.prepare(module, mask_fade(spread, elapsed), p.from, p.to, &p.mask).ok());
  const auto expected = forward_frames(alone);
  ASSERT_TRUE(alone.ended());

  qel::Module same_file;
  ASSERT_TRUE(same_file.open(QEL_MODULE_PATH).ok());
  qel::Transition live, other, second;
  ASSERT_TRUE(live.prepare(module, mask_fade(spread, elapsed), p.from, p.to, &p.mask).ok());
  ASSERT_TRUE(other.prepare(module, mask_fade(30), p.from, p.to, &p.mask).ok());
  ASSERT_TRUE(live.start().ok());
  ASSERT_TRUE(second.prepare(same_file, mask_fade(1), p.from, p.to, &p.mask).ok());
  const qel::Status refused = second.start();
  EXPECT_FALSE(refused.ok());
  EXPECT_NE(refused.message().find("another MaskFade"), std::string::npos) << refused.message();
  EXPECT_FALSE(second.next_frame());
  EXPECT_FALSE(second.status().ok());

  size_t i = 0;
  qel::FrameBuffer scratch;
  while (live.next_frame()) {
    ASSERT_LT(i, expected.size());
    EXPECT_EQ(live.frame().bytes, expected[i]) << "spread " << spread << " frame " << i + 1;
    ++i;
    // Between its calls: a frame of another spread, one of its own, a
    // fresh preparation (each InitEffect refills the level table and resets
    // the pending threshold; each drawing call flips the row parity).
    ASSERT_TRUE(other.frame_at(static_cast<double>(i % 7) / 7, scratch).ok());
    ASSERT_TRUE(live.frame_at(0.9, scratch).ok());
    if (i % 5 == 0) {
      ASSERT_TRUE(second.prepare(same_file, mask_fade(700), p.from, p.to, &p.mask).ok());
    }
  }
  EXPECT_TRUE(live.ended());
  EXPECT_EQ(i, expected.size());
  // Once it has ended the library is free again.
  ASSERT_TRUE(second.prepare(same_file, mask_fade(1), p.from, p.to, &p.mask).ok());
  EXPECT_TRUE(second.start().ok());
  }
}

// A forward fade let go before its end, destroyed or prepared again, frees
// the library, and nothing reads its record afterwards (ASan would see a
// destroyed fade's record being put back).
TEST_F(SharedLibrary, AForwardFadeLetGoBeforeItsEndFreesTheLibrary) {
  frame_at_test::Pictures p(20, 12, "radial");
  qel::Transition other, waiting;
  ASSERT_TRUE(other.prepare(module, mask_fade(300), p.from, p.to, &p.mask).ok());
  ASSERT_TRUE(waiting.prepare(module, mask_fade(50), p.from, p.to, &p.mask).ok());
  auto live = std::make_unique<qel::Transition>();
  ASSERT_TRUE(live->prepare(module, mask_fade(1, 0.1), p.from, p.to, &p.mask).ok());
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(live->next_frame());  // past position 256
  EXPECT_FALSE(waiting.start().ok());
  live.reset();
  qel::FrameBuffer f;
  ASSERT_TRUE(other.frame_at(0.5, f).ok());
  qel::Transition again;
  ASSERT_TRUE(again.prepare(module, mask_fade(50), p.from, p.to, &p.mask).ok());
  ASSERT_TRUE(again.next_frame());
  ASSERT_TRUE(again.prepare(module, mask_fade(60), p.from, p.to, &p.mask).ok());
  ASSERT_TRUE(other.frame_at(0.5, f).ok());
  qel::Transition last;
  ASSERT_TRUE(last.prepare(module, mask_fade(70), p.from, p.to, &p.mask).ok());
  EXPECT_TRUE(last.start().ok());
}

// Eight threads draw frames of every effect from shared transitions, in
// different orders, while a forward MaskFade plays on the same library:
// every picture equals the one drawn alone.
TEST_F(SharedLibrary, FramesFromEightThreadsEqualFramesDrawnAlone) {
  const std::vector<Case> cases = frame_at_test::all_patterns();
  frame_at_test::Pictures p(48, 30, "noise", true);
  std::vector<std::unique_ptr<qel::Transition>> shared;
  const double ts[] = {0.0, 0.13, 0.5, 0.61, 0.98, 1.0};
  std::vector<std::vector<std::vector<uint8_t>>> expected;
  for (const Case &c : cases) {
    shared.push_back(std::make_unique<qel::Transition>());
    qel::Settings s = c.settings(32);
    s.elapsed = 0.7;
    ASSERT_TRUE(shared.back()->prepare(module, s, p.from, p.to, &p.mask).ok()) << c.name;
    expected.emplace_back();
    for (double t : ts) {
      qel::FrameBuffer f;
      ASSERT_TRUE(shared.back()->frame_at(t, f).ok());
      expected.back().push_back(f.bytes);
    }
  }
  qel::Transition reference, live;
  ASSERT_TRUE(reference.prepare(module, mask_fade(200, 0.5), p.from, p.to, &p.mask).ok());
  const auto forward = forward_frames(reference);
  ASSERT_TRUE(live.prepare(module, mask_fade(200, 0.5), p.from, p.to, &p.mask).ok());

  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int thread = 0; thread < 8; ++thread)
    threads.emplace_back([&, thread] {
      qel::FrameBuffer f;
      for (int round = 0; round < 3; ++round)
        for (size_t k = 0; k < cases.size(); ++k) {
          const size_t c = (k + static_cast<size_t>(thread)) % cases.size();
          const size_t i = (k + static_cast<size_t>(thread + round)) % std::size(ts);
          if (!shared[c]->frame_at(ts[i], f).ok() || f.bytes != expected[c][i]) ++mismatches;
        }
    });
  size_t i = 0;
  while (live.next_frame())
    if (i >= forward.size() || live.frame().bytes != forward[i++]) ++mismatches;
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(i, forward.size());
}

// A transition whose pictures come with every frame: the host's own
// buffers, pitches wider than a row, no padding written but what TBScroll
// copies from TO, and the same pictures as a transition that holds its
// pictures.
TEST_F(SharedLibrary, PicturesPerFrameDrawLikeHeldPictures) {
  const int width = 27, height = 15, depth = 24, row = width * 3, pitch = row + 13;
  frame_at_test::Pictures p(width, height, "radial", true);
  auto padded = [&](const qel::FrameBuffer &f, uint8_t fill) {
    std::vector<uint8_t> out(static_cast<size_t>(pitch) * height, fill);
    for (int y = 0; y < height; ++y) std::copy(f.row(y), f.row(y) + row, out.begin() + static_cast<ptrdiff_t>(y) * pitch);
    return out;
  };
  const std::vector<uint8_t> from = padded(qel::to_frame(p.from, depth), 0xA5), to = padded(qel::to_frame(p.to, depth), 0x5A);
  for (const Case &c : frame_at_test::all_patterns()) {
    qel::Settings s = c.settings(depth);
    s.elapsed = 0.8;
    qel::Transition held;
    qel::ViewTransition per_frame;
    ASSERT_TRUE(held.prepare(module, s, p.from, p.to, &p.mask).ok()) << c.name;
    ASSERT_TRUE(per_frame.prepare(module, s, width, height, &p.mask).ok()) << c.name;
    EXPECT_EQ(per_frame.planned_frames(), held.planned_frames()) << c.name;
    for (double t : {0.0, 0.3, 0.75, 1.0}) {
      qel::FrameBuffer want;
      ASSERT_TRUE(held.frame_at(t, want).ok());
      std::vector<uint8_t> out(from.size(), 0xEE);
      const qel::Status st = per_frame.frame_at(t, {from.data(), pitch}, {to.data(), pitch}, {out.data(), pitch});
      ASSERT_TRUE(st.ok()) << c.name << ": " << st.message();
      for (int y = 0; y < height; ++y) {
        const uint8_t *got = out.data() + static_cast<ptrdiff_t>(y) * pitch;
        ASSERT_TRUE(std::equal(got, got + row, want.row(y))) << c.name << " t " << t << " row " << y;
        // TBScroll copies whole rows of TO, padding and all; nothing else
        // touches the padding.
        const bool whole_rows = c.effect == 1;
        ASSERT_TRUE(std::all_of(got + row, got + pitch, [&](uint8_t b) { return b == 0xEE || (whole_rows && b == 0x5A); }))
            << c.name << " row " << y;
      }
    }
  }
  // Views it cannot draw from, and a layout of another depth, said plainly.
  qel::ViewTransition per_frame;
  ASSERT_TRUE(per_frame.prepare(module, mask_fade(256), width, height, &p.mask).ok());
  std::vector<uint8_t> out(from.size());
  EXPECT_FALSE(per_frame.frame_at(0.5, {from.data(), row - 1}, {to.data(), pitch}, {out.data(), pitch}).ok());
  EXPECT_FALSE(per_frame.frame_at(0.5, {from.data(), pitch}, {nullptr, pitch}, {out.data(), pitch}).ok());
  qel::KeyLayout rgba = qel::key_layout(32, 0xFF00FF);
  qel::Settings s24 = mask_fade(256);
  s24.depth = 24;
  EXPECT_FALSE(per_frame.prepare(module, s24, width, height, &p.mask, &rgba).ok())
      << "a 32-bit layout for a 24-bit transition";
}

}  // namespace
