// wipes.h - LRScroll and TBScroll: initialisers and step functions.
#pragma once

#include <cstdint>

#include "effect_context.h"

namespace qel {

// Leaves stride at 0, so a cascade step run on this record copies nothing.
int32_t InitBlinds(EffectContext *c);
int32_t InitLRCascade(EffectContext *c);
int32_t InitTBCascade(EffectContext *c);

// The option is read again on each call, so this can follow a cascade initialiser; its bands are
// then totalSteps wide, 7 rather than a blockSize of 4.
int32_t LRBlinds(EffectContext *c);
int32_t LRBlindsReverse(EffectContext *c);
int32_t LRCascade(EffectContext *c);
int32_t LRCascadeReverse(EffectContext *c);

int32_t TBBlinds(EffectContext *c);
int32_t TBBlindsReverse(EffectContext *c);
int32_t TBCascade(EffectContext *c);
int32_t TBCascadeReverse(EffectContext *c);

}  // namespace qel
