// frame_at_test.cpp - the plan and the frame at any time: what the forward
// sequence shows, MaskFade's two row parities, and order independence.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "frame_at_support.h"

namespace {

using frame_at_test::Case;
using frame_at_test::all_patterns;
using frame_at_test::keyed_to;

const qel::Ease kEases[] = {qel::Ease::linear, qel::Ease::in, qel::Ease::out, qel::Ease::in_out};

class FrameAt : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(module.open(QEL_MODULE_PATH).ok()); }
  qel::Module module;
};

// The plan ends on the very call on which Effect returns 0. The cascade at
// width 640 with "out" easing once planned 161 calls and ended at 151.
TEST_F(FrameAt, PlanHasExactlyTheCallsTheTransitionTakes) {
  std::vector<Case> cases = all_patterns();
  cases.push_back({"LRScroll cascade, 640 wide", 0, 2, 0, 0, 640, 4});
  for (const Case &c : cases)
    for (int depth : {16, 24, 32})
      for (qel::Ease ease : kEases)
        for (double elapsed : {1.0, 0.37}) {
          qel::Settings s = c.settings(depth);
          s.ease = ease, s.elapsed = elapsed;
          qel::Transition t;
          frame_at_test::Pictures p(c.width, c.height);
          ASSERT_TRUE(t.prepare(module, s, p.from, p.to, &p.mask).ok()) << c.name;
          const std::string what = c.name + " " + std::to_string(depth) + " " + qel::ease_name(ease) + " " +
                                   std::to_string(elapsed);
          EffectContext r = t.record();
          int calls = 0;
          for (const qel::PlannedCall &call : t.plan()) {
            r.elapsed = call.elapsed;
            const bool goes_on = module.effect(r) != 0;
            ++calls;
            if (calls < t.planned_frames()) {
              ASSERT_TRUE(goes_on) << what << ": ended early, at call " << calls << " of " << t.planned_frames();
              EXPECT_EQ(r.position, call.position) << what << " call " << calls;
            } else {
              EXPECT_FALSE(goes_on) << what << ": still going after the last planned call";
            }
          }
          EXPECT_EQ(t.plan().back().step, t.initialised().totalSteps) << what;
          if (ease == qel::Ease::linear) continue;
          // Easing reshapes time over the same number of calls.
          qel::Settings linear = s;
          linear.ease = qel::Ease::linear;
          qel::Transition l;
          ASSERT_TRUE(l.prepare(module, linear, p.from, p.to, &p.mask).ok());
          EXPECT_EQ(t.planned_frames(), l.planned_frames()) << what;
        }
}

// For the wipes and dissolves, the frame at i / N is the forward frame i
// byte for byte, eased or not, with whole and fractional elapsed.
TEST_F(FrameAt, EqualsTheForwardFramesOfWipesAndDissolves) {
  for (const Case &c : all_patterns()) {
    if (c.effect == 4) continue;
    for (int depth : {16, 24, 32})
      for (qel::Ease ease : {qel::Ease::linear, qel::Ease::in_out})
        for (double elapsed : {1.0, 0.37}) {
          qel::Settings s = c.settings(depth);
          s.ease = ease, s.elapsed = elapsed;
          frame_at_test::Pictures p(c.width, c.height);
          qel::Transition t;
          ASSERT_TRUE(t.prepare(module, s, p.from, p.to, &p.mask).ok()) << c.name;
          const int n = t.planned_frames();
          const std::vector<int> wanted = {0, 1, n / 3, n / 2 + 1, n - 1, n};
          const std::string what = c.name + " " + std::to_string(depth) + " " + qel::ease_name(ease) + " " +
                                   std::to_string(elapsed);
          int i = 0;
          qel::FrameBuffer at;
          do {
            if (std::find(wanted.begin(), wanted.end(), i) == wanted.end()) continue;
            ASSERT_TRUE(t.frame_at(static_cast<double>(i) / n, at).ok());
            ASSERT_EQ(at.bytes, t.frame().bytes) << what << ": frame " << i << " of " << n;
          } while ((++i, t.next_frame()));
          ASSERT_TRUE(t.ended()) << what;
          ASSERT_TRUE(t.frame_at(7.5, at).ok());
          EXPECT_EQ(at.bytes, t.frame().bytes) << what << ": past the end is the last frame";
        }
  }
}

// A frame is drawn in pieces: the wipes and dissolves through a probe row
// narrower than these pictures (the dissolves) or as wide (LRScroll), and
// MaskFade in bands of far fewer rows. For the wipes and dissolves the frame
// at i / N is still the forward frame i, drawn whole by the library. A
// MaskFade pixel's blend reads its own pixels and its row's parity alone, so
// a strip cut out of its frame is the frame of that strip of the pictures,
// narrow enough to go in a single band.
TEST_F(FrameAt, LargePicturesDrawnInPiecesEqualThemDrawnWhole) {
  const int width = 613, height = 291;
  frame_at_test::Pictures p(width, height, "noise", /*key_holes=*/true);
  const std::vector<Case> cases = {
      {"LRScroll blinds", 0, 0},        {"LRScroll cascade-reverse", 0, 3, 4}, {"TBScroll cascade", 1, 2, 5},
      {"PercentDot", 2},                {"RandomDot stride 5, tile 7", 3, 3, 7}, {"RandomDot stride 71, tile 180", 3, 20, 180},
  };
  for (const Case &c : cases)
    for (int depth : {16, 24, 32}) {
      qel::Transition t;
      ASSERT_TRUE(t.prepare(module, c.settings(depth), p.from, p.to, &p.mask).ok()) << c.name;
      const int n = t.planned_frames();
      const std::vector<int> wanted = {1, n / 3, n / 2 + 1, n - 1};
      qel::FrameBuffer at;
      for (int i = 0; t.next_frame();) {
        if (std::find(wanted.begin(), wanted.end(), ++i) == wanted.end()) continue;
        ASSERT_TRUE(t.frame_at(static_cast<double>(i) / n, at).ok());
        ASSERT_EQ(at.bytes, t.frame().bytes) << c.name << " " << depth << ": frame " << i << " of " << n;
      }
    }

  // The strip against the whole frame, also where the whole frame's bands
  // go out past the cache (1600 x 1000 at 32 bits, 6.4 MB).
  struct Whole {
    int width, height;
    std::vector<int> depths;
  };
  for (const Whole &w : {Whole{width, height, {16, 24, 32}}, Whole{1600, 1000, {32}}}) {
    frame_at_test::Pictures big(w.width, w.height, "noise", /*key_holes=*/true);
    const int strip_x = 301, strip_width = 40;
    frame_at_test::Pictures strip(strip_width, w.height);
    for (int y = 0; y < w.height; ++y) {
      std::copy_n(big.from.at(strip_x, y), 3 * strip_width, strip.from.at(0, y));
      std::copy_n(big.to.at(strip_x, y), 3 * strip_width, strip.to.at(0, y));
      std::copy_n(&big.mask.at(strip_x, y), strip_width, &strip.mask.at(0, y));
    }
    for (int spread : {1, 256, 700})
      for (int depth : w.depths) {
        qel::Settings s;
        s.effect = 4, s.depth = depth;
        ASSERT_TRUE(qel::spread_option(spread, s.option).ok());
        qel::Transition whole, cut;
        ASSERT_TRUE(whole.prepare(module, s, big.from, big.to, &big.mask).ok());
        ASSERT_TRUE(cut.prepare(module, s, strip.from, strip.to, &strip.mask).ok());
        for (double t : {0.2, 0.5, 0.51, 0.9}) {
          qel::FrameBuffer a, b;
          ASSERT_TRUE(whole.frame_at(t, a).ok());
          ASSERT_TRUE(cut.frame_at(t, b).ok());
          const int bytes = depth / 8;
          for (int y = 0; y < w.height; ++y)
            ASSERT_TRUE(std::equal(b.row(y), b.row(y) + strip_width * bytes, a.row(y) + strip_x * bytes))
                << w.width << " x " << w.height << " spread " << spread << " depth " << depth << " t " << t
                << " row " << y;
        }
      }
  }
}

TEST_F(FrameAt, FramesTooLargeForTheCacheEqualTheForwardFrames) {
  const int width = 1600, height = 1000;  // 6.4 MB at 32 bits
  frame_at_test::Pictures p(width, height, "noise");
  const std::vector<Case> cases = {{"LRScroll blinds", 0, 0}, {"LRScroll cascade-reverse", 0, 3, 4}, {"PercentDot", 2}};
  for (const Case &c : cases) {
    qel::Transition t;
    ASSERT_TRUE(t.prepare(module, c.settings(32), p.from, p.to, &p.mask).ok()) << c.name;
    const int n = t.planned_frames();
    qel::FrameBuffer at;
    for (int i = 0; t.next_frame();) {
      if (++i != n / 2 + 1 && i != n - 1) continue;
      ASSERT_TRUE(t.frame_at(static_cast<double>(i) / n, at).ok());
      ASSERT_EQ(at.bytes, t.frame().bytes) << c.name << ": frame " << i << " of " << n;
    }
  }
}

// MaskFade at t = 0 is FROM, at t = 1 TO wherever TO is not keyed, and the
// forward sequence's last frame is that same picture, at every spread
// (spread 1's upper threshold wraps from position 256 on).
TEST_F(FrameAt, MaskFadeBeginsOnFromAndEndsOnToAtEverySpread) {
  const int width = 29, height = 17;
  frame_at_test::Pictures p(width, height, "noise", /*key_holes=*/true);
  for (int spread : {1, 2, 3, 100, 256, 700})
    for (int depth : {16, 24, 32})
      for (double elapsed : {1.0, 0.1}) {  // 0.1: several calls between positions 256 and 257
        qel::Settings s;
        s.effect = 4, s.depth = depth, s.elapsed = elapsed;
        ASSERT_TRUE(qel::spread_option(spread, s.option).ok());
        qel::Transition t;
        ASSERT_TRUE(t.prepare(module, s, p.from, p.to, &p.mask).ok());
        const std::string what = "spread " + std::to_string(spread) + " depth " + std::to_string(depth) +
                                 " elapsed " + std::to_string(elapsed);
        qel::FrameBuffer at;
        ASSERT_TRUE(t.frame_at(0, at).ok());
        EXPECT_EQ(at.bytes, qel::to_frame(p.from, depth).bytes) << what;
        const qel::FrameBuffer expected = keyed_to(p, depth, s.key_rgb);
        ASSERT_TRUE(t.frame_at(1, at).ok());
        EXPECT_EQ(at.bytes, expected.bytes) << what;
        while (t.next_frame()) {
        }
        ASSERT_TRUE(t.ended()) << what;
        EXPECT_EQ(t.frame().bytes, expected.bytes) << what << ": the forward sequence's last frame";
      }
}

}  // namespace

namespace {

// Between FROM and TO at the level its mask value gives, and never back: at
// increasing t every channel moves only towards TO, a pixel whose start has
// not come shows FROM, and one 256 steps past its start shows TO.
TEST_F(FrameAt, MaskFadeMovesEveryPixelOnlyTowardsTo) {
  const int width = 31, height = 19;
  frame_at_test::Pictures p(width, height, "noise");
  for (int spread : {1, 40, 256, 600})
    for (int depth : {16, 32}) {
      qel::Settings s;
      s.effect = 4, s.depth = depth, s.elapsed = 0.3;
      ASSERT_TRUE(qel::spread_option(spread, s.option).ok());
      qel::Transition t;
      ASSERT_TRUE(t.prepare(module, s, p.from, p.to, &p.mask).ok());
      const qel::Picture from = qel::from_frame(qel::to_frame(p.from, depth)),
                         to = qel::from_frame(qel::to_frame(p.to, depth));
      const int n = t.planned_frames();
      std::vector<uint8_t> before = from.rgb;
      // Halfway between calls too, and every half call near the end, where
      // spread 1's threshold wraps (positions 256 ... 257).
      for (int half = 1; half <= 2 * n; half += half < 2 * n - 12 ? 7 : 1) {
        qel::FrameBuffer at;
        ASSERT_TRUE(t.frame_at(half / 2.0 / n, at).ok());
        const qel::Picture now = qel::from_frame(at);
        // t's whole step lies between those of the calls around it.
        auto step_after = [&](int call) { return call > 0 ? t.plan()[static_cast<size_t>(call - 1)].step : 0; };
        const int lowest = step_after(half / 2), highest = step_after((half + 1) / 2);
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x) {
            const int start = (p.mask.at(x, y) * spread) >> 8;
            for (int c = 0; c < 3; ++c) {
              const size_t k = (static_cast<size_t>(y) * width + x) * 3 + c;
              const int f = from.rgb[k], o = to.rgb[k], v = now.rgb[k], b = before[k];
              const std::string where = "spread " + std::to_string(spread) + " depth " + std::to_string(depth) +
 " half call " + std::to_string(half) + " at " + std::to_string(x) + "," +
                                        std::to_string(y);
              ASSERT_TRUE(std::min(f, o) <= v && v <= std::max(f, o)) << where;
              ASSERT_GE(std::abs(v - f), std::abs(b - f)) << where << ": stepped back";
              if (start > highest) {
                ASSERT_EQ(v, f) << where << ": not started";
              }
              if (lowest - start >= 256) {
                ASSERT_EQ(v, o) << where << ": done";
              }
            }
          }
        before = now.rgb;
      }
    }
}

// Frames asked for in any order, and again, are the same pictures.
TEST_F(FrameAt, FramesDoNotDependOnWhatWasRenderedBefore) {
  for (const Case &c : all_patterns()) {
    frame_at_test::Pictures p(c.width, c.height);
    qel::Settings s = c.settings(24);
    s.elapsed = 0.61;
    qel::Transition t;
    ASSERT_TRUE(t.prepare(module, s, p.from, p.to, &p.mask).ok()) << c.name;
    const double ts[] = {0.0, 0.1, 0.25, 0.333, 0.5, 0.77, 0.9, 1.0};
    std::vector<qel::FrameBuffer> in_order(std::size(ts));
    for (size_t i = 0; i < std::size(ts); ++i) ASSERT_TRUE(t.frame_at(ts[i], in_order[i]).ok());
    for (size_t i : {6u, 2u, 7u, 0u, 4u, 4u, 1u, 5u, 3u, 2u}) {
      qel::FrameBuffer again;
      ASSERT_TRUE(t.frame_at(ts[i], again).ok());
      EXPECT_EQ(again.bytes, in_order[i].bytes) << c.name << " t " << ts[i];
    }
  }
}

// One RandomDot transition dissolves in one order: each frame shows all of
// TO that the frame before showed, also once the calendar time would seed
// another stride (the library reseeds from time / 3 on every InitEffect).
TEST_F(FrameAt, RandomDotFramesBuildOnEachOtherAcrossReseeds) {
  const int width = 40, height = 24;
  qel::Picture from(width, height), to(width, height);
  std::fill(to.rgb.begin(), to.rgb.end(), uint8_t{255});  // TO differs from FROM everywhere
  qel::Settings s;
  s.effect = 3, s.depth = 32, s.block_size = 11;  // 121 steps, stride drawn
  qel::Transition t;
  ASSERT_TRUE(t.prepare(module, s, from, to, nullptr).ok());
  const int n = t.planned_frames();
  std::vector<qel::FrameBuffer> frames(static_cast<size_t>(n) + 1);
  const std::time_t seeded = std::time(nullptr) / 3;
  for (int i = 0; i <= n; ++i) {
    if (i == n / 2)
      while (std::time(nullptr) / 3 == seeded) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(t.frame_at(static_cast<double>(i) / n, frames[static_cast<size_t>(i)]).ok());
  }
  for (int i = 1; i <= n; ++i) {
    const auto &was = frames[static_cast<size_t>(i) - 1].bytes, &now = frames[static_cast<size_t>(i)].bytes;
    for (size_t b = 0; b < now.size(); ++b)
      if (was[b] == 255) {
        ASSERT_EQ(now[b], 255) << "frame " << i << " lost byte " << b << " of TO";
      }
  }
  EXPECT_EQ(frames.back().bytes, qel::to_frame(to, 32).bytes);
}

}  // namespace
