// live_run.cpp - a forward run into the host's own output, timed by the
// host's clock: what a viewer on a screen does.
#include "qel/transition.h"

namespace qel {

Status ViewTransition::begin_live(FrameView from, FrameView to, OutputView out) {
  end_live();
  if (!module_) return Status::error("the transition is not prepared");
  const int row_bytes = width_ * (depth_ / 8);
  if (!from.bits || !to.bits || !out.bits) return Status::error("a live run needs FROM, TO and the output");
  if (from.pitch < row_bytes || to.pitch < row_bytes || out.pitch < row_bytes)
    return Status::error("a picture's pitch is less than a row of " + std::to_string(row_bytes) + " bytes");
  live_views_ = {from, to, out};
  live_ = initialised_;
  set_pictures(live_, live_views_);
  if (Status st = session_.claim(fresh_, live_); !st) return st;
  live_running_ = true;
  return {};
}

bool ViewTransition::live_call(double elapsed) {
  if (!live_running_) return false;
  live_.elapsed = static_cast<float>(elapsed > 0 ? elapsed : 0);
  if (session_.play(live_) != 0) return true;
  live_running_ = false;
  // The final call drew one row parity (at spread 1 only the low mask
  // values): the frame at t = 1 completes it, TO wherever TO is not keyed.
  if (kind_ == EffectKind::mask_fade)
    draw(1.0, live_views_, static_cast<size_t>(width_) * (depth_ / 8));
  return false;
}

void ViewTransition::end_live() {
  if (live_running_) session_.release();
  live_running_ = false;
}

}  // namespace qel
