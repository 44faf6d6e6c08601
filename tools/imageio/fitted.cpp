// fitted.cpp - resampling a picture into a frame by the host's fitting rule.
#include "fitted.h"

#include <cstring>

#include "resample.h"

namespace imageio {

qel::Picture fitted(const qel::Picture &in, qel::Fit fit, int width, int height, uint32_t background) {
  const qel::FitGeometry g = qel::fit_geometry(fit, in.width, in.height, width, height);
  // Resampling is skipped when the fitted size equals the picture's own, so its pixels stay exact.
  const qel::Picture picture =
      g.scaled_w == in.width && g.scaled_h == in.height ? in : scaled(in, g.scaled_w, g.scaled_h);
  if (g.scaled_w == width && g.scaled_h == height) return picture;
  qel::Picture out(width, height);
  // Red is the highest byte: 0xFF8000 gives 255, 128, 0.
  const uint8_t colour[3] = {static_cast<uint8_t>(background >> 16), static_cast<uint8_t>(background >> 8),
                             static_cast<uint8_t>(background)};
  for (size_t i = 0; i < out.rgb.size(); i += 3) std::memcpy(&out.rgb[i], colour, 3);
  // Copies the visible rectangle row by row from its crop corner to its place in the frame; pixels
  // outside it keep the background.
  for (int y = 0; y < g.visible_h; ++y)
    std::memcpy(out.at(g.place_x, g.place_y + y), picture.at(g.crop_x, g.crop_y + y), static_cast<size_t>(g.visible_w) * 3);
  return out;
}

}  // namespace imageio
