// moving.h - a still picture drawn through a moving window (qel/motion.h),
// one frame at a time.
//
//   const imageio::MovingPicture moving(std::move(upright), 1920, 1080);
//   moving.draw(window, 1920, 1080, background, rgb);          // the whole frame
//   const auto plan = moving.plan(window, 1920, 1080);         // or in bands, on threads:
//   moving.draw(*plan, background, rgb, y0, y1);               // rows y0 .. y1 only
//
// Every frame is resampled from the window's exact fractional position by a
// separable windowed-sinc filter. A window larger than the frame reads a
// prefiltered level of the picture's pyramid (each level half the one
// before, built once) so that the filter never spans more than two of the
// level's pixels per frame pixel: a slow zoom stays sharp and does not
// shimmer, at a cost that does not grow with the picture. Where the window
// reaches beyond the picture (a contained picture's sides) the frame shows
// `background`, blended over the fraction of a pixel the picture covers, so
// the picture's edge moves smoothly too.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "qel/motion.h"
#include "qel/picture.h"

namespace imageio {

class MovingPicture {
 public:
  // `frame_width` x `frame_height`: the frames it will be drawn into, which
  // bound the levels the pyramid needs. `finest`: the fewest picture pixels
  // per frame pixel any window will take (qel::finest_scale); a picture far
  // larger than that is kept only at the size it is needed at.
  MovingPicture(qel::Picture picture, int frame_width, int frame_height, double finest = 1);

  // The picture's own size, in which windows are given.
  int width() const { return width_; }
  int height() const { return height_; }
  int levels() const { return static_cast<int>(levels_.size()); }

  // An ow x oh frame showing `window`, worked out once (its level and its
  // filter's taps), to draw whole or in bands of rows.
  struct Plan;
  std::shared_ptr<const Plan> plan(const qel::Window &window, int ow, int oh) const;
  // Rows y0 .. y1 of the planned frame, as R, G, B rows of ow * 3 bytes from
  // `rgb` (which points at the frame's row 0). Safe to call from several
  // threads at once on different rows.
  void draw(const Plan &plan, uint32_t background, uint8_t *rgb, int y0, int y1) const;
  void draw(const qel::Window &window, int ow, int oh, uint32_t background, uint8_t *rgb) const {
    draw(*plan(window, ow, oh), background, rgb, 0, oh);
  }

 private:
  int width_ = 0, height_ = 0;
  std::vector<qel::Picture> levels_;  // the picture (or smaller), then each half the one before
};

}  // namespace imageio
