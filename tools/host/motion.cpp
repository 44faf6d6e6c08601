// motion.cpp - the one rule for a still picture's move: its two windows and
// the window at any time between them.
#include "qel/motion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qel {

bool parse_move_kind(std::string_view name, MoveKind &out) {
  if (name == "none") out = MoveKind::none;
  else if (name == "in") out = MoveKind::in;
  else if (name == "out") out = MoveKind::out;
  else if (name == "pan") out = MoveKind::pan;
  else if (name == "auto") out = MoveKind::automatic;
  else return false;
  return true;
}

const char *move_kind_name(MoveKind kind) {
  switch (kind) {
    case MoveKind::none: return "none";
    case MoveKind::in: return "in";
    case MoveKind::out: return "out";
    case MoveKind::pan: return "pan";
    case MoveKind::automatic: return "auto";
  }
  return "?";
}

Status check_move(const Move &m) {
  char said[160];
  if (!(m.zoom >= 1 && m.zoom <= 8)) {
    std::snprintf(said, sizeof said, "zoom %g is outside 1 .. 8 (1 stays still, 2 shows half the width)", m.zoom);
    return Status::error(said);
  }
  if (!(m.focus_x >= 0 && m.focus_x <= 1 && m.focus_y >= 0 && m.focus_y <= 1)) {
    std::snprintf(said, sizeof said, "focus %g,%g is outside the picture (each 0 .. 1, from the left and the top)",
                  m.focus_x, m.focus_y);
    return Status::error(said);
  }
  return {};
}

Window fitted_window(Fit fit, int w, int h, int fw, int fh) {
  // The frame mapped back through the fitting rule's scale and offsets.
  const FitGeometry g = fit_geometry(fit, w, h, fw, fh);
  const double sx = static_cast<double>(g.scaled_w) / w, sy = static_cast<double>(g.scaled_h) / h;
  Window win;
  win.w = fw / sx, win.h = fh / sy;
  win.cx = (g.crop_x - g.place_x + fw / 2.0) / sx;
  win.cy = (g.crop_y - g.place_y + fh / 2.0) / sy;
  return win;
}

namespace {

// A centre along one axis for a window of `size` over a picture of `side`:
// inside the picture where the window fits in it, on the picture's middle
// where it does not.
double keep_inside(double centre, double size, double side) {
  if (size >= side) return side / 2;
  return std::clamp(centre, size / 2, side - size / 2);
}

}  // namespace

MovePath plan_move(const Move &m, Fit fit, int w, int h, int fw, int fh) {
  MovePath path;
  path.ease = m.ease;
  const double zoom = std::max(1.0, m.zoom);
  const double fx = std::clamp(m.focus_x, 0.0, 1.0) * w, fy = std::clamp(m.focus_y, 0.0, 1.0) * h;
  if (m.kind == MoveKind::pan) {
    // A pan crosses the picture from edge to edge at the covering window's
    // size (a zoom's worth smaller for a picture of about
    // the frame's shape, which would otherwise have nowhere to go).
    Window win = fitted_window(Fit::cover, w, h, fw, fh);
    if (!is_long_picture(w, h, fw, fh)) win.w /= zoom, win.h /= zoom;
    // A long picture along the axis it overhangs, any other along its own
    // longer side.
    const bool across = is_long_picture(w, h, fw, fh) ? (w - win.w) / w >= (h - win.h) / h : w >= h;
    Window a = win, b = win;
    if (across) {
      a.cx = win.w / 2, b.cx = w - win.w / 2;
      a.cy = b.cy = keep_inside(fy, win.h, h);
    } else {
      a.cy = win.h / 2, b.cy = h - win.h / 2;
      a.cx = b.cx = keep_inside(fx, win.w, w);
    }
    path.start = m.reverse ? b : a;
    path.end = m.reverse ? a : b;
    return path;
  }
  const Window wide = fitted_window(fit, w, h, fw, fh);
  if (m.kind != MoveKind::in && m.kind != MoveKind::out) {
    path.start = path.end = wide;
    return path;
  }
  // The near end is the wide window a zoom smaller, about the focus: the
  // focus keeps its place in the frame, but comes at least a tenth of the
  // way in from the near end's edges (a focus the wide end does not show
  // comes into view), and the window stops at the picture's edges.
  Window near = wide;
  near.w = wide.w / zoom, near.h = wide.h / zoom;
  const double about_x = std::clamp(fx + (wide.cx - fx) / zoom, fx - 0.4 * near.w, fx + 0.4 * near.w);
  const double about_y = std::clamp(fy + (wide.cy - fy) / zoom, fy - 0.4 * near.h, fy + 0.4 * near.h);
  near.cx = keep_inside(about_x, near.w, w);
  near.cy = keep_inside(about_y, near.h, h);
  path.start = m.kind == MoveKind::in ? wide : near;
  path.end = m.kind == MoveKind::in ? near : wide;
  return path;
}

Window window_at(const MovePath &p, double t) {
  const double e = ease_curve(p.ease, t);
  if (e <= 0) return p.start;
  if (e >= 1) return p.end;
  // The centre on a straight line; the size on a logarithmic scale. Both
  // ends lie inside the picture under cover, and so does every window
  // between: an edge's distance (centre less half the size) is linear less
  // convex, so it never dips below its value at the ends.
  Window win;
  win.cx = p.start.cx + (p.end.cx - p.start.cx) * e;
  win.cy = p.start.cy + (p.end.cy - p.start.cy) * e;
  win.w = p.start.w * std::pow(p.end.w / p.start.w, e);
  win.h = p.start.h * std::pow(p.end.h / p.start.h, e);
  return win;
}

double finest_scale(const MovePath &p, int fw, int fh) {
  // The size changes monotonically from one end to the other.
  return std::min(std::min(p.start.w, p.end.w) / fw, std::min(p.start.h, p.end.h) / fh);
}

double move_time(int index, int frames) {
  if (frames <= 1) return 0;
  return std::clamp(static_cast<double>(index) / (frames - 1), 0.0, 1.0);
}

bool is_long_picture(int w, int h, int fw, int fh) {
  // Half as long again as the frame's shape: a 2:3 portrait or a 3:1
  // panorama in a 16:9 frame; a 4:3 or 3:2 photo is not.
  const double shape = (static_cast<double>(w) * fh) / (static_cast<double>(h) * fw);
  return shape >= 1.5 || shape <= 1 / 1.5;
}

Move auto_move(const Move &base, int index, bool flip, int w, int h, int fw, int fh) {
  Move m = base;
  if (is_long_picture(w, h, fw, fh)) {
    m.kind = MoveKind::pan;
    m.reverse = flip;
  } else {
    m.kind = (index % 2 == 0) != flip ? MoveKind::in : MoveKind::out;
  }
  return m;
}

Fit move_fit(MoveKind requested, Fit fit) { return requested == MoveKind::automatic ? Fit::cover : fit; }

}  // namespace qel
