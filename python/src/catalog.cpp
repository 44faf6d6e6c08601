// catalog.cpp - the loaded effect module and the host catalog: which effects
// there are, their parameters and defaults, the masks, patterns and eases.
#include <pybind11/stl.h>

#include <stdexcept>
#include <string>

#include "arguments.h"
#include "bindings.h"
#include "qel/catalog.h"
#include "qel/transition.h"

namespace qel_python {

namespace {

// Transitions keep a pointer to the module, and Python may free a
// transition after this extension's static objects are gone, so it is never
// destroyed.
qel::Module &effect_module() {
  static qel::Module *module = new qel::Module;
  return *module;
}

void load(const std::string &path) {
  qel::Module &m = effect_module();
  if (m.is_open()) {
    // Reopening would pull the entry points from under live transitions.
    if (m.path() != path) throw std::runtime_error("the effect module is already loaded from " + m.path());
    return;
  }
  if (qel::Status st = m.open(path); !st) throw std::runtime_error(st.message());
}

const char *kind_name(qel::EffectKind kind) {
  switch (kind) {
    case qel::EffectKind::column_wipe: return "column_wipe";
    case qel::EffectKind::row_wipe: return "row_wipe";
    case qel::EffectKind::ordered_dissolve: return "ordered_dissolve";
    case qel::EffectKind::stride_dissolve: return "stride_dissolve";
    case qel::EffectKind::mask_fade: return "mask_fade";
    default: return "unknown";
  }
}

// The host catalog's parameters of an effect, by its name: (word, default)
// pairs in order, the default an int, a str, or None where the library
// draws one.
py::list effect_parameters(const std::string &name) {
  py::list out;
  for (const qel::ParameterInfo &p : qel::effect_info(qel::effect_kind(name)).parameters) {
    const qel::DefaultValue &d = p.default_value;
    py::object value = py::none();
    if (d.kind == qel::DefaultValue::Kind::number) value = py::int_(d.number);
    if (d.kind == qel::DefaultValue::Kind::word) value = py::str(d.word);
    out.append(py::make_tuple(p.word, value));
  }
  return out;
}

}  // namespace

const qel::Module &open_module() {
  const qel::Module &m = effect_module();
  if (!m.is_open()) throw std::runtime_error("the effect module is not loaded");
  return m;
}

void bind_catalog(py::module_ &m) {
  m.def("load", &load, py::arg("path"));
  m.def("effect_names", [] { return open_module().effects(); });
  m.def("find", [](const std::string &name_or_index) { return open_module().find(name_or_index); });
  m.def("effect_kind", [](const std::string &name) { return kind_name(qel::effect_kind(name)); });
  m.def("mask_names", [] { return qel::mask_names(); });
  m.def("pattern_names", [] { return qel::pattern_names(); });
  m.def("ease_names", [] { return qel::ease_names(); });
  m.def("effect_parameters", &effect_parameters);
  m.def("stride_option", [](int prime, int block_size) {
    int option = 0;
    check(qel::stride_option(prime, block_size, option));
    return option;
  });
  m.def("spread_option", [](int spread) {
    int option = 0;
    check(qel::spread_option(spread, option));
    return option;
  });
}

}  // namespace qel_python
