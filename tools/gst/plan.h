// plan.h - the element's properties, and the transition planned for them.
//
// A plan is made for one frame size and format and one set of properties
// (all but progress, duration and offset, which only choose the frame, and
// fit and background, which the pads use). Each
// frame is the host library's frame at its progress, drawn from that frame's
// FROM and TO alone: seeks, repeated buffers and dropped frames all give the
// frames a straight run gives.
#pragma once

#include <gst/video/video.h>

#include <cstdint>
#include <memory>
#include <string>

#include "qel/fit.h"
#include "qel/module.h"
#include "qel/transition.h"

namespace qel_gst {

// The effects in the library's order, which is their index in its table
// and in the host's catalog.
enum Effect { kLRScroll, kTBScroll, kPercentDot, kRandomDot, kMaskFade };
const char *effect_name(int effect);  // the catalog's name: "LRScroll", ...

struct Properties {
  int effect = kMaskFade;
  int pattern = 0;              // the wipes' pattern, qel::kWipePatterns order
  int block_size = 0;           // band (wipes) or tile side (RandomDot); 0: the effect's default
  int stride = 0;               // RandomDot: a prime, 0 for a fixed one chosen for the tile, -1 drawn at random
  std::string mask = "linear";  // MaskFade: a built-in mask or a grey picture's path
  int spread = 256;             // MaskFade: qel::kSmallestSpread ... qel::kLargestSpread
  uint32_t key = 0xFF00FF;      // MaskFade: TO's transparent colour 0xRRGGBB, with keying on
  bool keying = false;
  double progress = 0;
  uint64_t duration = 0;        // ns; 0: progress chooses the frame
  uint64_t offset = 0;          // ns of stream time where the transition starts
  qel::Fit fit = qel::Fit::contain;  // how a pad lays a picture of another size into the output
  uint32_t background = 0;      // 0xRRGGBB around a contained picture
  bool operator==(const Properties &) const = default;
};

// How the pads lay a picture of another size into the output's frame.
struct Placement {
  qel::Fit fit = qel::Fit::contain;
  uint32_t background = 0;  // 0xRRGGBB
};

// Whether two sets of properties need different plans.
bool same_plan(const Properties &a, const Properties &b);

// The frame's position 0 ... 1 at `stream_time` (GST_CLOCK_TIME_NONE: unknown).
double position_at(const Properties &p, uint64_t stream_time);

// A mask given as a file, read once when the property is set on a started
// element or when the element starts, never on the streaming thread, which
// only scales it to the frame. `status` says why it could not be read.
struct MaskFile {
  std::string path;
  qel::Status status;
  qel::GreyPicture picture;  // at the file's own size
};
// Null for the built-in masks' names, which need no file.
std::shared_ptr<const MaskFile> read_mask_file(const std::string &name);

struct Plan {
  qel::ViewTransition transition;
  GstVideoFormat format = GST_VIDEO_FORMAT_UNKNOWN;
  int width = 0, height = 0;
  bool mask_fade = false, keying = false;
  uint32_t key_value = 0;  // TO's pixel value that the library would take for the key
  Properties properties;
  std::shared_ptr<const MaskFile> mask_file;  // what the mask was made from, if a file
};

// Plans the properties for frames of `format` and size, MaskFade's mask a
// built-in one or `mask_file` (read for p.mask); a property that cannot be
// used (a stride the tile refuses, a mask file that could not be read)
// fails with the reason.
qel::Status make_plan(const qel::Module &module, const Properties &p, const std::shared_ptr<const MaskFile> &mask_file,
                      GstVideoFormat format, int width, int height, std::unique_ptr<Plan> &out);

}  // namespace qel_gst
