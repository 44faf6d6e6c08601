// wipe_plan.h - which columns (or rows) a run of wipe steps copies.
//
// Both wipes use the same four patterns on a line index x (a column for
// LRScroll, a row for TBScroll), with T = totalSteps, S = stride:
//
//   Blinds          step k copies x = k + nT                (bands of T)
//   BlindsReverse   step k copies x = T-1-k + nT
//   Cascade         step k copies x = (k-j)S + j,       j = 0..S-1
//   CascadeReverse  step k copies x = (T-k-S+j)S - j,   j = 0..S-1
//
// each only where 0 <= x < n. Within one call the order of copies does not
// show, so rather than walking steps we turn a range of steps [a, b) into the
// lines it touches: in every band that range is one contiguous run. The runs
// come out in ascending order with neighbours merged, ready for one
// row-major pass over the pictures.
#pragma once

#include <cstdint>

namespace qel {

enum class WipePattern : uint8_t { Blinds, BlindsReverse, Cascade, CascadeReverse };

// option 0, 1, 2 name a pattern; any other value is the reverse cascade.
inline WipePattern wipe_pattern(int16_t option) {
  switch (option) {
    case 0: return WipePattern::Blinds;
    case 1: return WipePattern::BlindsReverse;
    case 2: return WipePattern::Cascade;
    default: return WipePattern::CascadeReverse;
  }
}

struct Run {
  int32_t lo, hi;  // lines [lo, hi)
};

// Emits the runs of lines copied by steps [a, b), 0 <= a < b <= T, of a
// pattern over n lines. emit(Run) is called in ascending order.
template <class Emit>
void for_each_due_run(WipePattern pattern, int32_t T, int32_t S, int32_t n, int32_t a, int32_t b,
                      Emit &&emit) {
  if (n <= 0 || a >= b) return;
  Run pending{0, 0};
  bool have = false;
  auto add = [&](int64_t lo, int64_t hi) {
    if (lo < 0) lo = 0;
    if (hi > n) hi = n;
    if (lo >= hi) return;
    if (have && pending.hi == lo) {
      pending.hi = static_cast<int32_t>(hi);
      return;
    }
    if (have) emit(pending);
    pending = Run{static_cast<int32_t>(lo), static_cast<int32_t>(hi)};
    have = true;
  };

  switch (pattern) {
    case WipePattern::Blinds:
    case WipePattern::BlindsReverse: {
      // Band width T >= b >= 1. Inside each band the range is [a, b), or
      // mirrored [T-b, T-a).
      const int64_t lo = pattern == WipePattern::Blinds ? a : int64_t{T} - b;
      const int64_t len = int64_t{b} - a;
      if (len >= T) {
        add(0, n);
        break;
      }
      for (int64_t band = 0; band + lo < n; band += T) add(band + lo, band + lo + len);
      break;
    }
    case WipePattern::Cascade: {
      // Band c covers c*S ... c*S+S-1; its column j falls due at step c+j.
      if (S <= 0) break;
      int64_t c = int64_t{a} - S + 1;
      if (c < 0) c = 0;
      for (; c < b; ++c) {
        const int64_t start = c * S;
        if (start >= n) break;
        const int64_t jlo = a - c > 0 ? a - c : 0;
        const int64_t jhi = b - c < S ? b - c : S;
        if (jlo < jhi) add(start + jlo, start + jhi);
      }
      break;
    }
    case WipePattern::CascadeReverse: {
      // Column c*S - j falls due at step T-S-c+j; band c (ascending in x)
      // has work for c in [T-S-b+1, T-a-1].
      if (S <= 0) break;
      int64_t c = int64_t{T} - S - b + 1;
      if (c < 0) c = 0;
      const int64_t last = int64_t{T} - a - 1;
      for (; c <= last; ++c) {
        const int64_t base = int64_t{T} - S - c;  // step of the band's j = 0
        const int64_t jlo = a - base > 0 ? a - base : 0;
        const int64_t jhi = b - base < S ? b - base : S;
        if (jlo >= jhi) continue;
        const int64_t lo = c * S - jhi + 1;
        if (lo >= n) break;
        add(lo, c * S - jlo + 1);
      }
      break;
    }
  }
  if (have) emit(pending);
}

}  // namespace qel
