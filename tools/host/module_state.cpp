// module_state.cpp - one LibraryState per loaded library, and putting a live
// forward MaskFade's module state back.
#include "module_state.h"

#include <cstddef>
#include <cstring>
#include <map>
#include <memory>

#include "clock_replay.h"
#include "qel_pixel_formats.h"

namespace qel::host {

LibraryState &library_state(const Module &module) {
  static Lock registry_lock;
  static std::map<const void *, std::unique_ptr<LibraryState>> states;
  Hold hold(registry_lock);
  std::unique_ptr<LibraryState> &state = states[module.identity()];
  if (!state) state = std::make_unique<LibraryState>();
  return *state;
}

namespace {

// A MaskFade record on a one-pixel-wide picture of `rows` rows, with every
// mask value 0 and an overlay that differs from the background.
struct Scratch {
  uint32_t out[2] = {0, 0}, background[2] = {0, 0}, overlay[2] = {0xFFFFFF, 0xFFFFFF};
  alignas(8) uint8_t mask_bytes[offsetof(MaskImage, bits) + 8] = {};
  EffectContext record{};

  Scratch(const EffectContext &fresh, int rows) {
    auto *mask = reinterpret_cast<MaskImage *>(mask_bytes);
    mask->pitch = 1;
    mask->format = &QEL_FORMAT_XRGB32;
    record = fresh;
    record.dstBits = out, record.srcBits = background, record.overBits = overlay;
    record.dstPitch = record.srcPitch = record.overPitch = 4;
    record.bitsPerPixel = 32, record.width = 1, record.height = static_cast<int16_t>(rows);
    record.colorKey = 0x123456;  // matches no overlay pixel
    record.mask = mask;
  }
};

}  // namespace

void restore_live_fade(const Module &module, LibraryState &state) {
  const LiveMaskFade &live = state.live;
  if (!live.owner) return;
  // The calls matter for the state they leave, not for what they draw.
  Scratch scratch(live.fresh, 1);
  EffectContext &r = scratch.record;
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

void start_on_even_rows(const Module &module) {
  EffectContext fresh{};
  fresh.type = QEL_MASKFADE;  // spread 256
  Scratch scratch(fresh, 2);
  EffectContext &r = scratch.record;
  if (!module.init(r)) return;
  // One call to the end draws its rows whole: row 0 written means the
  // parity was even and is now odd, so one more call turns it back.
  r.elapsed = static_cast<float>(2.0 * r.totalSteps / r.rate);
  module.effect(r);
  if (scratch.out[0] != 0) module.effect(r);
}

}  // namespace qel::host
