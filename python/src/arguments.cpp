// arguments.cpp - numpy arrays to and from pictures, fits by name, refusals.
#include "arguments.h"

#include <cstring>

namespace qel_python {

void check(const qel::Status &st) {
  if (!st) throw py::value_error(st.message());
}

// The dtype is compared by identity, so only numpy's own uint8 passes. A transposed array or a
// view with steps fails the contiguity flag, which is what lets callers copy the data with one
// memcpy.
bool is_packed_bytes(const py::array &a) {
  return a.dtype().is(py::dtype::of<uint8_t>()) && (a.flags() & py::array::c_style);
}

void check_sides(py::ssize_t width, py::ssize_t height, const char *what) {
  if (width < 1 || height < 1 || width > 32767 || height > 32767)
    throw py::value_error(std::string(what) + " must be 1 ... 32767 pixels wide and high");
}

qel::Picture picture_from(const py::array &a, const char *role) {
  if (!is_packed_bytes(a) || a.ndim() != 3 || a.shape(2) != 3)
    throw py::value_error(std::string(role) + " must be a C-contiguous H x W x 3 uint8 array");
  // numpy gives rows first, so the width is shape(1). The check stands before the casts to int
  // below, which therefore see only 1 ... 32767.
  check_sides(a.shape(1), a.shape(0), "pictures");
  qel::Picture p(static_cast<int>(a.shape(1)), static_cast<int>(a.shape(0)));
  // The picture keeps its own copy and no reference to the array, so it can still be read once the
  // GIL is released.
  std::memcpy(p.rgb.data(), a.data(), p.rgb.size());
  return p;
}

py::array_t<uint8_t> rgb_array(int width, int height) {
  return py::array_t<uint8_t>({static_cast<py::ssize_t>(height), static_cast<py::ssize_t>(width), py::ssize_t{3}});
}

py::array_t<uint8_t> array_of(const qel::Picture &p) {
  py::array_t<uint8_t> out = rgb_array(p.width, p.height);
  std::memcpy(out.mutable_data(), p.rgb.data(), p.rgb.size());
  return out;
}

// Hands back its own argument by reference, so the result lives only as long as `text` does.
const std::string &c_string(const std::string &text, const char *what) {
  if (text.find('\0') != std::string::npos) throw py::value_error(std::string(what) + " holds a NUL byte");
  return text;
}

qel::Fit fit_of(const std::string &name) {
  qel::Fit fit;
  if (!qel::parse_fit(name, fit)) throw py::value_error("unknown fit '" + name + "'; use contain, cover or stretch");
  return fit;
}

}  // namespace qel_python
