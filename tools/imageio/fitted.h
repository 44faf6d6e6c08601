// fitted.h - a picture resampled into a frame by the host's fitting rule.
#pragma once

#include <cstdint>

#include "qel/fit.h"
#include "qel/picture.h"

namespace imageio {

// `in` placed in a width x height frame by qel::fit_geometry, the uncovered
// part of the frame filled with `background` (0xRRGGBB). A picture that
// already fills the frame is returned unchanged.
qel::Picture fitted(const qel::Picture &in, qel::Fit fit, int width, int height, uint32_t background);

}  // namespace imageio
