// fit.cpp - the one rule that places a picture in a frame of another shape.
#include "qel/fit.h"

#include <algorithm>
#include <cmath>

namespace qel {

bool parse_fit(std::string_view name, Fit &out) {
  if (name == "contain") out = Fit::contain;
  else if (name == "cover") out = Fit::cover;
  else if (name == "stretch") out = Fit::stretch;
  else return false;
  return true;
}

const char *fit_name(Fit fit) {
  switch (fit) {
    case Fit::contain: return "contain";
    case Fit::cover: return "cover";
    case Fit::stretch: return "stretch";
  }
  return "?";
}

FitGeometry fit_geometry(Fit fit, int w, int h, int fw, int fh) {
  FitGeometry g;
  if (fit == Fit::stretch) {
    g.scaled_w = g.visible_w = fw;
    g.scaled_h = g.visible_h = fh;
    return g;
  }
  // Compared as cross products, so that a picture of the frame's exact shape
  // takes the frame's size on both axes, whatever the division would round to.
  const long long across = static_cast<long long>(w) * fh, down = static_cast<long long>(h) * fw;
  const bool wider = across > down;  // the picture is wider than the frame
  // contain: the wider picture spans the frame's width; cover: its height.
  const bool span_width = fit == Fit::contain ? wider : !wider;
  if (across == down) {
    g.scaled_w = fw, g.scaled_h = fh;
  } else if (span_width) {
    g.scaled_w = fw;
    g.scaled_h = std::max(1, static_cast<int>(std::lround(static_cast<double>(h) * fw / w)));
  } else {
    g.scaled_h = fh;
    g.scaled_w = std::max(1, static_cast<int>(std::lround(static_cast<double>(w) * fh / h)));
  }
  if (fit == Fit::contain) {
    g.scaled_w = std::min(g.scaled_w, fw), g.scaled_h = std::min(g.scaled_h, fh);
    g.visible_w = g.scaled_w, g.visible_h = g.scaled_h;
    g.place_x = (fw - g.scaled_w) / 2, g.place_y = (fh - g.scaled_h) / 2;
  } else {
    g.scaled_w = std::max(g.scaled_w, fw), g.scaled_h = std::max(g.scaled_h, fh);
    g.visible_w = fw, g.visible_h = fh;
    g.crop_x = (g.scaled_w - fw) / 2, g.crop_y = (g.scaled_h - fh) / 2;
  }
  return g;
}

}  // namespace qel
