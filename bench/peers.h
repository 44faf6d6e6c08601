// peers.h - the same drawing call's work done the ways a host might do it
// without the library, for the ratios of the benchmark.
#pragma once

#include <cstdint>

namespace bench {

// One drawing call's inputs: every other row from `first` on, the window
// [lower, upper] of mask values, level = step - levels[m], key K.
struct BlendCall {
  uint8_t *dst;
  const uint8_t *bg, *over, *mask;
  int32_t pitch, mask_pitch;  // the three pictures share one pitch
  int32_t width, height, bytes, first;
  uint32_t key, lower, upper;
  int32_t step;
  const int32_t *levels;
  uint32_t masks[3];
};

// The loop a host programmer writes from the formulas: per pixel, per
// channel, shifts and masks worked out in the loop. Compiled at -O2.
void naive_blend(const BlendCall &c);

// pixman, where installed: an a8 alpha picture built from the mask, the
// window, the step and the key, then the background SRC and the overlay
// OVER through the alpha. pixman's own rounding; comparable work, not the
// same bytes. Returns false when the benchmark was built without pixman.
bool pixman_available();
void pixman_blend(const BlendCall &c, uint8_t *alpha_scratch);

}  // namespace bench
