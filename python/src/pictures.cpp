// pictures.cpp - built-in pictures and masks, picture files read as
// qel-render reads them, and the host's fitting rule.
#include <pybind11/stl.h>

#include <cstring>
#include <string>
#include <vector>

#include "arguments.h"
#include "bindings.h"
#include "fitted.h"
#include "images.h"
#include "qel/luma_map.h"
#include "qel/picture.h"

namespace qel_python {

namespace {

py::array_t<uint8_t> builtin_picture(const std::string &which, int width, int height) {
  check_sides(width, height, "pictures");
  if (which != "from" && which != "to") throw py::value_error("unknown built-in picture '" + which + "'");
  return array_of(qel::builtin_picture(which, width, height));
}

// An unknown name comes back from the library as an empty picture. That test is sound only because
// check_sides has ruled out sides of 0 first.
py::array_t<uint8_t> builtin_mask(const std::string &name, int width, int height) {
  check_sides(width, height, "masks");
  qel::GreyPicture g = qel::builtin_mask(name, width, height);
  if (g.grey.empty()) throw py::value_error("unknown mask '" + name + "'");
  py::array_t<uint8_t> out({static_cast<py::ssize_t>(height), static_cast<py::ssize_t>(width)});
  std::memcpy(out.mutable_data(), g.grey.data(), g.grey.size());
  return out;
}

// A picture file as qel-render reads it: upright, alpha over black.
py::tuple load_picture(const std::string &path, const std::string &role) {
  // A path with a NUL byte would be cut short and might open another file, so it is refused before
  // the reading starts.
  c_string(path, "a picture's path");
  qel::Picture p;
  std::vector<std::string> notes;
  qel::Status st;
  {
    // Reading and decoding touch only C++ objects, so other Python threads can run. The notes
    // become a Python list in make_tuple, after the GIL is back.
    py::gil_scoped_release unlocked;
    st = imageio::load_picture(path, role, p, notes);
  }
  check(st);
  return py::make_tuple(array_of(p), notes);
}

// The host's fitting rule, the codecs' resampling.
py::array_t<uint8_t> fitted(const py::array &picture, const std::string &fit, int width, int height,
                            uint32_t background) {
  check_sides(width, height, "pictures");
  // Copied while the GIL is held: Python code may change or free its array during the resampling
  // without affecting the result. The fit's name is also resolved here, so a bad one is refused
  // before any work.
  const qel::Picture in = picture_from(picture, "the picture");
  const qel::Fit how = fit_of(fit);
  qel::Picture out;
  {
    py::gil_scoped_release unlocked;
    out = imageio::fitted(in, how, width, height, background);
  }
  return array_of(out);
}

// An effect's luma map (qel/luma_map.h): H x W uint16, and its steps.
py::tuple luma_map(int effect, int option, int block_size, int width, int height) {
  check_sides(width, height, "maps");
  qel::Settings s;
  // Only these three are set; the other settings keep the defaults of qel::Settings.
  s.effect = effect, s.option = option, s.block_size = block_size;
  qel::LumaMap map;
  qel::Status st;
  {
    py::gil_scoped_release unlocked;
    // open_module() may throw here without the GIL: it raises a plain C++ exception and touches no
    // Python object, and unwinding takes the GIL back before pybind11 translates it.
    st = qel::luma_map(open_module(), s, width, height, map);
  }
  check(st);
  py::array_t<uint16_t> out({static_cast<py::ssize_t>(height), static_cast<py::ssize_t>(width)});
  // The size is counted in values, two bytes each: a 640 x 480 map copies 614400 bytes.
  std::memcpy(out.mutable_data(), map.value.data(), map.value.size() * sizeof(uint16_t));
  return py::make_tuple(out, map.steps);
}

}  // namespace

// None of these arguments has a default, so the caller must give each one, by position or by name.
void bind_pictures(py::module_ &m) {
  m.def("builtin_picture", &builtin_picture, py::arg("which"), py::arg("width"), py::arg("height"));
  m.def("builtin_mask", &builtin_mask, py::arg("name"), py::arg("width"), py::arg("height"));
  m.def("luma_map", &luma_map, py::arg("effect"), py::arg("option"), py::arg("block_size"), py::arg("width"),
        py::arg("height"));
  m.def("load_picture", &load_picture, py::arg("path"), py::arg("role"));
  m.def("fitted", &fitted, py::arg("picture"), py::arg("fit"), py::arg("width"), py::arg("height"),
        py::arg("background"));
}

}  // namespace qel_python
