// lr_scroll.cpp - LRScroll: copies whole columns of the incoming picture.
//
// A call turns its due steps into runs of columns (wipe_plan.h) and then
// makes one pass down the rows, copying every run of each row: row-major,
// one memcpy or a few moves per run, never a call per pixel. The output is
// only written, and bytes beyond a row's `width` pixels are never touched.
#include "clock.h"
#include "pixels.h"
#include "record.h"
#include "wipes/wipe_plan.h"
#include "wipes/wipes.h"

namespace qel {
namespace {

// Runs are gathered into a small buffer; a plan with more runs than fit is
// done in slabs of columns, each slab in one pass over the rows.
constexpr int kRunBatch = 256;

// The reverse cascade moves leftward by a band's width per step, into the
// cache lines to the left of this step's. Its runs are therefore copied from
// right to left within a row, so that the processor's prefetch, which
// follows the direction of the accesses, has those lines fetched when the
// next step comes; copied left to right, a step costs twice as much. The
// blinds move by one pixel, mostly within the same lines, and keep the
// ascending order that suits whole rows.
template <int B, bool Leftward>
void copy_columns(const EffectContext &c, const Run *runs, int count, int32_t bytes) {
  uint8_t *dst = dst_bytes(c);
  const uint8_t *src = src_bytes(c);
  for (int32_t y = 0; y < c.height; ++y) {
    uint8_t *d = row_at(dst, c.dstPitch, y);
    const uint8_t *s = row_at(src, c.srcPitch, y);
    for (int n = 0; n < count; ++n) {
      const int i = Leftward ? count - 1 - n : n;
      const int32_t off = runs[i].lo * bytes;
      copy_run_sized<B>(d + off, s + off, runs[i].hi - runs[i].lo, bytes);
    }
  }
}

void flush_columns(const EffectContext &c, const Run *runs, int count, int32_t bytes, bool leftward) {
  with_pixel_size(bytes, [&]<int B>() {
    if (leftward)
      copy_columns<B, true>(c, runs, count, bytes);
    else
      copy_columns<B, false>(c, runs, count, bytes);
  });
}

int32_t lr_step(EffectContext *ctx, WipePattern pattern) {
  EffectContext &c = *ctx;
  return run_clocked(c, [&](const ClockTick &t) {
    const StepRange steps = due_steps(t, c.totalSteps);
    const int32_t bytes = pixel_bytes(c);
    if (steps.first >= steps.end || bytes == 0 || c.height <= 0) return;
    const bool leftward = pattern == WipePattern::CascadeReverse;
    Run runs[kRunBatch];
    int count = 0;
    for_each_due_run(pattern, c.totalSteps, c.stride, c.width, steps.first, steps.end, [&](Run r) {
      runs[count++] = r;
      if (count == kRunBatch) {
        flush_columns(c, runs, count, bytes, leftward);
        count = 0;
      }
    });
    if (count > 0) flush_columns(c, runs, count, bytes, leftward);
  });
}

}  // namespace

int32_t LRBlinds(EffectContext *c) { return lr_step(c, WipePattern::Blinds); }
int32_t LRBlindsReverse(EffectContext *c) { return lr_step(c, WipePattern::BlindsReverse); }
int32_t LRCascade(EffectContext *c) { return lr_step(c, WipePattern::Cascade); }
int32_t LRCascadeReverse(EffectContext *c) { return lr_step(c, WipePattern::CascadeReverse); }

}  // namespace qel
