// tb_scroll.cpp - TBScroll: copies whole rows of the incoming picture.
//
// A row copy moves dstPitch bytes, padding included, from srcBits + r *
// srcPitch to dstBits + r * dstPitch. Where both pictures share one pitch a
// run of rows is one block of memory and moves as a single memcpy.
//
// An incoming picture whose rows are shorter than dstPitch (|srcPitch| below
// dstPitch) would be overrun by the block; each row copy is then cut to the
// incoming row's length, so that nothing past its last row is ever read. A
// negative srcPitch (a bottom-up picture, srcBits at its last row) counts by
// its length.
#include <cstring>

#include "clock.h"
#include "record.h"
#include "wipes/wipe_plan.h"
#include "wipes/wipes.h"

namespace qel {
namespace {

void copy_rows(const EffectContext &c, Run run, int32_t row_bytes) {
  uint8_t *d = row_at(dst_bytes(c), c.dstPitch, run.lo);
  const uint8_t *s = row_at(src_bytes(c), c.srcPitch, run.lo);
  const int32_t rows = run.hi - run.lo;
  if (c.dstPitch == c.srcPitch && row_bytes == c.dstPitch) {
    std::memcpy(d, s, static_cast<size_t>(rows) * static_cast<size_t>(row_bytes));
    return;
  }
  for (int32_t i = 0; i < rows; ++i) {
    std::memcpy(d, s, static_cast<size_t>(row_bytes));
    d += c.dstPitch;
    s += c.srcPitch;
  }
}

int32_t tb_step(EffectContext *ctx, WipePattern pattern) {
  EffectContext &c = *ctx;
  return run_clocked(c, [&](const ClockTick &t) {
    const StepRange steps = due_steps(t, c.totalSteps);
    const int64_t src_row = c.srcPitch < 0 ? -int64_t{c.srcPitch} : int64_t{c.srcPitch};
    const int32_t row_bytes = src_row < c.dstPitch ? static_cast<int32_t>(src_row) : c.dstPitch;
    if (steps.first >= steps.end || row_bytes <= 0) return;
    for_each_due_run(pattern, c.totalSteps, c.stride, c.height, steps.first, steps.end,
                     [&](Run r) { copy_rows(c, r, row_bytes); });
  });
}

}  // namespace

int32_t TBBlinds(EffectContext *c) { return tb_step(c, WipePattern::Blinds); }
int32_t TBBlindsReverse(EffectContext *c) { return tb_step(c, WipePattern::BlindsReverse); }
int32_t TBCascade(EffectContext *c) { return tb_step(c, WipePattern::Cascade); }
int32_t TBCascadeReverse(EffectContext *c) { return tb_step(c, WipePattern::CascadeReverse); }

}  // namespace qel
