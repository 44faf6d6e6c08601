// show_defaults.h - what a show takes where its maker says nothing: every
// front end (qel-render, the Python package) reads these, so a default
// changes here alone.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>

#include "qel/transition.h"

namespace show {

inline constexpr double kDefaultHold = 2.0;        // seconds each picture is shown alone
inline constexpr double kDefaultTransition = 1.0;  // seconds of each change
// qel-render's two-picture form: FROM alone before the change, TO after it.
inline constexpr double kPairHoldBefore = 0.4, kPairHoldAfter = 0.9;
inline constexpr int kDefaultMaxFrames = qel::kDefaultMaxFrames;  // per change
inline constexpr int kDefaultMaxShowFrames = 108000;  // the whole show: an hour at 30 frames/s
// Threads drawing a change's frames or encoding PNG frames: each holds a
// frame of its own, so more than the cores only costs memory.
inline constexpr int kMostJobs = 256;
// By default the cores, at most 16: past that a show is bound by its
// encoder, not by drawing.
inline int default_jobs() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u)); }

// The frame buffers a show's drawing threads, and apart from them its
// encoding threads, may hold: 512 MiB each, however many --jobs ask. Past
// it fewer threads share the work (always at least one), so that a large
// frame does not cost a buffer per core.
inline constexpr size_t kThreadBuffers = size_t{512} << 20;
inline int jobs_within(int jobs, size_t bytes_per_job) {
  const size_t fit = bytes_per_job ? kThreadBuffers / bytes_per_job : jobs;
  return static_cast<int>(std::clamp<size_t>(fit, 1, static_cast<size_t>(std::max(1, jobs))));
}

}  // namespace show
