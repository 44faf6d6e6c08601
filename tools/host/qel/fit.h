// fit.h - how a picture of one shape is laid into a frame of another.
//
//   contain  the whole picture, scaled to touch the frame's nearer sides,
//            centred on the background colour (no distortion, nothing lost)
//   cover    the picture scaled to fill the frame, the overhang cut off
//            evenly from both sides (no distortion, no background)
//   stretch  the picture scaled to the frame's size on each axis
//
// Every front end places pictures by this one rule; the resampling itself
// lives with the codecs (imageio::fitted). Masks are always stretched: a
// mask has no background.
#pragma once

#include <string_view>

namespace qel {

enum class Fit { contain, cover, stretch };
bool parse_fit(std::string_view name, Fit &out);  // "contain", "cover", "stretch"
const char *fit_name(Fit fit);

// Where a picture goes: it is resampled to scaled_w x scaled_h; the part of
// that starting at (crop_x, crop_y), visible_w x visible_h, lands in the
// frame at (place_x, place_y); the rest of the frame is background.
struct FitGeometry {
  int scaled_w = 0, scaled_h = 0;
  int crop_x = 0, crop_y = 0;
  int place_x = 0, place_y = 0;
  int visible_w = 0, visible_h = 0;
};

// Both sizes at least 1 x 1. A scaled side is never below 1 pixel, and a
// picture already of the frame's shape and size is left as it is.
FitGeometry fit_geometry(Fit fit, int width, int height, int frame_width, int frame_height);

}  // namespace qel
