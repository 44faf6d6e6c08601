// luma_map.cpp - the step at which each pixel turns, read off the library's
// own drawing.
//
// The transition runs forward from a black FROM to a white TO with a time
// per frame of half a step, so that no call draws more than one step; after
// each call that reaches a new step, the pixels that have just turned white
// are that step's. Nothing of an effect's pattern is restated here: the map
// is what the library draws, and it follows the library if that changes.
#include "qel/luma_map.h"

#include <algorithm>
#include <cstring>

namespace qel {

namespace {

uint16_t moment_of(int step, int total) {
  const long long v = (static_cast<long long>(step) * 65536 + total - 1) / total;
  return static_cast<uint16_t>(std::min<long long>(v, 65535));
}

Status fixed_stride(Settings &s) {
  if (s.option != 0) return {};
  const int prime = auto_stride(s.block_size);
  if (prime == 0) return {};  // a one-pixel tile has a single position
  return stride_option(prime, s.block_size, s.option);
}

}  // namespace

Status luma_map(const Module &module, const Settings &settings, int width, int height, LumaMap &out) {
  if (settings.effect < 0 || static_cast<size_t>(settings.effect) >= module.effects().size())
    return Status::error("luma map: the module has no effect " + std::to_string(settings.effect));
  const EffectKind kind = effect_kind(module.effects()[static_cast<size_t>(settings.effect)]);
  if (kind == EffectKind::mask_fade) return Status::error("luma map: MaskFade fades by its mask, which is its map");
  if (kind == EffectKind::unknown)
    return Status::error("luma map: " + module.effects()[static_cast<size_t>(settings.effect)] +
                         " is not an effect this host knows the drawing of");
  if (width < 1 || height < 1) return Status::error("luma map: the size must be at least 1 x 1");

  Settings s = settings;
  s.depth = 32, s.ease = Ease::linear, s.elapsed = 1.0;
  if (kind == EffectKind::stride_dissolve)
    if (Status st = fixed_stride(s); !st) return Status::error("luma map: " + st.message());
  Picture from(width, height), to(width, height);
  std::fill(to.rgb.begin(), to.rgb.end(), uint8_t{255});

  // The rate InitEffect derives, first: half a step per call from it.
  int total = 0;
  {
    Transition probe;
    if (Status st = probe.prepare(module, s, from, to, nullptr); !st) return st;
    total = probe.initialised().totalSteps;
    if (total < 1 || !(probe.initialised().rate > 0)) return Status::error("luma map: the transition has no steps");
    s.elapsed = 0.5 / probe.initialised().rate;
    s.max_frames = 2 * total + 16;
  }
  Transition t;
  if (Status st = t.prepare(module, s, from, to, nullptr); !st) return st;

  out.width = width, out.height = height, out.steps = total;
  out.value.assign(static_cast<size_t>(width) * height, 65535);
  std::vector<uint8_t> turned(out.value.size(), 0);
  int last_step = 0;
  while (t.next_frame()) {
    const int step = t.plan()[static_cast<size_t>(t.frames_done() - 1)].step;
    if (step == last_step) continue;
    if (step > last_step + 1) return Status::error("luma map: one call drew more than one step");
    last_step = step;
    const uint16_t moment = moment_of(step, total);
    const FrameBuffer &f = t.frame();
    for (int y = 0; y < height; ++y) {
      const uint8_t *row = f.row(y);
      const size_t at = static_cast<size_t>(y) * width;
      for (int x = 0; x < width; ++x)
        if (!turned[at + x] && row[x * 4] != 0) turned[at + x] = 1, out.value[at + x] = moment;
    }
  }
  if (!t.status()) return t.status();
  return {};
}

LumaMap luma_from_mask(const GreyPicture &mask) {
  LumaMap map;
  map.width = mask.width, map.height = mask.height, map.steps = 256;
  map.value.resize(mask.grey.size());
  for (size_t i = 0; i < mask.grey.size(); ++i) map.value[i] = static_cast<uint16_t>(mask.grey[i] * 257);
  return map;
}

std::vector<uint8_t> luma_8bit(const LumaMap &map) {
  std::vector<uint8_t> out(map.value.size());
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(std::min(255, (map.value[i] + 255) >> 8));
  return out;
}

}  // namespace qel
