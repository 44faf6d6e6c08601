// instance.cpp - parameters in, the frame at the progress out.
#include "instance.h"

#include <cstring>

#include "rgba.h"

namespace qel_frei0r {

Instance::Instance(const PluginKind &kind, const qel::Module &module, int width, int height)
    : kind_(kind), module_(module), width_(width), height_(height) {}

// An index outside the plugin's parameters is ignored, so nothing past the end of params is read.
void Instance::set(int index, const void *param) {
  if (index < 0 || index >= static_cast<int>(kind_.params.size())) return;
  std::lock_guard<std::mutex> hold(lock_);
  // replan_ is only raised here and the planning waits for the next render, so several changes
  // between two frames cost one planning.
  if (set_value(values_, kind_.params[static_cast<size_t>(index)], param)) replan_ = true;
}

void Instance::get(int index, void *param) {
  if (index < 0 || index >= static_cast<int>(kind_.params.size())) return;
  std::lock_guard<std::mutex> hold(lock_);
  get_value(values_, kind_.params[static_cast<size_t>(index)], param);
}

// The transition for the current values, planned again only after a value
// other than progress changed; `t` is this frame's progress.
std::shared_ptr<const Instance::Planned> Instance::planned(double time, double &t) {
  std::lock_guard<std::mutex> hold(lock_);
  // Progress is worked out under the same lock as the plan, so one frame never mixes values from
  // before and after a set().
  t = frame_progress(kind_, values_, time);
  if (replan_ || !planned_) {
    replan_ = false;
    Resolved r = resolve(kind_, module_, values_, width_, height_);
    // A new object is filled instead of altering the current one, because renders on other threads
    // may still hold that one through their shared_ptr.
    auto next = std::make_shared<Planned>();
    const bool mask_fade = qel::effect_kind(kind_.effect) == qel::EffectKind::mask_fade;
    next->keying = r.keying;
    next->key_pixel = converted_key(r.settings.key_rgb);
    const qel::KeyLayout layout = rgba_layout(r.settings.key_rgb);
    qel::Status st = next->transition.prepare_frames(module_, r.settings, width_, height_,
                                                     mask_fade ? &r.mask : nullptr, &layout);
    if (!st.ok()) {
      warn_once(std::string(kind_.name) + ": " + st.message());
      // With no plan left, the next render tries again even if no value has changed.
      planned_.reset();
    } else {
      planned_ = std::move(next);
    }
  }
  return planned_;
}

// Hands out a spare frame or makes a new one, allocating outside the lock. A reused frame still
// holds old pixels, so the caller must overwrite all of it.
std::vector<uint32_t> Instance::take_scratch() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!scratch_.empty()) {
      std::vector<uint32_t> s = std::move(scratch_.back());
      scratch_.pop_back();
      return s;
    }
  }
  return std::vector<uint32_t>(static_cast<size_t>(width_) * height_);
}

void Instance::give_back(std::vector<uint32_t> scratch) {
  std::lock_guard<std::mutex> hold(lock_);
  scratch_.push_back(std::move(scratch));
}

void Instance::render(double time, const uint32_t *from, const uint32_t *to, uint32_t *out) {
  if (!from || !to || !out) return;
  const size_t pixels = static_cast<size_t>(width_) * height_;
  const int pitch = width_ * 4;
  double t = 0;
  std::shared_ptr<const Planned> p = planned(time, t);
  if (!p) {  // said why once; show the first clip rather than garbage
    std::memcpy(out, from, pixels * 4);
    return;
  }
  auto view = [pitch](const uint32_t *bits) { return qel::FrameView{reinterpret_cast<const uint8_t *>(bits), pitch}; };
  const qel::OutputView target{reinterpret_cast<uint8_t *>(out), pitch};
  qel::Status st;
  if (p->transition.kind() == qel::EffectKind::mask_fade) {
    // key_pixel has alpha 0. When keying, the copy gets alpha 0 so that its key-coloured pixels
    // can equal it; otherwise alpha 0xFF keeps a pixel that happens to match from being taken for
    // the key. With neither case present, the copy is saved.
    if (p->keying || contains(to, pixels, p->key_pixel)) {
      std::vector<uint32_t> overlay = take_scratch();
      copy_with_alpha(to, overlay.data(), pixels, p->keying ? 0x00 : 0xFF);
      st = p->transition.frame_at(t, view(from), view(overlay.data()), target);
      // Returned before the status is looked at, so a failed frame gives its buffer back too.
      give_back(std::move(overlay));
    } else {
      st = p->transition.frame_at(t, view(from), view(to), target);
    }
    if (st.ok()) make_opaque(out, pixels);
  } else {
    st = p->transition.frame_at(t, view(from), view(to), target);
  }
  if (!st.ok()) {
    warn_once(std::string(kind_.name) + ": " + st.message());
    // Replaces the whole output, including whatever the failed call may already have written.
    std::memcpy(out, from, pixels * 4);
  }
}

}  // namespace qel_frei0r
