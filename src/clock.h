// clock.h - the progress clock that every step function opens with.
//
//   P' = position + rate * elapsed     in double, rounded once to float
//   P' = min(P', totalSteps)
//   k0 = trunc(position), k1 = trunc(P')
//   k1 == k0          -> store P', result 1, nothing drawn
//   otherwise         -> the effect draws, then
//   P' < totalSteps   -> store P', result 1;  else result 0, position kept
//
// A NaN P' (NaN elapsed, rate or position) counts as no time passed: the call
// draws nothing, leaves position as it was and returns 1. Whole steps of
// positions beyond the int32 range saturate, so no value is undefined.
#pragma once

#include <cstdint>

#include "record.h"

namespace qel {

struct ClockTick {
  float old_position;  // p, the position when the call began
  float next;          // P', rounded and clamped
  int32_t k0, k1;      // whole steps of p and P'
};

// The whole part of a position, saturating: beyond the int32 range it is
// INT32_MAX or INT32_MIN, and NaN gives INT32_MIN.
inline int32_t whole_step(float x) {
  if (x >= -2147483648.0f && x < 2147483648.0f) return static_cast<int32_t>(x);
  return x > 0 ? INT32_MAX : INT32_MIN;
}

// Works out P', k0 and k1 for the call. Returns false when the call has
// nothing to draw (k1 == k0, or a NaN P'): the record then holds its result
// already (P' stored where k1 == k0), and the call returns 1.
inline bool clock_begin(EffectContext &c, ClockTick &t) {
  t.old_position = c.position;
  float next = static_cast<float>(static_cast<double>(c.position) +
                                  static_cast<double>(c.rate) * static_cast<double>(c.elapsed));
  if (next != next) return false;  // NaN: no time passed
  const float total = static_cast<float>(c.totalSteps);
  if (next > total) next = total;
  t.next = next;
  t.k0 = whole_step(c.position);
  t.k1 = whole_step(next);
  if (t.k1 == t.k0) {
    c.position = next;
    return false;
  }
  return true;
}

// The result of a call that drew: P' stored and 1 while steps remain; 0,
// with position left as it was, once P' reaches totalSteps.
inline int32_t clock_finish(EffectContext &c, const ClockTick &t) {
  if (t.next < static_cast<float>(c.totalSteps)) {
    c.position = t.next;
    return 1;
  }
  return 0;
}

// The frame shared by every step function: clock, draw(tick), result.
template <class Draw>
inline int32_t run_clocked(EffectContext &c, Draw &&draw) {
  ClockTick t;
  if (!clock_begin(c, t)) return 1;
  draw(t);
  return clock_finish(c, t);
}

// The steps k0 ... k1-1 that the wipes and dissolves draw, limited to the
// steps that exist: 0 ... totalSteps-1. An index below 0 arises only after a
// negative elapsed and draws nothing.
struct StepRange {
  int32_t first, end;  // [first, end); empty when first >= end
};

inline StepRange due_steps(const ClockTick &t, int32_t total_steps) {
  StepRange r{t.k0 < 0 ? 0 : t.k0, t.k1 < total_steps ? t.k1 : total_steps};
  return r;
}

}  // namespace qel
