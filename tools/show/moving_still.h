// moving_still.h - a still picture that moves while it is on screen, played
// as a show's item the way a clip is: one frame per frame of the show.
//
// Its frame i of n is the move's window at qel::move_time(i, n), drawn from
// the picture's pyramid: a pure function of i, so any range of the show's
// frames draws the same.
#pragma once

#include <functional>
#include <memory>

#include "moving.h"
#include "qel/motion.h"
#include "source.h"

namespace show {

class MovingStill : public FrameSource {
 public:
  // Makes the picture (upright, of any size) when its first frame is
  // drawn; release() lets it go until a frame is drawn again.
  using Maker = std::function<Status(std::shared_ptr<const imageio::MovingPicture> &)>;
  // The frames are width x height, drawn by `jobs` threads, each a band of
  // rows.
  MovingStill(Maker make, const qel::MovePath &path, int width, int height, uint32_t background, int jobs);
  Status next(const qel::Picture *&frame) override;
  Status skip(int frames) override {
    index_ += frames;
    return {};
  }
  double seconds() const override { return 0; }
  bool still() const override { return true; }
  void set_frames(int frames) override { frames_ = frames; }
  void release() override;
  // Frame `index` of the move, whichever came before.
  Status draw(int index, qel::Picture &out);

 private:
  Maker make_;
  std::shared_ptr<const imageio::MovingPicture> picture_;
  qel::MovePath path_;
  int width_, height_, jobs_;
  uint32_t background_;
  int frames_ = 1, index_ = 0;
  qel::Picture frame_;
};

}  // namespace show
