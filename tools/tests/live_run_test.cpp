// live_run_test.cpp - a live run into the host's own output, against the
// forward sequence of the same plan.
#include <gtest/gtest.h>

#include <cstring>

#include "frame_at_support.h"

namespace {

using frame_at_test::Case;

// Given the plan's elapsed call by call, a live run into an output of a
// wider pitch than the pictures' shows the forward frames byte for byte,
// MaskFade's last frame (the frame at t = 1) included, and ends on the
// same call; nothing is written past the pictures' own pitch (TBScroll
// copies TO's rows whole, padding and all).
TEST(LiveRun, ShowsTheForwardFramesInTheHostsOwnOutput) {
  qel::Module module;
  ASSERT_TRUE(module.open(QEL_MODULE_PATH).ok());
  for (const Case &c : frame_at_test::all_patterns())
    for (int depth : {16, 24, 32}) {
      qel::Settings s = c.settings(depth);
      s.elapsed = 2.5;
      frame_at_test::Pictures p(c.width, c.height);
      // The forward frames first: one forward MaskFade at a time plays on a
      // library, the live run's too.
      std::vector<qel::FrameBuffer> frames;
      std::vector<float> elapsed;
      int stride = 0;
      {
        qel::Transition forward;
        ASSERT_TRUE(forward.prepare(module, s, p.from, p.to, &p.mask).ok()) << c.name;
        stride = forward.initialised().stride;
        for (const qel::PlannedCall &call : forward.plan()) elapsed.push_back(call.elapsed);
        while (forward.next_frame()) frames.push_back(forward.frame());
        ASSERT_TRUE(forward.ended()) << c.name;
      }
      const qel::FrameBuffer from = qel::to_frame(p.from, depth), to = qel::to_frame(p.to, depth);
      qel::ViewTransition live;
      ASSERT_TRUE(live.prepare(module, s, c.width, c.height, &p.mask).ok()) << c.name;
      // RandomDot: the live run's stride is the forward run's.
      if (c.effect == 3) ASSERT_EQ(live.initialised().stride, stride) << c.name;
      const int pitch = from.pitch + 12, row = c.width * depth / 8;
      std::vector<uint8_t> out(static_cast<size_t>(pitch) * c.height, 0xA5);
      for (int y = 0; y < c.height; ++y) std::memcpy(out.data() + static_cast<size_t>(y) * pitch, from.row(y), row);
      const bool fade = c.effect == 4;
      const qel::FrameBuffer &src = fade ? from : to;
      // The record points at the pictures as the host holds them: for the
      // wipes and dissolves only TO is read, and FROM is the output's start.
      ASSERT_TRUE(live.begin_live({from.bytes.data(), from.pitch}, {fade ? to.bytes.data() : src.bytes.data(), to.pitch},
                                  {out.data(), pitch})
                      .ok())
          << c.name;
      bool more = true;
      size_t calls = 0;
      while (more && calls < frames.size()) {
        more = live.live_call(elapsed[calls]);
        const qel::FrameBuffer &want = frames[calls++];
        for (int y = 0; y < c.height; ++y) {
          const uint8_t *got = out.data() + static_cast<size_t>(y) * pitch;
          ASSERT_EQ(std::memcmp(got, want.row(y), row), 0)
              << c.name << " depth " << depth << " call " << calls << " row " << y;
          for (int x = to.pitch; x < pitch; ++x) ASSERT_EQ(got[x], 0xA5) << c.name << ": wrote past row " << y;
        }
      }
      EXPECT_FALSE(more) << c.name << ": the live run goes on after the forward run ended";
      EXPECT_EQ(calls, frames.size()) << c.name;
      EXPECT_FALSE(live.live_call(1.0)) << c.name << ": a call after the end";
    }
}

}  // namespace
