// mask_fade_session.cpp - one lock and one live forward fade per loaded
// library, and putting that fade's module state back after other calls.
#include "qel/mask_fade_session.h"

#include <cstddef>
#include <map>
#include <memory>

#include "clock_replay.h"
#include "library_lock.h"
#include "qel_pixel_formats.h"

namespace qel {

namespace host {

struct LibraryState {
  LibraryLock lock;                        // held through every MaskFade InitEffect and drawing call
  const MaskFadeSession *live = nullptr;   // the forward fade playing; guarded by `lock`
};

namespace {

// The state of the library `module` is (the same for every Module opened on
// it). Lives as long as the process.
LibraryState &library_state(const Module &module) {
  static LibraryLock registry_lock;
  static std::map<const void *, std::unique_ptr<LibraryState>> states;
  Hold hold(registry_lock);
  std::unique_ptr<LibraryState> &state = states[module.identity()];
  if (!state) state = std::make_unique<LibraryState>();
  return *state;
}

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

// Makes the library's next MaskFade drawing call visit the even rows. The
// parity is read off a two-row scratch picture; the level table and the
// pending threshold are left to the caller's InitEffect.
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

}  // namespace

}  // namespace host

void MaskFadeSession::bind(const Module &module, bool module_wide) {
  release();
  module_ = &module;
  library_ = module_wide ? &host::library_state(module) : nullptr;
}

bool MaskFadeSession::init(EffectContext &record) const {
  bool accepted = false;
  apart([&] { accepted = module_->init(record) != 0; });
  return accepted;
}

// With the library's state (`library_` set: apart() draws the rest itself).
void MaskFadeSession::run_apart(void (*draw)(const void *), const void *context) const {
  host::Hold hold(library_->lock);
  draw(context);
  put_back_live_fade();
}

// The level table of the live fade's spread and the pending threshold it
// left, by InitEffect and drawing calls on a one-pixel scratch record; an
// even number of drawing calls, so that the row parity stays. The lock is
// held.
void MaskFadeSession::put_back_live_fade() const {
  const MaskFadeSession *live = library_->live;
  if (!live) return;
  // The calls matter for the state they leave, not for what they draw.
  host::Scratch scratch(*live->fresh_, 1);
  EffectContext &r = scratch.record;
  // The level table of the live fade's spread, the pending threshold 0.
  if (!module_->init(r) || !live->past_256_) return;
  // The pending threshold as the live fade's latest call from 256 or more
  // set it: a drawing call from that same position. A first drawing call
  // from 0 (which leaves the threshold alone) keeps the parity even.
  const float rate = r.rate;
  const int total = r.totalSteps;
  r.elapsed = host::landing_elapsed(1.5, 1, rate, total);
  module_->effect(r);
  r.position = live->last_from_;
  r.elapsed = 1.0f / rate;
  module_->effect(r);
}

Status MaskFadeSession::claim(const EffectContext &fresh, EffectContext &record) {
  if (!library_) return {};
  host::Hold hold(library_->lock);
  if (library_->live && library_->live != this)
    return Status::error(
        "another MaskFade transition is playing forward on the loaded library " + module_->path() +
        ": MaskFade keeps its state in the library, so only one can play at a time there; finish that one first "
        "(frame_at works beside it)");
  library_->live = this;
  fresh_ = &fresh;
  past_256_ = false;
  last_from_ = 0.0f;
  // Since this fade's own InitEffect other MaskFade transitions may have
  // overwritten the level table and the pending threshold: both afresh.
  EffectContext r = fresh;
  r.dstBits = record.dstBits, r.dstPitch = record.dstPitch;
  r.srcBits = record.srcBits, r.srcPitch = record.srcPitch;
  r.overBits = record.overBits, r.overPitch = record.overPitch;
  host::start_on_even_rows(*module_);
  module_->init(r);
  record = r;
  return {};
}

int32_t MaskFadeSession::play(EffectContext &record) {
  if (!library_) return module_->effect(record);
  host::Hold hold(library_->lock);
  const float from = record.position;
  const bool draws = host::whole_step(host::clock_next(from, record.rate, record.elapsed, record.totalSteps)) !=
                     host::whole_step(from);
  const int32_t going = module_->effect(record);
  if (draws && from >= 256.0f) past_256_ = true, last_from_ = from;
  if (!going && library_->live == this) library_->live = nullptr;
  return going;
}

void MaskFadeSession::release() {
  if (!library_) return;
  host::Hold hold(library_->lock);
  if (library_->live == this) library_->live = nullptr;
}

}  // namespace qel
