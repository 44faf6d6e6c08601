// slide.h - one picture read, fitted to the screen and laid out as the
// screen's surface, ready for a change; and the next one made on a thread
// while the current one is held.
#pragma once

#include <cstdint>
#include <future>
#include <string>

#include "qel/fit.h"
#include "qel/picture.h"
#include "qel/status.h"

namespace view {

using qel::Status;

// What a picture is fitted to: the surface's size, layout and pitch.
struct Target {
  int width = 0, height = 0, depth = 32, pitch = 0;
  qel::Fit fit = qel::Fit::contain;
  uint32_t background = 0;
  bool operator==(const Target &) const = default;
};

struct Slide {
  int index = -1;           // in the playlist
  std::string path;
  Target target;
  qel::Picture picture;     // fitted, R, G, B (MaskFade's key is chosen from it)
  qel::FrameBuffer frame;   // the same in the surface's layout, with its pitch
};

// Reads and fits synchronously.
Status make_slide(int index, const std::string &path, const Target &target, Slide &out);

// One slide at a time made on a thread of its own.
class SlideMaker {
 public:
  ~SlideMaker() { cancel(); }
  void start(int index, const std::string &path, const Target &target);
  bool pending() const { return job_.valid(); }
  int index() const { return index_; }
  // Waits for the slide begun last (if any) and hands it over.
  Status take(Slide &out);
  // Waits for and drops the slide in the making.
  void cancel();

 private:
  struct Made {
    Status status;
    Slide slide;
  };
  std::future<Made> job_;
  int index_ = -1;
};

}  // namespace view
