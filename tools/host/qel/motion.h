// motion.h - a still picture that moves while it is on screen: a slow zoom
// in, a zoom out, or a pan, as a window over the picture that travels from
// a start rectangle to an end rectangle.
//
// The window has the output's shape. Its centre moves in a straight line in
// the picture's pixels and its size changes on a logarithmic scale, so that
// a zoom looks equally fast all the way; the move's own ease shapes the time
// (linear unless asked). Nothing is rounded to whole pixels: the sampler
// reads the exact fractional window.
//
//   const qel::MovePath path = qel::plan_move(move, qel::Fit::cover, 4000, 3000, 1920, 1080);
//   for (int i = 0; i < frames; ++i) {
//     const qel::Window w = qel::window_at(path, qel::move_time(i, frames));
//     ... draw the picture's window `w` into the frame ...
//   }
//
// Under cover every window lies inside the picture, so no frame shows the
// background; under contain the wide end of a zoom shows the whole picture,
// as the fitted still does; stretch zooms into the stretched picture. The
// wide end of every zoom is the fitted still's own window.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "qel/fit.h"
#include "qel/status.h"
#include "qel/transition.h"

namespace qel {

enum class MoveKind { none, in, out, pan, automatic };
bool parse_move_kind(std::string_view name, MoveKind &out);  // "none", "in", "out", "pan", "auto"
const char *move_kind_name(MoveKind kind);

struct Move {
  MoveKind kind = MoveKind::none;
  double zoom = 1.15;                  // how far a zoom (or a pan's crop) goes: at least 1
  double focus_x = 0.5, focus_y = 0.5;  // what the move keeps in frame and zooms about, in fractions
  Ease ease = Ease::linear;
  bool reverse = false;                // a pan from the far end (right or bottom) to the near one
};

// Checks a move's numbers, naming the setting: zoom 1 .. 8, focus 0 .. 1.
Status check_move(const Move &move);

// A rectangle over the picture: its centre and size in the picture's pixels,
// pixel i spanning [i, i + 1).
struct Window {
  double cx = 0, cy = 0, w = 0, h = 0;
};

struct MovePath {
  Window start, end;
  Ease ease = Ease::linear;
};

// The window the fitted still shows: the whole frame mapped onto the
// picture by fit_geometry (beyond the picture's edges under contain).
Window fitted_window(Fit fit, int width, int height, int frame_width, int frame_height);

// The move's two ends for a picture of width x height in a frame of
// frame_width x frame_height. `kind` must not be automatic (see auto_move);
// none stays on the fitted window.
MovePath plan_move(const Move &move, Fit fit, int width, int height, int frame_width, int frame_height);

// The window at time t in 0 .. 1.
Window window_at(const MovePath &path, double t);

// The fewest picture pixels per frame pixel along the path, on either axis:
// the finest detail any of its frames shows.
double finest_scale(const MovePath &path, int frame_width, int frame_height);

// The time of frame `index` of a move shown for `frames` frames: 0 on the
// first, 1 on the last. A pure function of the index, so any range of a
// show's frames draws the same.
double move_time(int index, int frames);

// True for a picture much longer than the frame along one axis (a portrait
// in a landscape frame, a panorama): one that auto pans.
bool is_long_picture(int width, int height, int frame_width, int frame_height);

// What auto makes of the show's picture number `index`: a long picture pans
// along its long axis, any other zooms, in and out in turn. `flip` (a seeded
// coin, or false) swaps in for out and a pan's direction. Keeps the focus,
// zoom and ease of `base`.
Move auto_move(const Move &base, int index, bool flip, int width, int height, int frame_width, int frame_height);

// The fit a moving picture is laid by: auto never shows what is not in the
// picture, so its moves are laid as under cover.
Fit move_fit(MoveKind requested, Fit fit);

}  // namespace qel
