// any_frame.h - the frame at t through the host library (qel_host), which
// builds it from FROM, TO and t alone (tools/host/frame_at.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "effect_context.h"

namespace bench {

// Loads the effect module the host library runs. False, with `why`, when it
// cannot (or when the benchmark was built without the host library).
bool any_frame_open(const std::string &module_path, std::string &why);

struct AnyFrameJob {
  uint16_t type;
  int16_t option;
  int width, height, bpp, pitch;
  const PixelFormat *format;
  uint32_t host_key;
  const uint8_t *mask;  // width x height grey bytes
  const uint8_t *from, *to;
  uint8_t *out;
};

// One frame at t = 0.5 from a fresh start, ready to time; empty when the
// module is not loaded or refuses the transition.
std::function<void()> any_frame_at_half(const AnyFrameJob &job);

}  // namespace bench
