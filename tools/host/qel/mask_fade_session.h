// mask_fade_session.h - MaskFade's module-wide state, looked after for one
// transition.
//
// The wipes and dissolves keep everything in their records. MaskFade keeps
// its level table, its pending lower threshold and its row parity in the
// loaded library, one copy per library (every Module opened on the same file
// shares it). Every rule about that state lives here:
//
//   - every MaskFade InitEffect and drawing call on a library runs under that
//     library's lock (nothing in a build without threads);
//   - one forward MaskFade at a time plays on a library: its session claims
//     the library's state (claim), makes the forward calls (play) and lets go
//     when Effect returns 0, on release() or when it is destroyed; a second
//     claim meanwhile is refused, saying why;
//   - every other MaskFade call (the InitEffect of a transition being
//     prepared, frames built afresh) runs apart from the live forward fade:
//     afterwards that fade's level table and pending threshold are put back
//     by calls on a scratch record, and its row parity is kept because such
//     drawing calls come in pairs;
//   - a forward fade starts on the even rows whatever ran before it, so that
//     it shows the same frames every time.
//
// A session bound for an effect without module-wide state makes the plain
// calls, unlocked. Every ViewTransition (and so every Transition) holds one;
// a host on the host library does not need one of its own.
#pragma once

#include <cstdint>

#include "effect_context.h"
#include "qel/module.h"
#include "qel/status.h"

namespace qel {

namespace host {
struct LibraryState;
}

class MaskFadeSession {
 public:
  MaskFadeSession() = default;
  ~MaskFadeSession() { release(); }
  // The library's live fade points at its session, which therefore stays put.
  MaskFadeSession(const MaskFadeSession &) = delete;
  MaskFadeSession &operator=(const MaskFadeSession &) = delete;

  // For transitions on `module`, whose effect keeps state in the library
  // (`module_wide`: MaskFade) or not. Lets go of any claim first.
  void bind(const Module &module, bool module_wide);
  bool module_wide() const { return library_ != nullptr; }

  // InitEffect on `record`, apart from the live forward fade.
  bool init(EffectContext &record) const;

  // Runs `draw` apart from the live forward fade. `draw` calls the module's
  // entry points itself (the lock is held: never through this session), and
  // makes its drawing calls in pairs. Safe from many threads at once.
  template <typename Draw>
  void apart(const Draw &draw) const {
    if (!library_) return draw();
    run_apart([](const void *d) { (*static_cast<const Draw *>(d))(); }, &draw);
  }

  // Claims the library for a forward fade whose record, as filled before
  // InitEffect, is `fresh` (it must stay unchanged until release), and runs
  // InitEffect afresh on `record`: `fresh` with the pictures `record` points
  // to, starting on the even rows. Refused while another session's forward
  // fade plays on the library. Without module-wide state, nothing to claim:
  // `record` is left as it is.
  Status claim(const EffectContext &fresh, EffectContext &record);
  // One Effect call of the claimed forward fade; Effect's result. The claim
  // ends with the call that returns 0.
  int32_t play(EffectContext &record);
  // Lets go of the claim, if this session holds it.
  void release();

 private:
  void run_apart(void (*draw)(const void *), const void *context) const;
  void put_back_live_fade() const;

  const Module *module_ = nullptr;
  host::LibraryState *library_ = nullptr;  // null: the effect keeps nothing in the library
  // While this session's fade is the library's live one (guarded by the
  // library's lock): its record before InitEffect, and its latest drawing
  // call from a position of 256 or more, which set the pending threshold.
  const EffectContext *fresh_ = nullptr;
  bool past_256_ = false;
  float last_from_ = 0.0f;
};

}  // namespace qel
