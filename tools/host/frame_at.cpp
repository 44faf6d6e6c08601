// frame_at.cpp - the frame at any time t, built afresh from FROM and TO.
//
// The effects draw incrementally, and a single call from position 0 draws
// every step that has fallen due by its new position. So the frame at t is
// FROM, a fresh record, InitEffect, and one Effect call whose position lands
// in the whole step that t stands for: for the wipes and dissolves the very
// picture the forward sequence shows after the same steps.
//
// MaskFade draws once per call, into one row parity, the state of its new
// step: two such calls from position 0 (a call from 0 draws the window from
// mask value 0 up, whatever threshold is pending) show t's step in both
// parities.
//
// That frame is not drawn as FROM copied over the whole output and the
// calls over it again, which sends the output through the cache twice or
// more: the wipes and dissolves take each byte from FROM or TO in one pass,
// as the same call on a small probe picture marks them
// (frame_lr_scroll_dissolves.cpp; TBScroll's rows, frame_tb_scroll.cpp), and
// MaskFade draws in bands of rows that stay in the cache between the copy of
// FROM and its calls (frame_mask_fade.cpp).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "clock_replay.h"
#include "qel/transition.h"

namespace qel {

namespace {

Status check_view(const uint8_t *bits, int pitch, int row_bytes, const char *what) {
  if (!bits) return Status::error(std::string("frame_at: no ") + what + " picture");
  if (pitch < row_bytes)
    return Status::error(std::string("frame_at: the ") + what + " picture's pitch " + std::to_string(pitch) +
                         " is less than a row of " + std::to_string(row_bytes) + " bytes");
  return {};
}

}  // namespace

void ViewTransition::set_pictures(EffectContext &r, const Views &v) const {
  r.dstBits = v.out.bits;
  r.dstPitch = v.out.pitch;
  if (kind_ == EffectKind::mask_fade) {
    r.srcBits = v.from.bits, r.srcPitch = v.from.pitch;  // the background
    r.overBits = v.to.bits, r.overPitch = v.to.pitch;
  } else {
    r.srcBits = v.to.bits, r.srcPitch = v.to.pitch;
  }
}

Status Transition::frame_at(double t, FrameBuffer &out) const {
  if (!views_.prepared()) return Status::error("frame_at: the transition is not prepared");
  if (std::isnan(t)) return Status::error("frame_at: t is not a number");
  const FrameBuffer &from = from_picture();
  out.depth = from.depth, out.width = from.width, out.height = from.height, out.pitch = from.pitch;
  out.bytes.resize(from.bytes.size());
  // FROM's rows whole, padding and all, wherever the library leaves them.
  views_.draw(t, held(out.bytes.data(), out.pitch), static_cast<size_t>(out.pitch));
  return {};
}

Status ViewTransition::frame_at(double t, FrameView from, FrameView to, OutputView out) const {
  if (!module_) return Status::error("frame_at: the transition is not prepared");
  if (std::isnan(t)) return Status::error("frame_at: t is not a number");
  const int row_bytes = width_ * (depth_ / 8);
  if (Status st = check_view(from.bits, from.pitch, row_bytes, "FROM"); !st) return st;
  if (Status st = check_view(to.bits, to.pitch, row_bytes, "TO"); !st) return st;
  if (Status st = check_view(out.bits, out.pitch, row_bytes, "output"); !st) return st;
  draw(t, {from, to, out}, static_cast<size_t>(row_bytes));
  return {};
}

// MaskFade's level table, pending threshold and row parity live in the
// library: its frames are drawn apart from the live forward fade (if any),
// which finds its state as it left it. Every frame's drawing calls come in
// pairs, one per row parity.
void ViewTransition::draw(double t, const Views &v, size_t from_bytes) const {
  const Landing l = landing(t);
  if (l.calls == 0) {
    for (int y = 0; y < height_; ++y)
      std::memmove(v.out.bits + static_cast<ptrdiff_t>(y) * v.out.pitch,
                   v.from.bits + static_cast<ptrdiff_t>(y) * v.from.pitch, from_bytes);
    return;
  }
  session_.apart([&] {
    EffectContext r = fresh_;
    module_->init(r);
    if (kind_ == EffectKind::row_wipe)
      draw_whole_rows(r, l, v, from_bytes);
    else if (kind_ == EffectKind::column_wipe || kind_ == EffectKind::ordered_dissolve ||
             kind_ == EffectKind::stride_dissolve)
      draw_chosen(r, l, v, from_bytes);
    else
      draw_in_bands(r, l, v, from_bytes);
  });
}

ViewTransition::Landing ViewTransition::landing(double t) const {
  const int calls = planned_frames(), total = initialised_.totalSteps;
  if (!(t > 0) || calls == 0) return {};  // FROM
  double x = std::min(t, 1.0) * calls;
  // t = i / N, multiplied back, can come out an ulp from i.
  if (std::abs(x - std::round(x)) < 1e-9 * calls) x = std::round(x);
  int step;
  double position;
  if (x >= calls) {
    step = total, position = total;
  } else {
    const size_t i = static_cast<size_t>(x);
    const PlannedCall before = i > 0 ? plan_[i - 1] : PlannedCall{}, after = plan_[i];
    const double part = x - static_cast<double>(i);
    if (part == 0) {
      step = before.step, position = before.position;
    } else {
      // Between two calls, in proportion, but never outside their steps.
      position = before.position + part * (after.position - before.position);
      step = std::clamp(static_cast<int>(position), before.step, after.step);
    }
  }
  if (step <= 0) return {};
  if (!(position >= step && position < step + 1.0)) position = step + 0.5;
  const float rate = initialised_.rate;
  const float elapsed = host::landing_elapsed(position, step, rate, total);
  if (kind_ != EffectKind::mask_fade) return {1, {elapsed, 0}};
  // The library keeps the low 16 bits of its upper threshold, P' * 256 /
  // spread. Past 65535 (spread 1, from position 256 on) the window then
  // holds only the low mask values, and a frame drawn from FROM would fall
  // back towards it: the frame just below that position first, then t's.
  const int spread = initialised_.option;
  const float landed = host::clock_next(0.0f, rate, elapsed, total);
  if (std::trunc(static_cast<double>(landed) * 256.0 / spread) >= 65536.0) {
    const int below = static_cast<int>(std::ceil(256.0 * spread)) - 1;
    return {2, {host::landing_elapsed(below + 0.5, below, rate, total), elapsed}};
  }
  return {1, {elapsed, 0}};
}

}  // namespace qel
