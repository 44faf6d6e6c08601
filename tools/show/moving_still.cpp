// moving_still.cpp - a moving still's frames, each drawn in bands.
#include "moving_still.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace show {

MovingStill::MovingStill(std::shared_ptr<const imageio::MovingPicture> picture, const qel::MovePath &path, int width,
                         int height, uint32_t background, int jobs)
    : picture_(std::move(picture)), path_(path), width_(width), height_(height), jobs_(std::max(1, jobs)),
      background_(background), frame_(width, height) {}

void MovingStill::draw(int index, qel::Picture &out) const {
  if (out.width != width_ || out.height != height_) out = qel::Picture(width_, height_);
  const auto plan = picture_->plan(qel::window_at(path_, qel::move_time(index, frames_)), width_, height_);
  // Bands of at least 64 rows: a thread's start costs less than a band.
  const int bands = std::clamp(height_ / 64, 1, jobs_);
  auto band = [&](int b) {
    picture_->draw(*plan, background_, out.rgb.data(), height_ * b / bands, height_ * (b + 1) / bands);
  };
  std::vector<std::thread> threads;
  for (int b = 1; b < bands; ++b) threads.emplace_back(band, b);
  band(0);
  for (std::thread &t : threads) t.join();
}

Status MovingStill::next(const qel::Picture *&frame) {
  draw(index_++, frame_);
  frame = &frame_;
  return {};
}

}  // namespace show
