// arguments.h - what the extension's functions take and give: numpy arrays
// to and from the host library's pictures, fits by name, refusals.
//
// The package's Python layer checks and converts the user's arguments; the
// extension takes pictures in one shape only (C-contiguous uint8, H x W x 3)
// and still refuses anything else with an exception, so no call from Python
// can reach the host library with a buffer it would read past.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

#include "qel/fit.h"
#include "qel/picture.h"
#include "qel/status.h"

namespace qel_python {

namespace py = pybind11;

// A refusal of the host library as Python's ValueError, in its own words.
void check(const qel::Status &st);

bool is_packed_bytes(const py::array &a);

// An H x W x 3 uint8 array as a picture; `role` names it in the refusal.
qel::Picture picture_from(const py::array &a, const char *role);

// A new H x W x 3 uint8 array, and one holding a copy of `p`.
py::array_t<uint8_t> rgb_array(int width, int height);
py::array_t<uint8_t> array_of(const qel::Picture &p);

// Every picture and mask the package makes or takes is 1 ... 32767 pixels
// wide and high; `what` names them in the refusal ("pictures", "masks").
void check_sides(py::ssize_t width, py::ssize_t height, const char *what);

// `text` as the host library reads a path or a name (a C string): one that
// holds a NUL byte would be read cut short, so it is refused.
const std::string &c_string(const std::string &text, const char *what);

// A fit by name ("contain", "cover", "stretch"), else a ValueError.
qel::Fit fit_of(const std::string &name);

}  // namespace qel_python
