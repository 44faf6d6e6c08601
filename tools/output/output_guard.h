// output_guard.h - an output never replaces one of the run's inputs.
#pragma once

#include <string>
#include <vector>

#include "formats.h"

namespace render {

// Refuses an output that would replace one of `inputs` (the same file, links
// followed): for a PNG sequence, any of its first `frames` frames.
Status output_spares_inputs(Format format, const std::string &output, int frames, const std::vector<std::string> &inputs);

}  // namespace render
