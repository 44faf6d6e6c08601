// transition.cpp - the host rules: filling the record, planning frames, the
// call loop.
#include "qel/transition.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace qel {

EffectKind effect_kind(std::string_view name) {
  if (name == "LRScroll") return EffectKind::column_wipe;
  if (name == "TBScroll") return EffectKind::row_wipe;
  if (name == "PercentDot") return EffectKind::ordered_dissolve;
  if (name == "RandomDot") return EffectKind::stride_dissolve;
  if (name == "MaskFade") return EffectKind::mask_fade;
  return EffectKind::unknown;
}

bool parse_ease(std::string_view name, Ease &out) {
  static constexpr std::pair<std::string_view, Ease> names[] = {
      {"linear", Ease::linear}, {"in", Ease::in}, {"out", Ease::out}, {"in-out", Ease::in_out}};
  for (const auto &[n, e] : names)
    if (n == name) {
      out = e;
      return true;
    }
  return false;
}

const char *ease_name(Ease ease) {
  switch (ease) {
    case Ease::in: return "in";
    case Ease::out: return "out";
    case Ease::in_out: return "in-out";
    default: return "linear";
  }
}

double ease_curve(Ease ease, double t) {
  t = std::clamp(t, 0.0, 1.0);
  switch (ease) {
    case Ease::in: return t * t;
    case Ease::out: return 1 - (1 - t) * (1 - t);
    case Ease::in_out: return t * t * (3 - 2 * t);
    default: return t;
  }
}

std::vector<double> eased_elapsed(Ease ease, int frames, double per_frame) {
  std::vector<double> out;
  if (frames <= 0) return out;
  const double total = frames * per_frame;
  double before = 0;
  out.reserve(static_cast<size_t>(frames));
  for (int i = 1; i <= frames; ++i) {
    double now = i == frames ? total : total * ease_curve(ease, static_cast<double>(i) / frames);
    out.push_back(std::max(0.0, now - before));
    before = std::max(before, now);
  }
  return out;
}

namespace {

const std::array<int, 1000> &stride_table() {
  static const std::array<int, 1000> table = [] {
    std::array<int, 1000> t{};
    t[0] = 1;
    int n = 1;
    for (int candidate = 2; n < 1000; ++candidate) {
      bool prime = true;
      for (int d = 2; d * d <= candidate && prime; ++d) prime = candidate % d != 0;
      if (prime) t[static_cast<size_t>(n++)] = candidate;
    }
    return t;
  }();
  return table;
}

// The library's test: a stride is refused when it or the step count divides
// the other.
bool either_divides(int a, int b) { return a > b ? a % b == 0 : b % a == 0; }

int dissolve_tile(int block_size) { return block_size == 0 ? 8 : std::min(block_size, 180); }

std::string list(const std::vector<int> &values) {
  std::string s;
  for (int v : values) s += (s.empty() ? "" : ", ") + std::to_string(v);
  return s;
}

}  // namespace

int stride_table_entry(int n) { return n >= 0 && n < 1000 ? stride_table()[static_cast<size_t>(n)] : 0; }

std::vector<int> valid_strides(int block_size, int limit) {
  std::vector<int> out;
  int tile = dissolve_tile(block_size);
  if (tile < 1) return out;
  int steps = tile * tile;
  for (int n = 1; n < 1000 && static_cast<int>(out.size()) < limit; ++n)
    if (!either_divides(stride_table()[static_cast<size_t>(n)], steps)) out.push_back(stride_table()[static_cast<size_t>(n)]);
  return out;
}

Status stride_option(int prime, int block_size, int &option) {
  int tile = dissolve_tile(block_size);
  if (tile < 1) return Status::error("--stride needs a positive block size");
  if (tile == 1) return Status::error("--stride: a block size of 1 has a single position per tile, so no stride applies");
  const auto &table = stride_table();
  const int *entry = std::find(table.begin() + 1, table.end(), prime);
  std::string valid = list(valid_strides(block_size, 10)) + ", ... up to 7907";
  if (entry == table.end())
    return Status::error("--stride " + std::to_string(prime) + " is not a prime of the stride table; valid for block size " +
                         std::to_string(tile) + ": " + valid);
  if (either_divides(prime, tile * tile))
    return Status::error("--stride " + std::to_string(prime) + " divides the block size " + std::to_string(tile) +
                         ", so the library would draw another; valid: " + valid);
  option = static_cast<int>(entry - table.begin());
  return {};
}

Status spread_option(int spread, int &option) {
  if (spread < 1 || spread > 32511)
    return Status::error("--spread must be 1 ... 32511, got " + std::to_string(spread));
  option = spread - 256;
  return {};
}

KeyLayout key_layout(int depth, uint32_t key_rgb) {
  KeyLayout k;
  const uint32_t r = (key_rgb >> 16) & 0xFF, g = (key_rgb >> 8) & 0xFF, b = key_rgb & 0xFF;
  PixelFormat &f = k.format;
  if (depth == 16) {
    f.bitsPerPixel = 16;
    f.channelShift0 = 11, f.channelShift1 = 5, f.channelShift2 = 0;
    f.channelMask0 = 0xF800, f.channelMask1 = 0x07E0, f.channelMask2 = 0x001F;
    k.color_key = r << 16 | g << 8 | b;
  } else {
    f.bitsPerPixel = depth;  // 24: no conversion; 32: an identity scaling
    f.channelShift0 = 16, f.channelShift1 = 8, f.channelShift2 = 0;
    f.channelMask0 = 0xFF0000, f.channelMask1 = 0xFF00, f.channelMask2 = 0xFF;
    k.color_key = depth == 24 ? b << 16 | g << 8 | r : r << 16 | g << 8 | b;
  }
  return k;
}

Transition::Transition() = default;
Transition::~Transition() = default;

Status Transition::prepare(const Module &module, const Settings &s, const Picture &from, const Picture &to,
                           const GreyPicture *mask) {
  module_ = nullptr;
  schedule_.clear();
  calls_ = 0;
  ended_ = false;
  if (!module.is_open()) return Status::error("no effect module is loaded");
  if (s.effect < 0 || s.effect >= static_cast<int>(module.effects().size()))
    return Status::error("the module has no effect " + std::to_string(s.effect));
  const std::string &name = module.effects()[static_cast<size_t>(s.effect)];
  kind_ = effect_kind(name);
  if (!is_frame_depth(s.depth)) return Status::error("depth must be 16, 24 or 32, got " + std::to_string(s.depth));
  if (s.block_size < 0)
    return Status::error("a negative block size (" + std::to_string(s.block_size) + ") never ends the transition");
  if (s.duration < 0)
    return Status::error("a negative duration (" + std::to_string(s.duration) + ") never ends the transition");
  if (s.block_size > 32767) return Status::error("block size must be 0 ... 32767");
  if (s.duration > 32767) return Status::error("duration must be 0 ... 32767");
  if (s.option < -32768 || s.option > 32767) return Status::error("option must be -32768 ... 32767");
  if (!(s.elapsed > 0) || !std::isfinite(s.elapsed)) return Status::error("elapsed per frame must be above 0");
  if (from.width < 1 || from.height < 1 || from.width > 32767 || from.height > 32767)
    return Status::error("pictures must be 1 ... 32767 pixels wide and high");
  if (to.width != from.width || to.height != from.height) return Status::error("FROM and TO differ in size");
  if (kind_ == EffectKind::mask_fade) {
    if (!mask) return Status::error("MaskFade needs a mask");
    if (mask->width != from.width || mask->height != from.height)
      return Status::error("the mask differs in size from the pictures");
  }

  frame_ = to_frame(from, s.depth);
  EffectContext &r = record_;
  r = EffectContext{};
  r.dstBits = frame_.bytes.data();
  r.dstPitch = frame_.pitch;
  r.bitsPerPixel = static_cast<int16_t>(s.depth);
  r.width = static_cast<int16_t>(from.width);
  r.height = static_cast<int16_t>(from.height);
  r.type = static_cast<uint16_t>(s.effect);
  r.blockSize = static_cast<int16_t>(s.block_size);
  r.duration = static_cast<int16_t>(s.duration);
  r.option = static_cast<int16_t>(s.option);
  if (kind_ == EffectKind::mask_fade) {
    source_ = to_frame(from, s.depth);  // background
    overlay_ = to_frame(to, s.depth);
    key_ = key_layout(s.depth, s.key_rgb);
    const size_t bytes = offsetof(MaskImage, bits) + static_cast<size_t>(from.width) * from.height;
    mask_storage_.assign((bytes + 7) / 8, 0);
    auto *image = reinterpret_cast<MaskImage *>(mask_storage_.data());
    image->pitch = static_cast<int16_t>(from.width);
    image->format = &key_.format;
    std::memcpy(reinterpret_cast<uint8_t *>(image) + offsetof(MaskImage, bits), mask->grey.data(), mask->grey.size());
    r.srcBits = source_.bytes.data();
    r.srcPitch = source_.pitch;
    r.overBits = overlay_.bytes.data();
    r.overPitch = overlay_.pitch;
    r.colorKey = key_.color_key;
    r.mask = image;
  } else {
    source_ = to_frame(to, s.depth);
    overlay_ = FrameBuffer{};
    mask_storage_.clear();
    r.srcBits = source_.bytes.data();
    r.srcPitch = source_.pitch;
  }

  if (!module.init(r)) {
    std::string why = "InitEffect refused the " + name + " record";
    if (kind_ == EffectKind::mask_fade && s.option < -255)
      why += ": the spread (option + 256 = " + std::to_string(s.option + 256) + ") is below 1";
    return Status::error(why);
  }
  initialised_ = r;
  const double steps = r.totalSteps, rate = r.rate;
  if (!(steps > 0) || !(rate > 0) || !std::isfinite(rate))
    return Status::error(name + " cannot end with these parameters (" + std::to_string(r.totalSteps) + " steps at " +
                         std::to_string(rate) + " per time unit)");
  // The calls the transition takes: its time, totalSteps / rate, cut into
  // frames of `elapsed`. The small allowance keeps a quotient that float
  // rounding puts just above a whole number from costing a frame.
  const double time = steps / rate;
  const double wanted = std::ceil(time / s.elapsed - 1e-4);
  if (wanted > s.max_frames)
    return Status::error(name + " would take " + std::to_string(static_cast<long long>(wanted)) + " frames (" +
                         std::to_string(time) + " time units at " + std::to_string(s.elapsed) +
                         " per frame); at most " + std::to_string(s.max_frames));
  const int frames = std::max(1, static_cast<int>(wanted));
  for (double e : eased_elapsed(s.ease, frames, s.elapsed)) schedule_.push_back(static_cast<float>(e));
  module_ = &module;
  return {};
}

Status Transition::prepare_frames(const Module &, const Settings &, int, int, const GreyPicture *,
                                  const KeyLayout *) {
  return Status::error("prepare_frames is not built yet");
}

Status Transition::frame_at(double, FrameBuffer &) const { return Status::error("frame_at is not built yet"); }

Status Transition::frame_at(double, FrameView, FrameView, OutputView) const {
  return Status::error("frame_at is not built yet");
}

int32_t Transition::call(float elapsed) {
  if (!module_) return 0;
  record_.elapsed = elapsed;
  return module_->effect(record_);
}

bool Transition::next_frame() {
  if (!module_ || ended_ || calls_ >= planned_frames()) return false;
  EffectContext &r = record_;
  float elapsed = schedule_[static_cast<size_t>(calls_)];
  if (calls_ + 1 == planned_frames()) {
    // The last planned call must reach totalSteps whatever the float sums
    // of the earlier calls came to; the clock holds any excess at the end.
    double rest = (initialised_.totalSteps - static_cast<double>(r.position)) / static_cast<double>(initialised_.rate);
    elapsed = std::max(elapsed, static_cast<float>(rest * 1.0001 + 1e-6));
  }
  r.elapsed = elapsed;
  ++calls_;
  if (module_->effect(r)) return true;
  ended_ = true;
  if (kind_ == EffectKind::mask_fade) {
    // The final call visited one row parity; the same call again draws the
    // final step into the other rows and ends again.
    module_->effect(r);
  }
  return true;
}

}  // namespace qel
