// plan.cpp - properties into host-library settings.
#include "plan.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "images.h"
#include "layouts.h"
#include "resample.h"

namespace qel_gst {

const char *effect_name(int effect) {
  static const char *const names[] = {"LRScroll", "TBScroll", "PercentDot", "RandomDot", "MaskFade"};
  return names[std::clamp(effect, 0, 4)];
}

bool same_plan(const Properties &a, const Properties &b) {
  Properties x = a, y = b;
  x.progress = y.progress = 0;
  x.duration = y.duration = x.offset = y.offset = 0;
  x.fit = y.fit = qel::Fit::contain;
  x.background = y.background = 0;
  return x == y;
}

double position_at(const Properties &p, uint64_t stream_time) {
  if (p.duration == 0) return std::clamp(p.progress, 0.0, 1.0);
  if (stream_time == GST_CLOCK_TIME_NONE || stream_time <= p.offset) return 0;  // FROM until the start
  return std::min(1.0, static_cast<double>(stream_time - p.offset) / static_cast<double>(p.duration));
}

namespace {

qel::Status mask_for(const std::string &name, int width, int height, qel::GreyPicture &out) {
  const auto &names = qel::builtin_mask_names();
  if (std::find(names.begin(), names.end(), name) != names.end()) {
    out = qel::builtin_mask(name, width, height);
    return {};
  }
  qel::GreyPicture file;
  std::vector<std::string> notes;  // an animation's first frame is the mask, as everywhere
  if (qel::Status st = imageio::load_mask(name, file, notes); !st) {
    std::string known;
    for (const auto &n : names) known += (known.empty() ? "" : ", ") + n;
    return qel::Status::error("mask: " + st.message() + " (a mask is " + known + " or a grey picture file)");
  }
  out = imageio::scaled(file, width, height);  // stretched to the frame, as every front end does
  return {};
}

}  // namespace

qel::Status make_plan(const qel::Module &module, const Properties &p, GstVideoFormat format, int width, int height,
                      std::unique_ptr<Plan> &out) {
  auto plan = std::make_unique<Plan>();
  plan->format = format;
  plan->width = width, plan->height = height;
  plan->properties = p;
  const Layout layout = layout_of(format);
  if (layout.depth == 0) return qel::Status::error(std::string("cannot draw ") + gst_video_format_to_string(format));

  qel::Settings s;
  s.effect = module.find(effect_name(p.effect));
  s.depth = layout.depth;
  s.block_size = p.block_size;
  s.key_rgb = p.key & 0xFFFFFF;
  qel::GreyPicture mask;
  switch (p.effect) {
    case kLRScroll:
    case kTBScroll: s.option = std::clamp(p.pattern, 0, 3); break;
    case kRandomDot:
      if (p.stride > 0) {
        if (qel::Status st = qel::stride_option(p.stride, p.block_size, s.option); !st)
          return qel::Status::error("stride " + std::to_string(p.stride) + ": " + st.message());
      } else if (p.stride == 0 && qel::auto_stride(p.block_size) > 0) {
        (void)qel::stride_option(qel::auto_stride(p.block_size), p.block_size, s.option);
      }  // -1, or a tile of one position: the library draws the stride
      break;
    case kMaskFade:
      plan->mask_fade = true;
      plan->keying = p.keying;
      plan->key_value = key_pixel(format, p.key);
      if (qel::Status st = qel::spread_option(p.spread, s.option); !st) return st;
      if (qel::Status st = mask_for(p.mask, width, height, mask); !st) return st;
      break;
    default: break;
  }
  const qel::KeyLayout key = key_layout(format, p.key, p.keying);
  if (qel::Status st = plan->transition.prepare(module, s, width, height, plan->mask_fade ? &mask : nullptr, &key);
      !st)
    return st;
  out = std::move(plan);
  return {};
}

}  // namespace qel_gst
