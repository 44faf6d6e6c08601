// module_state.cpp - one LibraryState per loaded library, and putting a live
// forward MaskFade's module state back.
#include "module_state.h"

#include <cstddef>
#include <cstring>
#include <map>
#include <memory>

#include "clock_replay.h"

namespace qel::host {

LibraryState &library_state(const Module &module) {
  static std::mutex registry_lock;
  static std::map<const void *, std::unique_ptr<LibraryState>> states;
  std::lock_guard<std::mutex> hold(registry_lock);
  std::unique_ptr<LibraryState> &state = states[module.identity()];
  if (!state) state = std::make_unique<LibraryState>();
  return *state;
}

void restore_live_fade(const Module &module, LibraryState &state) {
  const LiveMaskFade &live = state.live;
  if (!live.owner) return;
  // A one-pixel picture: the calls matter for the state they leave, not for
  // what they draw.
  uint32_t out = 0, background = 0, overlay = 0;
  alignas(8) uint8_t mask_bytes[offsetof(MaskImage, bits) + 8] = {};
  PixelFormat format{};
  format.bitsPerPixel = 32;
  format.channelShift0 = 16, format.channelShift1 = 8;
  format.channelMask0 = 0xFF0000, format.channelMask1 = 0xFF00, format.channelMask2 = 0xFF;
  auto *mask = reinterpret_cast<MaskImage *>(mask_bytes);
  mask->pitch = 1;
  mask->format = &format;

  EffectContext r = live.fresh;
  r.dstBits = &out, r.srcBits = &background, r.overBits = &overlay;
  r.dstPitch = r.srcPitch = r.overPitch = 4;
  r.bitsPerPixel = 32, r.width = 1, r.height = 1;
  r.mask = mask;
  // The level table of the live fade's spread, the pending threshold 0.
  if (!module.init(r) || !live.past_256) return;
  // The pending threshold as the live fade's latest call from 256 or more
  // set it: a drawing call from that same position. A first drawing call
  // from 0 (which leaves the threshold alone) keeps the parity even.
  const float rate = r.rate;
  const int total = r.totalSteps;
  r.elapsed = landing_elapsed(1.5, 1, rate, total);
  module.effect(r);
  r.position = live.last_from;
  r.elapsed = 1.0f / rate;
  module.effect(r);
}

}  // namespace qel::host
