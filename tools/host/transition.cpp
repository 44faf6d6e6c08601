// transition.cpp - the host rules: filling the record, planning the calls,
// the forward call loop.
#include "qel/transition.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstring>

#include "clock_replay.h"
#include "qel_dissolve_tables.h"
#include "qel_pixel_formats.h"

namespace qel {

// effect_kind, parse_ease and ease_name read the tables of catalog.cpp.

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

// The library's test: a stride is refused when it or the step count divides
// the other.
bool either_divides(int a, int b) { return a > b ? a % b == 0 : b % a == 0; }

static_assert(kLargestDissolveTile == kMaxTile, "the host's tile limit is the library's");

int dissolve_tile(int block_size) { return block_size == 0 ? 8 : std::min(block_size, kLargestDissolveTile); }

std::string list(const std::vector<int> &values) {
  std::string s;
  for (int v : values) s += (s.empty() ? "" : ", ") + std::to_string(v);
  return s;
}

// A count of frames that may be beyond any integer (a tiny `elapsed` makes
// it 1e300, or infinite): whole below 2^53, where a double holds every
// integer, and in powers of ten above.
// A number as %g writes it: "1e-320", not to_string's "0.000000".
std::string shortest(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string frame_count_text(double frames) {
  if (frames < 9007199254740992.0) return std::to_string(static_cast<long long>(frames));
  if (std::isinf(frames)) return "infinitely many";
  char text[32];
  std::snprintf(text, sizeof text, "about %.3g", frames);
  return text;
}

}  // namespace

static_assert(PrimeTable.back() == kLargestStride, "the host states the table's last prime");

int stride_table_entry(int n) { return n >= 0 && n < static_cast<int>(PrimeTable.size()) ? PrimeTable[static_cast<size_t>(n)] : 0; }

std::vector<int> valid_strides(int block_size, int limit) {
  std::vector<int> out;
  int tile = dissolve_tile(block_size);
  if (tile < 1) return out;
  int steps = tile * tile;
  for (int n = 1; n < static_cast<int>(PrimeTable.size()) && static_cast<int>(out.size()) < limit; ++n)
    if (!either_divides(PrimeTable[static_cast<size_t>(n)], steps)) out.push_back(PrimeTable[static_cast<size_t>(n)]);
  return out;
}

int auto_stride(int block_size) {
  const int tile = dissolve_tile(block_size);
  const double target = 0.38 * tile * tile;
  int best = 0;
  for (int s : valid_strides(block_size, 1000))
    if (best == 0 || std::abs(s - target) < std::abs(best - target)) best = s;
  return best;
}

Status stride_option(int prime, int block_size, int &option) {
  int tile = dissolve_tile(block_size);
  if (tile < 1) return Status::error("a stride needs a positive block size");
  if (tile == 1) return Status::error("a block size of 1 has a single position per tile, so no stride applies");
  const auto &table = PrimeTable;
  const auto entry = std::find(table.begin() + 1, table.end(), prime);
  std::string valid = list(valid_strides(block_size, 10)) + ", ... up to " + std::to_string(kLargestStride);
  if (entry == table.end())
    return Status::error("stride " + std::to_string(prime) + " is not a prime of the stride table; valid for block size " +
                         std::to_string(tile) + ": " + valid);
  if (either_divides(prime, tile * tile))
    return Status::error("stride " + std::to_string(prime) + " divides the block size " + std::to_string(tile) +
                         ", so the library would draw another; valid: " + valid);
  option = static_cast<int>(entry - table.begin());
  return {};
}

std::string wipe_pattern_list(const char *separator, const char *last_word) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += (i == 0 ? "" : i == 3 && last_word ? last_word : separator) + std::string(kWipePatterns[i]);
  return s;
}

int wipe_pattern_option(std::string_view name) {
  for (int i = 0; i < 4; ++i)
    if (name == kWipePatterns[i]) return i;
  return -1;
}

Status spread_option(int spread, int &option) {
  if (spread < kSmallestSpread || spread > kLargestSpread)
    return Status::error("spread must be " + std::to_string(kSmallestSpread) + " ... " + std::to_string(kLargestSpread) +
                         ", got " + std::to_string(spread));
  option = spread - 256;
  return {};
}

KeyLayout key_layout(int depth, uint32_t key_rgb) {
  KeyLayout k;
  if (const PixelFormat *format = qel_pixel_format(depth)) k.format = *format;
  k.color_key = qel_color_key(depth, key_rgb);
  return k;
}

Status check_band_size(const Module &module, const Settings &s, int width, int height,
                       const std::string &flag) {
  const std::string &name = module.effects()[static_cast<size_t>(s.effect)];
  const EffectKind kind = effect_kind(name);
  const bool cascade = (kind == EffectKind::column_wipe || kind == EffectKind::row_wipe) &&
                       s.option != 0 && s.option != 1;
  if (!cascade || s.block_size <= 0) return {};
  const int side = kind == EffectKind::column_wipe ? width : height;
  auto steps = [&](long long band) { return band + side / band + 1; };
  if (steps(s.block_size) <= kLargestField) return {};
  long long largest = kLargestField;
  while (largest > 1 && steps(largest) > kLargestField) --largest;
  return Status::error(flag + "block-size " + std::to_string(s.block_size) + " is too large for " + name +
                       "'s cascade at " + std::to_string(side) + (kind == EffectKind::column_wipe ? " columns" : " rows") +
                       ": its steps (band + " + std::to_string(side) + " / band + 1) must stay within " + std::to_string(kLargestField) +
                       "; the largest band that works is " +
                       std::to_string(largest));
}

Status ViewTransition::check_settings(const Module &module, const Settings &s, int width, int height,
                                      const GreyPicture *mask) {
  if (!module.is_open()) return Status::error("no effect module is loaded");
  if (s.effect < 0 || s.effect >= static_cast<int>(module.effects().size()))
    return Status::error("the module has no effect " + std::to_string(s.effect));
  kind_ = effect_kind(module.effects()[static_cast<size_t>(s.effect)]);
  if (!is_frame_depth(s.depth)) return Status::error("depth must be 16, 24 or 32, got " + std::to_string(s.depth));
  if (s.block_size < 0)
    return Status::error("a negative block size (" + std::to_string(s.block_size) + ") never ends the transition");
  if (s.duration < 0)
    return Status::error("a negative duration (" + std::to_string(s.duration) + ") never ends the transition");
  if (s.block_size > kLargestField) return Status::error("block size must be 0 ... " + std::to_string(kLargestField));
  if (s.duration > kLargestField) return Status::error("duration must be 0 ... " + std::to_string(kLargestField));
  if (s.option < -32768 || s.option > 32767) return Status::error("option must be -32768 ... 32767");
  if (!(s.elapsed > 0) || !std::isfinite(s.elapsed)) return Status::error("elapsed per frame must be above 0");
  if (width < 1 || height < 1 || width > 32767 || height > 32767)
    return Status::error("pictures must be 1 ... 32767 pixels wide and high");
  if (Status st = check_band_size(module, s, width, height); !st) return st;
  if (kind_ == EffectKind::mask_fade) {
    if (!mask) return Status::error("MaskFade needs a mask");
    if (mask->width != width || mask->height != height)
      return Status::error("the mask differs in size from the pictures");
    if (mask->grey.size() != static_cast<size_t>(width) * height) return Status::error("the mask holds too few bytes");
  }
  return {};
}

void ViewTransition::fill_record(const Settings &s, int width, int height, const GreyPicture *mask,
                                 const KeyLayout &layout) {
  width_ = width, height_ = height, depth_ = s.depth;
  EffectContext &r = fresh_;
  r = EffectContext{};
  r.bitsPerPixel = static_cast<int16_t>(s.depth);
  r.width = static_cast<int16_t>(width);
  r.height = static_cast<int16_t>(height);
  r.type = static_cast<uint16_t>(s.effect);
  r.blockSize = static_cast<int16_t>(s.block_size);
  r.duration = static_cast<int16_t>(s.duration);
  r.option = static_cast<int16_t>(s.option);
  mask_storage_.clear();
  if (kind_ != EffectKind::mask_fade) return;
  key_ = layout;
  // A frame at t is drawn in bands of rows, each with the mask's rows from
  // its first on. So every row of the mask starts a MaskImage of its own:
  // the header of the one from row y sits in the padding after row y - 1,
  // 8-byte aligned. A mask too wide for that padding in a 16-bit pitch goes
  // whole, without headers.
  constexpr int header = static_cast<int>(offsetof(MaskImage, bits));
  const int padded = (width + header + 7) / 8 * 8;
  mask_pitch_ = padded <= 32767 ? padded : width;
  const size_t pitch = static_cast<size_t>(mask_pitch_);
  mask_storage_.assign((header + pitch * height + 7) / 8, 0);
  auto *base = reinterpret_cast<uint8_t *>(mask_storage_.data());
  for (int y = 0; y < height; ++y) {
    if (y == 0 || mask_pitch_ != width) {
      auto *image = reinterpret_cast<MaskImage *>(base + pitch * y);
      image->pitch = static_cast<int16_t>(mask_pitch_);
      image->format = &key_.format;
    }
    std::memcpy(base + header + pitch * y, mask->grey.data() + static_cast<size_t>(width) * y,
                static_cast<size_t>(width));
  }
  r.colorKey = key_.color_key;
  r.mask = reinterpret_cast<MaskImage *>(base);
}

// Runs InitEffect on the filled record and plans the calls; on success the
// transition is prepared (module_ set).
Status ViewTransition::initialise(const Module &module, const Settings &s) {
  const std::string &name = module.effects()[static_cast<size_t>(s.effect)];
  // InitEffect reads no picture, so the record needs none yet.
  EffectContext r = fresh_;
  session_.bind(module, kind_ == EffectKind::mask_fade);
  if (!session_.init(r)) {
    std::string why = "InitEffect refused the " + name + " record";
    if (kind_ == EffectKind::mask_fade && s.option < -255)
      why += ": the spread (option + 256 = " + std::to_string(s.option + 256) + ") is below 1";
    return Status::error(why);
  }
  initialised_ = r;
  // Every later InitEffect asks for the stride this one drew, so that all
  // frames of the transition dissolve in one order. A one-position tile has
  // only stride 1, which no entry past 0 names.
  if (kind_ == EffectKind::stride_dissolve && r.totalSteps > 1) {
    const auto entry = std::find(PrimeTable.begin() + 1, PrimeTable.end(), static_cast<uint16_t>(r.stride));
    if (entry != PrimeTable.end()) fresh_.option = static_cast<int16_t>(entry - PrimeTable.begin());
  }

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
    return Status::error(name + " would take " + frame_count_text(wanted) + " frames (" + shortest(time) +
                         " time units at " + shortest(s.elapsed) + " per frame); at most " +
                         std::to_string(s.max_frames));
  const int frames = std::max(1, static_cast<int>(wanted));
  // Linear time keeps the host's own `elapsed` per call. An eased curve is
  // laid over the transition's own time: laid over frames * elapsed, which
  // is up to a frame longer, its slow end would fall after the transition
  // has already ended.
  const double per_frame = s.ease == Ease::linear ? s.elapsed : time / frames;
  plan_ = host::replay_plan(eased_elapsed(s.ease, frames, per_frame), r.rate, r.totalSteps);
  module_ = &module;
  return {};
}

void ViewTransition::reset() {
  // A forward fade's claim goes before its record is refilled.
  session_.release();
  live_running_ = false;
  module_ = nullptr;
  plan_.clear();
}

Status ViewTransition::prepare(const Module &module, const Settings &s, int width, int height,
                               const GreyPicture *mask, const KeyLayout *layout) {
  reset();
  if (Status st = check_settings(module, s, width, height, mask); !st) return st;
  const KeyLayout chosen = layout ? *layout : key_layout(s.depth, s.key_rgb);
  if (kind_ == EffectKind::mask_fade && chosen.format.bitsPerPixel != s.depth)
    return Status::error("the pixel layout describes " + std::to_string(chosen.format.bitsPerPixel) +
                         "-bit pixels, the transition is " + std::to_string(s.depth) + "-bit");
  fill_record(s, width, height, mask, chosen);
  return initialise(module, s);
}

ViewTransition::Views Transition::held(uint8_t *out, int pitch) const {
  return {{from_picture().bytes.data(), from_picture().pitch}, {to_picture().bytes.data(), to_picture().pitch}, {out, pitch}};
}

Status Transition::prepare(const Module &module, const Settings &s, const Picture &from, const Picture &to,
                           const GreyPicture *mask) {
  frame_ = from_ = source_ = overlay_ = FrameBuffer{};
  calls_ = 0;
  ended_ = started_ = false;
  status_ = Status();
  if (to.width != from.width || to.height != from.height) {
    views_.reset();
    return Status::error("FROM and TO differ in size");
  }
  if (Status st = views_.prepare(module, s, from.width, from.height, mask); !st) return st;
  frame_ = to_frame(from, s.depth);
  if (kind() == EffectKind::mask_fade) {
    source_ = frame_;  // the background
    overlay_ = to_frame(to, s.depth);
  } else {
    from_ = frame_;
    source_ = to_frame(to, s.depth);
  }
  record_ = views_.initialised_;
  views_.set_pictures(record_, held(frame_.bytes.data(), frame_.pitch));
  return {};
}

Status Transition::start() {
  if (started_) return status_;
  if (!views_.prepared()) return Status::error("the transition is not prepared");
  started_ = true;
  status_ = views_.session_.claim(views_.fresh_, record_);
  return status_;
}

bool Transition::next_frame() {
  if (!views_.prepared() || ended_ || calls_ >= planned_frames()) return false;
  if (!start()) return false;
  record_.elapsed = plan()[static_cast<size_t>(calls_)].elapsed;
  ++calls_;
  ended_ = views_.session_.play(record_) == 0;
  if (ended_ && kind() == EffectKind::mask_fade) {
    // The final call drew one row parity, and at spread 1 only the low mask
    // values: the last frame is the frame at t = 1 instead, TO wherever TO is
    // not keyed.
    views_.draw(1.0, held(frame_.bytes.data(), frame_.pitch), static_cast<size_t>(frame_.pitch));
  }
  return true;
}

}  // namespace qel
