// linked_module.h - the effects linked into this binary, as one Module.
//
// A self-contained plug-in (the frei0r plugins, the GStreamer element, the
// wasm build) links the library's five entry points in and takes them as a
// Module without loading anything. Made on first use and never destroyed:
// hosts may close and reopen a plug-in's instances, and run them, until the
// process ends. Header-only, so that only a binary that includes it needs
// the entry points.
#pragma once

#include "qel/module.h"

namespace qel {

struct LinkedModule {
  Module module;
  Status opened;  // why the entry points were refused, when they were
};

inline const LinkedModule &linked_module() {
  static const LinkedModule *linked = [] {
    auto *m = new LinkedModule;
    m->opened = m->module.open_linked({&GetDllName, &GetDllNames, &InitEffect, &Effect, &EndEffect});
    return m;
  }();
  return *linked;
}

}  // namespace qel
