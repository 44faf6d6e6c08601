// dispatch.h - effect index (and wipe pattern) to initialiser and step.
#pragma once

#include <cstdint>

#include "effect_context.h"

namespace qel {

using EffectFn = int32_t (*)(EffectContext *);

constexpr int kEffectCount = 5;
extern const char *const EffectNameTable[kEffectCount];

// nullptr for a type above 4 (type is read unsigned).
EffectFn initialiser_for(const EffectContext &c);
EffectFn step_for(const EffectContext &c);

}  // namespace qel
