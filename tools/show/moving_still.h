// moving_still.h - a still picture that moves while it is on screen, played
// as a show's item the way a clip is: one frame per frame of the show.
//
// Its frame i of n is the move's window at qel::move_time(i, n), drawn from
// the picture's pyramid: a pure function of i, so any range of the show's
// frames draws the same.
#pragma once

#include <memory>

#include "moving.h"
#include "qel/motion.h"
#include "source.h"

namespace show {

class MovingStill : public FrameSource {
 public:
  // `picture` upright, of any size; the frames are width x height, drawn by
  // `jobs` threads, each a band of rows.
  MovingStill(std::shared_ptr<const imageio::MovingPicture> picture, const qel::MovePath &path, int width, int height,
              uint32_t background, int jobs);
  Status next(const qel::Picture *&frame) override;
  Status skip(int frames) override {
    index_ += frames;
    return {};
  }
  double seconds() const override { return 0; }
  bool still() const override { return true; }
  void set_frames(int frames) override { frames_ = frames; }
  // Frame `index` of the move, whichever came before.
  void draw(int index, qel::Picture &out) const;

 private:
  std::shared_ptr<const imageio::MovingPicture> picture_;
  qel::MovePath path_;
  int width_, height_, jobs_;
  uint32_t background_;
  int frames_ = 1, index_ = 0;
  qel::Picture frame_;
};

}  // namespace show
