// array_pool.h - the memory of the frame arrays handed to Python, and the
// shapes a frame is handed out in.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "qel/picture.h"

namespace qel_python {

namespace py = pybind11;

// Frame arrays' memory, recycled: an array gives its bytes back when Python
// frees it, and the next array of that size takes them, its pages already
// mapped, instead of a fresh allocation whose every page faults in on first
// write (which cost more than the frame).
class ArrayPool : public std::enable_shared_from_this<ArrayPool> {
 public:
  // A new C-contiguous array; the pool must be held by a shared_ptr.
  py::array make(const py::dtype &dtype, const std::vector<py::ssize_t> &shape);

 private:
  struct Held {
    std::shared_ptr<ArrayPool> pool;
    std::vector<uint8_t> bytes;
  };
  void give_back(std::vector<uint8_t> bytes);
  static constexpr size_t kSpare = 3;
  std::mutex mutex_;
  std::vector<std::vector<uint8_t>> spare_;
};

// How a frame is handed out: R, G, B, or the frame's own layout (H x W x 4
// uint8 B, G, R, X at 32 bits; H x W x 3 B, G, R at 24; H x W uint16 5-6-5
// at 16), with no conversion.
struct FrameShape {
  bool native = false;
  int width = 0, height = 0, depth = 0;

  py::dtype dtype() const;
  std::vector<py::ssize_t> shape() const;
  // A new C-contiguous array of this shape.
  py::array make(ArrayPool &pool) const { return pool.make(dtype(), shape()); }
  // The caller's array, when it is one this shape can be written into;
  // else a ValueError that says what it must be.
  uint8_t *writable(py::array &out) const;
  // The frame into `out`, which holds width x height pixels of this shape.
  void fill(const qel::FrameBuffer &f, uint8_t *out) const;
};

}  // namespace qel_python
