// slide.cpp - decoding, fitting and laying out one picture.
#include "slide.h"

#include <cstring>
#include <vector>

#include "fitted.h"
#include "images.h"

namespace view {

Status make_slide(int index, const std::string &path, const Target &target, Slide &out) {
  qel::Picture picture;
  std::vector<std::string> notes;  // the first frame of an animation is shown: nothing to say in a viewer
  if (Status st = imageio::load_picture(path, "picture", picture, notes); !st) return st;
  out.index = index, out.path = path, out.target = target;
  out.picture = imageio::fitted(picture, target.fit, target.width, target.height, target.background);
  const qel::FrameBuffer packed = qel::to_frame(out.picture, target.depth);
  // The surface's pitch, so that FROM, TO and the surface share one row layout.
  qel::FrameBuffer &f = out.frame;
  f.depth = target.depth, f.width = target.width, f.height = target.height, f.pitch = target.pitch;
  f.bytes.assign(static_cast<size_t>(target.pitch) * target.height, 0);
  const size_t row = static_cast<size_t>(target.width) * (target.depth / 8);
  for (int y = 0; y < target.height; ++y) std::memcpy(f.row(y), packed.row(y), row);
  return {};
}

void SlideMaker::start(int index, const std::string &path, const Target &target) {
  cancel();
  index_ = index;
  job_ = std::async(std::launch::async, [index, path, target] {
    Made m;
    m.status = make_slide(index, path, target, m.slide);
    return m;
  });
}

Status SlideMaker::take(Slide &out) {
  if (!job_.valid()) return Status::error("no picture in the making");
  Made m = job_.get();
  if (m.status) out = std::move(m.slide);
  return m.status;
}

void SlideMaker::cancel() {
  if (job_.valid()) job_.wait();
  job_ = {};
}

}  // namespace view
