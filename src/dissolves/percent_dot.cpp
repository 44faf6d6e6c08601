// percent_dot.cpp - PercentDot: 4 x 4 tiles, one position per step in the
// order of DotOrderTable; always 16 steps over 45 time units.
#include "dissolves/dissolves.h"
#include "dissolves/tables.h"
#include "dissolves/tile_walk.h"
#include "clock.h"
#include "record.h"

namespace qel {

int32_t InitPercentDot(EffectContext *c) {
  c->flags = 0;
  c->blockSize = 4;
  c->duration = 45;
  c->position = 0.0f;
  c->totalSteps = static_cast<int16_t>(c->blockSize * c->blockSize);
  c->rate = ratio(c->totalSteps, c->duration);
  store_tile_counts(*c);
  return 1;
}

int32_t PercentDotStep(EffectContext *ctx) {
  EffectContext &c = *ctx;
  return run_clocked(c, [&](const ClockTick &t) {
    // DotOrderTable has 16 entries whatever totalSteps says.
    const StepRange steps = due_steps(t, c.totalSteps < 16 ? c.totalSteps : 16);
    if (steps.first >= steps.end) return;
    DuePositions due(c.blockSize);
    for (int32_t k = steps.first; k < steps.end; ++k) due.add(DotOrderTable[k]);
    CopyTileDot(&c, due);
  });
}

}  // namespace qel
