// init_wipes.cpp - the wipes' initialisers.
//
// Blinds: T = blockSize steps at blockSize/duration steps per unit, so the
// transition lasts `duration`. Cascades: bands of S = blockSize lines each
// start one step after their neighbour, T = S + n/S + 1; the rate stays
// blockSize/duration, so each band's own sweep lasts `duration`.
#include "record.h"
#include "wipes/wipes.h"

namespace qel {
namespace {

void apply_wipe_defaults(EffectContext &c) {
  c.flags = 0;
  if (c.blockSize == 0) c.blockSize = 16;
  if (c.duration == 0) c.duration = 45;
}

int32_t init_cascade(EffectContext &c, int16_t lines) {
  apply_wipe_defaults(c);
  c.stride = c.blockSize;
  c.position = 0.0f;
  c.rate = ratio(c.blockSize, c.duration);
  c.totalSteps = low16(int32_t{c.blockSize} + int32_t{lines} / c.blockSize + 1);
  return 1;
}

}  // namespace

int32_t InitBlinds(EffectContext *c) {
  apply_wipe_defaults(*c);
  c->position = 0.0f;
  c->totalSteps = c->blockSize;
  c->stride = 0;
  c->rate = ratio(c->blockSize, c->duration);
  return 1;
}

int32_t InitLRCascade(EffectContext *c) { return init_cascade(*c, c->width); }
int32_t InitTBCascade(EffectContext *c) { return init_cascade(*c, c->height); }

}  // namespace qel
