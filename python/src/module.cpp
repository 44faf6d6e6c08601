// module.cpp - the extension qel._qel: the host library for Python. The
// package's Python layer (qel/) is the API; these are its building blocks.
#include <pybind11/pybind11.h>

#include "bindings.h"

#ifndef QEL_VERSION
#error "QEL_VERSION comes from the build (the project's version)"
#endif

PYBIND11_MODULE(_qel, m) {
  m.doc() = "The host library of QEL_EffectDLL; use the qel package, not this module.";
  m.attr("__version__") = QEL_VERSION;
  qel_python::bind_catalog(m);
  qel_python::bind_pictures(m);
  qel_python::bind_core(m);
  qel_python::bind_show(m);
}
