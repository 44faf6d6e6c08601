// clock_replay.h - the library's progress clock, worked out by the host.
//
// Every Effect call forms P' = position + rate * elapsed in double, rounds it
// once to float and holds it at totalSteps; its whole step is P' truncated.
// Replaying that arithmetic call by call tells the host exactly where the
// library will be after each call, and so how many calls a transition takes.
#pragma once

#include <vector>

#include "qel/transition.h"

namespace qel::host {

inline float clock_next(float position, float rate, float elapsed, int total_steps) {
  float next = static_cast<float>(static_cast<double>(position) +
                                  static_cast<double>(rate) * static_cast<double>(elapsed));
  const float total = static_cast<float>(total_steps);
  return next > total ? total : next;
}

// Positions here are never negative, so truncation is the whole step.
inline int whole_step(float position) { return static_cast<int>(position); }

// The calls a transition takes with these `elapsed` values: the last one is
// topped up so that it reaches totalSteps whatever the float sums before it
// came to, and the plan stops at the call that reaches totalSteps (the call
// on which Effect returns 0), however early that comes.
std::vector<PlannedCall> replay_plan(const std::vector<double> &elapsed, float rate, int total_steps);

// The `elapsed` of a single call from position 0 whose P' lands in whole
// step `step` (1 ... total_steps - 1), as near `target` as float allows; for
// a step of total_steps or more, one that reaches the end.
float landing_elapsed(double target, int step, float rate, int total_steps);

}  // namespace qel::host
