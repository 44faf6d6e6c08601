// moving_still.cpp - a moving still's frames, each drawn in bands.
#include "moving_still.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace show {

MovingStill::MovingStill(Maker make, const qel::MovePath &path, int width, int height, uint32_t background, int jobs)
    : make_(std::move(make)), path_(path), width_(width), height_(height), jobs_(std::max(1, jobs)),
      background_(background) {}

// The frame count and position stay, so playing resumes where it stopped, with the picture made
// anew by the next draw(). The frame next() handed out is emptied here too.
void MovingStill::release() {
  picture_.reset();
  frame_ = qel::Picture();
}

Status MovingStill::draw(int index, qel::Picture &out) {
  if (!picture_)
    if (Status st = make_(picture_); !st) return st;
  if (out.width != width_ || out.height != height_) out = qel::Picture(width_, height_);
  const auto plan = picture_->plan(qel::window_at(path_, qel::move_time(index, frames_)), width_, height_);
  // Bands of at least 64 rows: a thread's start costs less than a band.
  const int bands = std::clamp(height_ / 64, 1, jobs_);
  // Neighbouring bands share a bound computed the same way, so the rows split with no gap: 200
  // rows and 8 jobs give 3 bands, cut at rows 66 and 133.
  auto band = [&](int b) {
    picture_->draw(*plan, background_, out.rgb.data(), height_ * b / bands, height_ * (b + 1) / bands);
  };
  std::vector<std::thread> threads;
  // The calling thread draws band 0 itself. The joins must come before the return, since the
  // threads hold references to `plan` and `out`.
  for (int b = 1; b < bands; ++b) threads.emplace_back(band, b);
  band(0);
  for (std::thread &t : threads) t.join();
  return {};
}

Status MovingStill::next(const qel::Picture *&frame) {
  if (Status st = draw(index_++, frame_); !st) return st;
  frame = &frame_;
  return {};
}

}  // namespace show
