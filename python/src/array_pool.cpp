// array_pool.cpp - recycled frame arrays and the shapes frames take.
#include "array_pool.h"

#include <cstring>
#include <string>

namespace qel_python {

// Each array's memory sits in a Held, which also holds a shared_ptr to the pool: the pool outlives
// the last array made from it, even when the Inputs that created it are gone.
py::array ArrayPool::make(const py::dtype &dtype, const std::vector<py::ssize_t> &shape) {
  size_t bytes = static_cast<size_t>(dtype.itemsize());
  for (py::ssize_t d : shape) bytes *= static_cast<size_t>(d);
  auto held = std::make_unique<Held>();
  held->pool = shared_from_this();
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // Only an exact match in bytes is reused, whatever the shape: 480 x 640 x 3 uint8 needs a
    // spare of 921600. Such a spare still holds an old frame's pixels, so the caller must write
    // the whole array.
    for (auto it = spare_.begin(); it != spare_.end(); ++it)
      if (it->size() == bytes) {
        held->bytes = std::move(*it);
        spare_.erase(it);
        break;
      }
  }
  if (held->bytes.size() != bytes) held->bytes.resize(bytes);
  // Taken before release() empties `held`. The Held itself does not move, so the pointer stays
  // good inside the capsule.
  uint8_t *data = held->bytes.data();
  py::capsule owner(held.release(), [](void *p) {
    std::unique_ptr<Held> h(static_cast<Held *>(p));
    h->pool->give_back(std::move(h->bytes));
  });
  // With an owner given, numpy uses this memory in place instead of copying it, and the capsule's
  // function runs when the last array or view on it goes.
  return py::array(dtype, shape, data, owner);
}

void ArrayPool::give_back(std::vector<uint8_t> bytes) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (spare_.size() < kSpare) spare_.push_back(std::move(bytes));
}

py::dtype FrameShape::dtype() const {
  return native && depth == 16 ? py::dtype::of<uint16_t>() : py::dtype::of<uint8_t>();
}

std::vector<py::ssize_t> FrameShape::shape() const {
  std::vector<py::ssize_t> s = {height, width};
  if (!native) s.push_back(3);
  else if (depth != 16) s.push_back(depth / 8);
  return s;
}

// The shape is compared whole, the number of dimensions included, so fill() can write through the
// bare pointer without strides or bounds.
uint8_t *FrameShape::writable(py::array &out) const {
  const bool fits = out.dtype().is(dtype()) && (out.flags() & py::array::c_style) && out.writeable() &&
                    std::vector<py::ssize_t>(out.shape(), out.shape() + out.ndim()) == shape();
  if (!fits) {
    std::string dims;
    for (py::ssize_t d : shape()) dims += (dims.empty() ? "" : " x ") + std::to_string(d);
    throw py::value_error("out must be a writable C-contiguous " + dims + " " +
                          (dtype().is(py::dtype::of<uint16_t>()) ? "uint16" : "uint8") + " array");
  }
  return static_cast<uint8_t *>(out.mutable_data());
}

void FrameShape::fill(const qel::FrameBuffer &f, uint8_t *out) const {
  if (!native) return qel::frame_to_rgb(f, out);
  // The array's rows are packed while the frame's rows lie a pitch apart, hence a copy per row: 5
  // pixels at 24 bits take 15 bytes, and any padding stays behind.
  const size_t row = static_cast<size_t>(f.width) * (f.depth / 8);
  for (int y = 0; y < f.height; ++y) std::memcpy(out + row * y, f.row(y), row);
}

}  // namespace qel_python
