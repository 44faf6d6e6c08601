// choice.cpp - the effect, pattern, mask and stride of each change.
#include "choice.h"

#include <charconv>

namespace show {

// Settles what each change plays where the user left it open, either by walking a list in turn or
// by drawing from a generator. init must succeed before choose, which divides by the size of the
// list init fills. choose and choose_stride draw from the same generator, so the order of their
// calls decides what a seed yields.
Status parse_seed(const std::string &text, uint64_t &out) {
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The end check refuses "12x", of which from_chars would read just the 12.
  if (text.empty() || err != std::errc() || end != text.data() + text.size())
    return Status::error("--seed expects a whole number 0 or more, got '" + text + "'");
  return {};
}

Status EffectChoice::init(const qel::Module &module, const std::string &list, std::optional<uint64_t> seed) {
  cycle_.clear();
  random_ = list == "random";
  seeded_ = seed.has_value();
  draw_.seed(seed ? *seed : std::random_device{}());
  moves_.seed(seed ? *seed ^ 0x6d6f766573ull : std::random_device{}());
  if (random_ || list.empty()) {
    cycle_ = module.effects();
    return {};
  }
  size_t start = 0;
  // `<=` lets a trailing comma yield one last empty name, which is refused.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    const std::string name = list.substr(start, comma - start);
    if (name.empty() || module.find(name) < 0) {
      std::string offered;
      for (size_t i = 0; i < module.effects().size(); ++i) offered += (i ? ", " : "") + module.effects()[i];
      return Status::error("unknown effect '" + name + "' in -e " + list + "; the module offers " + offered +
                           ", or random");
    }
    cycle_.push_back(module.effects()[static_cast<size_t>(module.find(name))]);
    start = comma + 1;
  }
  return {};
}

void EffectChoice::choose(const qel::Module &module, int index, ChangeSpec &spec) {
  // A preset effect uses up no draw.
  if (!spec.effect.empty()) return;
  if (!random_) {
    spec.effect = cycle_[static_cast<size_t>(index) % cycle_.size()];
    return;
  }
  auto pick = [&](size_t n) { return static_cast<size_t>(draw_() % n); };
  spec.effect = cycle_[pick(cycle_.size())];
  const qel::EffectKind kind = qel::effect_kind(spec.effect);
  // A pattern beside an explicit option would be refused by resolve_settings.
  if ((kind == qel::EffectKind::column_wipe || kind == qel::EffectKind::row_wipe) && spec.pattern.empty() && !spec.option)
    spec.pattern = qel::kWipePatterns[pick(4)];
  if (kind == qel::EffectKind::mask_fade && spec.mask.empty()) {
    const std::vector<std::string> &masks = qel::builtin_mask_names();
    spec.mask = masks[pick(masks.size())];
  }
  (void)module;
}

// Without random the generator is not advanced.
bool EffectChoice::move_coin() { return random_ && (moves_() >> 63) != 0; }

// The effect is not checked here: resolve_settings refuses a stride on anything but RandomDot, so
// call this for such changes only.
void EffectChoice::choose_stride(ChangeSpec &spec) {
  if (!seeded_ || spec.stride || spec.option || spec.block_size == 1) return;  // a 1-pixel tile has no stride
  const std::vector<int> strides = qel::valid_strides(spec.block_size.value_or(0), 1000);
  if (!strides.empty()) spec.stride = strides[static_cast<size_t>(draw_() % strides.size())];
}

}  // namespace show
