// plan.cpp - properties into host-library settings.
#include "plan.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "images.h"
#include "layouts.h"
#include "qel/catalog.h"
#include "resample.h"

namespace qel_gst {

// The number is clamped before it indexes the catalog, so a negative effect gives the first name
// and one past kMaskFade gives kMaskFade's.
const char *effect_name(int effect) {
  return qel::effect_catalog()[static_cast<size_t>(std::clamp(effect, 0, static_cast<int>(kMaskFade)))].name.c_str();
}

// Levels out, in copies, the fields that make_plan does not turn into settings: timing, fit and
// background. Two property sets that differ only there can share one prepared plan, so a moving
// progress does not force a new one.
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
  // Returning here for times up to the offset also keeps the unsigned subtraction below from
  // wrapping. With an offset of 2 s and a duration of 4 s, a stream time of 3 s gives 0.25, and 6
  // s or later gives 1.
  if (stream_time == GST_CLOCK_TIME_NONE || stream_time <= p.offset) return 0;  // FROM until the start
  return std::min(1.0, static_cast<double>(stream_time - p.offset) / static_cast<double>(p.duration));
}

namespace {

bool is_builtin_mask(const std::string &name) {
  const auto &names = qel::builtin_mask_names();
  return std::find(names.begin(), names.end(), name) != names.end();
}

qel::Status mask_for(const std::string &name, const MaskFile *file, int width, int height, qel::GreyPicture &out) {
  if (is_builtin_mask(name)) {
    out = qel::builtin_mask(name, width, height);
    return {};
  }
  // The path must match the name asked for, so a picture read for an earlier mask name is not
  // drawn under the new one.
  if (!file || file->path != name) return qel::Status::error("mask: " + name + " has not been read");
  if (!file->status) return file->status;
  out = imageio::scaled(file->picture, width, height);  // stretched to the frame, as every front end does
  return {};
}

}  // namespace

// Null means a built-in mask, which needs no file. A failed read still returns an object, with the
// path and the error in it, so mask_for can report that error without reading again.
std::shared_ptr<const MaskFile> read_mask_file(const std::string &name) {
  if (is_builtin_mask(name)) return nullptr;
  auto file = std::make_shared<MaskFile>();
  file->path = name;
  std::vector<std::string> notes;  // an animation's first frame is the mask, as everywhere
  if (qel::Status st = imageio::load_mask(name, file->picture, notes); !st) {
    std::string known;
    for (const auto &n : qel::builtin_mask_names()) known += (known.empty() ? "" : ", ") + n;
    file->status = qel::Status::error("mask: " + st.message() + " (a mask is " + known + " or a grey picture file)");
    file->picture = {};
  }
  return file;
}

// Everything is built in a local plan and moved to `out` only at the end, so on an error the
// caller's `out` is left as it was.
qel::Status make_plan(const qel::Module &module, const Properties &p, const std::shared_ptr<const MaskFile> &mask_file,
                      GstVideoFormat format, int width, int height, std::unique_ptr<Plan> &out) {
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
      // A positive stride that stride_option refuses is an error. Zero asks for the automatic
      // stride, and its status is ignored because the user did not pick that value.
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
      if (qel::Status st = mask_for(p.mask, mask_file.get(), width, height, mask); !st) return st;
      plan->mask_file = mask_file;
      break;
    default: break;
  }
  // Made for every effect, though only MaskFade passes a mask along with it. At 24 bits with
  // keying off, this key is one that no pixel matches.
  const qel::KeyLayout key = key_layout(format, p.key, p.keying);
  if (qel::Status st = plan->transition.prepare(module, s, width, height, plan->mask_fade ? &mask : nullptr, &key);
      !st)
    return st;
  out = std::move(plan);
  return {};
}

}  // namespace qel_gst
