// luma.h - qel-render --luma: an effect written as a grey map of when each
// pixel changes, for editors that play luma wipes.
#pragma once

#include "options.h"
#include "qel/module.h"
#include "qel/transition.h"

namespace render {

// Writes the map of the effect with `settings` (resolved from the options)
// at --size to -o: a .png or .pgm, 16 bits unless --bits 8.
Status run_luma(const qel::Module &module, const Options &o, qel::Settings settings);

}  // namespace render
