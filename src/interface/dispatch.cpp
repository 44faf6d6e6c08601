// dispatch.cpp - one table: per effect, two initialisers (the wipes' blinds
// and cascade patterns; the same one twice elsewhere) and four steps (one per
// wipe pattern; the same one four times elsewhere). InitEffect only tells
// options 0 and 1 from the rest, Effect tells 0, 1 and 2 from the rest.
#include "interface/dispatch.h"

#include "dissolves/dissolves.h"
#include "maskfade/mask_fade.h"
#include "wipes/wipe_plan.h"
#include "wipes/wipes.h"

namespace qel {

const char *const EffectNameTable[kEffectCount] = {"LRScroll", "TBScroll", "PercentDot", "RandomDot",
                                                   "MaskFade"};

namespace {

struct EffectEntry {
  EffectFn init[2];  // [0] blinds patterns, [1] cascade patterns
  EffectFn step[4];  // indexed by WipePattern
};

constexpr EffectEntry kEffects[kEffectCount] = {
    {{InitBlinds, InitLRCascade}, {LRBlinds, LRBlindsReverse, LRCascade, LRCascadeReverse}},
    {{InitBlinds, InitTBCascade}, {TBBlinds, TBBlindsReverse, TBCascade, TBCascadeReverse}},
    {{InitPercentDot, InitPercentDot}, {PercentDotStep, PercentDotStep, PercentDotStep, PercentDotStep}},
    {{InitRandomDot, InitRandomDot}, {RandomDotStep, RandomDotStep, RandomDotStep, RandomDotStep}},
    {{InitMaskFade, InitMaskFade}, {MaskFadeStep, MaskFadeStep, MaskFadeStep, MaskFadeStep}},
};

}  // namespace

EffectFn initialiser_for(const EffectContext &c) {
  if (c.type >= kEffectCount) return nullptr;
  const WipePattern p = wipe_pattern(c.option);
  const bool blinds = p == WipePattern::Blinds || p == WipePattern::BlindsReverse;
  return kEffects[c.type].init[blinds ? 0 : 1];
}

EffectFn step_for(const EffectContext &c) {
  if (c.type >= kEffectCount) return nullptr;
  return kEffects[c.type].step[static_cast<int>(wipe_pattern(c.option))];
}

}  // namespace qel
