// resample.h - pictures brought to another size.
#pragma once

#include <cstdint>

#include "qel/picture.h"

namespace imageio {

// Separable cubic resampling with the edges repeated: Catmull-Rom along an
// axis that grows (sharp), Mitchell-Netravali along one that shrinks (no
// ringing, little aliasing).
void resample(const uint8_t *in, int w, int h, int channels, uint8_t *out, int ow, int oh);

qel::Picture scaled(const qel::Picture &in, int w, int h);
qel::GreyPicture scaled(const qel::GreyPicture &in, int w, int h);

}  // namespace imageio
