// clock_replay.cpp - planning calls by the library's own float arithmetic.
#include "clock_replay.h"

#include <algorithm>
#include <cmath>

namespace qel::host {

// Turns wished-for elapsed times into the calls the library will really make, and finds the one
// elapsed value that lands in a given step. Both run candidates through clock_next, so their
// results carry its float rounding.
std::vector<PlannedCall> replay_plan(const std::vector<double> &elapsed, float rate, int total_steps) {
  std::vector<PlannedCall> plan;
  plan.reserve(elapsed.size());
  float position = 0.0f;
  for (size_t i = 0; i < elapsed.size(); ++i) {
    float e = static_cast<float>(elapsed[i]);
    if (i + 1 == elapsed.size()) {
      // With 16 steps, position 12 and rate 0.5, rest is 8 and e becomes at least about 8.0008;
      // the small excess outweighs rounding.
      const double rest = (total_steps - static_cast<double>(position)) / static_cast<double>(rate);
      e = std::max(e, static_cast<float>(rest * 1.0001 + 1e-6));
    }
    const float next = clock_next(position, rate, e, total_steps);
    if (next >= static_cast<float>(total_steps)) {
      plan.push_back({e, static_cast<float>(total_steps), total_steps});
      break;
    }
    plan.push_back({e, next, whole_step(next)});
    position = next;
  }
  return plan;
}

float landing_elapsed(double target, int step, float rate, int total_steps) {
  // About twice the whole run's time, which clock_next then holds at total_steps.
  if (step >= total_steps) return static_cast<float>(2.0 * total_steps / rate + 1.0);
  float e = static_cast<float>(target / rate);
  // One float division can put P' an ulp outside the step; walk it back in.
  for (int tries = 0; tries < 64; ++tries) {
    const int k = whole_step(clock_next(0.0f, rate, e, total_steps));
    if (k == step) break;
    e = std::nextafter(e, k < step ? INFINITY : 0.0f);
  }
  return e;
}

}  // namespace qel::host
