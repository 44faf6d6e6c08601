// module_state.h - what the transitions on one loaded library share.
//
// The wipes and dissolves keep everything in their records; MaskFade keeps
// its level table, its pending lower threshold and its row parity in the
// library, one copy per loaded library. Every MaskFade InitEffect and
// drawing call therefore runs under the library's lock, and a forward
// MaskFade, which needs that state for its whole life, is registered as the
// library's live fade so that whatever else runs there puts its state back.
#pragma once


#include "effect_context.h"
#include "platform.h"
#include "qel/module.h"

namespace qel::host {

// What a live forward MaskFade expects of the library between its calls.
struct LiveMaskFade {
  const void *owner = nullptr;   // the Transition playing it; null: none
  EffectContext fresh{};         // its record as filled before InitEffect
  bool past_256 = false;         // it has drawn from a position of 256 or more
  float last_from = 0.0f;        // the old position of its latest such call
};

struct LibraryState {
  Lock mask_fade;  // held through every MaskFade InitEffect and drawing call
  LiveMaskFade live;     // guarded by mask_fade
};

// The state of the library `module` is (the same for every Module opened on
// it). Lives as long as the process.
LibraryState &library_state(const Module &module);

// After other MaskFade calls on the library, puts back the level table and
// the pending lower threshold that the live forward fade (if any) left, by
// InitEffect and drawing calls on a one-pixel scratch record. The row parity
// is kept by making an even number of drawing calls; the caller's own calls
// must come in pairs too. Call with state.mask_fade held.
void restore_live_fade(const Module &module, LibraryState &state);

// Makes the library's next MaskFade drawing call visit the even rows, so
// that a forward MaskFade shows the same frames whatever ran before it. The
// parity is read off a two-row scratch picture. Call with state.mask_fade
// held; leaves the level table and pending threshold to the caller's
// InitEffect.
void start_on_even_rows(const Module &module);

}  // namespace qel::host
