// core.h - one transition for Python: Core holds what it is made from and
// the host Transition that draws the frame at any t; Frames is one forward
// run of it.
//
// Rendering releases the GIL. A Core's frame_at may run on many threads at
// once (the host library's frame_at is const and thread-safe); a forward
// iteration is one record drawn call after call, so each Frames iterator
// serialises its own calls.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "array_pool.h"
#include "qel/picture.h"
#include "qel/transition.h"

namespace qel_python {

namespace py = pybind11;

// What a transition is made from; shared by a Core and its iterators, which
// each prepare their own host Transition from it.
struct Inputs {
  qel::Settings settings;
  qel::Picture from, to;
  qel::GreyPicture mask;
  bool has_mask = false;
  std::shared_ptr<ArrayPool> arrays = std::make_shared<ArrayPool>();  // for every frame array handed out

  // Preparing converts both pictures into the frame's layout: other
  // threads may run meanwhile.
  qel::Status prepare_unlocked(qel::Transition &t) const;
};

// One forward run: FROM first, then the frame after every planned call.
class Frames {
 public:
  // Each frame goes into `out` when one is given (the same array every
  // time), else into a new array.
  Frames(std::shared_ptr<const Inputs> inputs, const py::object &out, bool native);
  // Ends the run at once: its record and, for MaskFade, its claim go.
  void close();
  py::array next();

 private:
  std::shared_ptr<const Inputs> inputs_;
  std::unique_ptr<qel::Transition> transition_;
  FrameShape shape_;
  py::array out_;
  bool has_out_ = false;  // else a new array per frame
  std::mutex mutex_;
  bool started_ = false;
};

class Core {
 public:
  Core(int effect, const py::array &from, const py::array &to, const py::object &mask, int option, int block_size,
       int duration, int depth, uint32_t key_rgb, const std::string &ease, double elapsed);

  int width() const { return inputs_->from.width; }
  int height() const { return inputs_->from.height; }
  int calls() const { return transition_.planned_frames(); }

  // The frame at t into `out` (returned) or a new array. Without `out` the
  // frame's own layout is the frame itself, handed to numpy as it is.
  py::array frame_at(double t, const py::object &out, bool native) const;
  std::unique_ptr<Frames> frames(const py::object &out, bool native) const;

  // The C++ host's own loop over the same frames, each turned into R, G, B
  // in one reused buffer, or (`convert` false) with a memcpy of an R, G, B
  // frame in place of the conversion: the yardsticks for the Python
  // iteration's cost.
  double native_loop_seconds(bool convert) const;
  // The host library's frame_at at t into one kept frame, plus a memcpy of
  // an R, G, B frame, `times` over: the yardstick for Python's frame_at.
  double native_frame_at_seconds(double t, int times) const;

 private:
  // A frame buffer for frame_at to draw into: a spare one when there is one,
  // so that a call reuses the pages of an earlier one instead of a fresh
  // allocation of the frame's size. Many threads may call frame_at at once.
  std::unique_ptr<qel::FrameBuffer> take_frame() const;
  void give_back(std::unique_ptr<qel::FrameBuffer> f) const;
  static constexpr size_t kSpareFrames = 4;

  // The frame's own layout as a numpy view of a frame buffer that the array
  // then owns: no conversion and no copy.
  py::array native_frame_at(double t, const FrameShape &shape) const;

  std::shared_ptr<const Inputs> inputs_;
  qel::Transition transition_;
  mutable std::mutex spare_mutex_;
  mutable std::vector<std::unique_ptr<qel::FrameBuffer>> spare_;
};

}  // namespace qel_python
