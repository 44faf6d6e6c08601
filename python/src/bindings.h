// bindings.h - each part of the extension adds its functions and classes to
// the module (module.cpp calls these in turn).
#pragma once

#include <pybind11/pybind11.h>

#include "qel/module.h"

namespace qel_python {

namespace py = pybind11;

// The loaded effect module; open_module() refuses with RuntimeError until
// load() has opened it.
const qel::Module &open_module();

void bind_catalog(py::module_ &m);   // load, the effects, parameters, masks, patterns, eases
void bind_pictures(py::module_ &m);  // built-in pictures and masks, picture files, fitting
void bind_core(py::module_ &m);      // Core (one transition) and its Frames
void bind_show(py::module_ &m);      // show: many pictures and clips into one file

}  // namespace qel_python
