// frame_at.cpp - the frame at any time t, built afresh from FROM and TO.
//
// The effects draw incrementally, and a single call from position 0 draws
// every step that has fallen due by its new position. So the frame at t is
// FROM, a fresh record, InitEffect, and one Effect call whose position lands
// in the whole step that t stands for: for the wipes and dissolves the very
// picture the forward sequence shows after the same steps.
//
// MaskFade draws once per call, into one row parity, the state of its new
// step: two such calls from position 0 (each after its own InitEffect, so
// each starts with a lower threshold of 0) show t's step in both parities.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "clock_replay.h"
#include "module_state.h"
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

void Transition::set_pictures(EffectContext &r, const Views &v) const {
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
  if (!module_) return Status::error("frame_at: the transition is not prepared");
  if (per_frame_)
    return Status::error("frame_at: this transition takes its pictures with every frame; pass them as views");
  if (std::isnan(t)) return Status::error("frame_at: t is not a number");
  out = from_picture();  // FROM, padding and all
  locked_draw(t, {{from_picture().bytes.data(), from_picture().pitch},
                  {to_picture().bytes.data(), to_picture().pitch},
                  {out.bytes.data(), out.pitch}});
  return {};
}

Status Transition::frame_at(double t, FrameView from, FrameView to, OutputView out) const {
  if (!module_) return Status::error("frame_at: the transition is not prepared");
  if (std::isnan(t)) return Status::error("frame_at: t is not a number");
  const int row_bytes = width_ * (depth_ / 8);
  if (Status st = check_view(from.bits, from.pitch, row_bytes, "FROM"); !st) return st;
  if (Status st = check_view(to.bits, to.pitch, row_bytes, "TO"); !st) return st;
  if (Status st = check_view(out.bits, out.pitch, row_bytes, "output"); !st) return st;
  for (int y = 0; y < height_; ++y)
    std::memmove(out.bits + static_cast<ptrdiff_t>(y) * out.pitch, from.bits + static_cast<ptrdiff_t>(y) * from.pitch,
                 static_cast<size_t>(row_bytes));
  locked_draw(t, {from, to, out});
  return {};
}

void Transition::locked_draw(double t, const Views &v) const {
  if (kind_ != EffectKind::mask_fade) return draw_at(t, v);
  // MaskFade's level table, pending threshold and row parity live in the
  // library: one MaskFade frame at a time per library, and the live forward
  // fade (if any) finds its state as it left it.
  host::Hold hold(library_->mask_fade);
  draw_at(t, v);
  host::restore_live_fade(*module_, *library_);
}

// Onto a frame that holds FROM.
void Transition::draw_at(double t, const Views &v) const {
  const int calls = planned_frames(), total = initialised_.totalSteps;
  if (!(t > 0) || calls == 0) return;  // FROM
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
  if (step <= 0) return;
  if (!(position >= step && position < step + 1.0)) position = step + 0.5;
  if (kind_ == EffectKind::mask_fade) return draw_mask_fade(step, position, v);
  EffectContext r = fresh_;
  set_pictures(r, v);
  module_->init(r);
  r.elapsed = host::landing_elapsed(position, step, initialised_.rate, total);
  module_->effect(r);
}

void Transition::draw_mask_fade(int step, double position, const Views &v) const {
  const float rate = initialised_.rate;
  const int total = initialised_.totalSteps, spread = initialised_.option;
  auto both_parities = [&](float elapsed) {
    for (int pass = 0; pass < 2; ++pass) {
      EffectContext r = fresh_;
      set_pictures(r, v);
      module_->init(r);
      r.elapsed = elapsed;
      module_->effect(r);
    }
  };
  // The library keeps the low 16 bits of its upper threshold, P' * 256 /
  // spread. Past 65535 (spread 1, from position 256 on) the window then
  // holds only the low mask values, and a frame drawn from FROM would fall
  // back towards it: the frame just below that position first, then t's.
  const float elapsed = host::landing_elapsed(position, step, rate, total);
  const float landed = host::clock_next(0.0f, rate, elapsed, total);
  if (std::trunc(static_cast<double>(landed) * 256.0 / spread) >= 65536.0) {
    const int below = static_cast<int>(std::ceil(256.0 * spread)) - 1;
    both_parities(host::landing_elapsed(below + 0.5, below, rate, total));
  }
  both_parities(elapsed);
}

}  // namespace qel
