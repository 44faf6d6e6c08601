// show_defaults.h - what a show takes where its maker says nothing: every
// front end (qel-render, the Python package) reads these, so a default
// changes here alone.
#pragma once

#include <algorithm>
#include <thread>

#include "qel/transition.h"

namespace show {

inline constexpr double kDefaultHold = 2.0;        // seconds each picture is shown alone
inline constexpr double kDefaultTransition = 1.0;  // seconds of each change
inline constexpr int kDefaultMaxFrames = qel::kDefaultMaxFrames;  // per change
inline constexpr int kDefaultMaxShowFrames = 108000;  // the whole show: an hour at 30 frames/s
// Threads drawing a change's frames or encoding PNG frames: each holds a
// frame of its own, so more than the cores only costs memory.
inline constexpr int kMostJobs = 256;
// By default the cores, at most 16: past that a show is bound by its
// encoder, not by drawing.
inline int default_jobs() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u)); }

}  // namespace show
