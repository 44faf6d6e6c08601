// demo.h - every effect and pattern from the built-in pictures.
#pragma once

#include "options.h"
#include "qel/module.h"
#include "qel/status.h"

namespace render {

// Writes one animated WebP per effect and pattern and one contact sheet per
// effect into o.demo. `code` receives the exit status of a failure.
Status run_demo(const qel::Module &module, const Options &o, int &code);

}  // namespace render
