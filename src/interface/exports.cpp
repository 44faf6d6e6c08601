// exports.cpp - the five functions a host sees. They turn away records that
// cannot be run and hand the rest to the effect that `type` names.
#include "effect_context.h"
#include "interface/dispatch.h"

namespace {

// Effect runs nothing without both pictures. A MaskFade record also needs its
// overlay, its mask and the mask's pixel format: any of them null would be
// dereferenced, so such a record is refused in the same way.
bool runnable(const EffectContext &c) {
  if (c.srcBits == nullptr || c.dstBits == nullptr) return false;
  if (c.type == QEL_MASKFADE)
    return c.overBits != nullptr && c.mask != nullptr && c.mask->format != nullptr;
  return true;
}

}  // namespace

extern "C" {

QEL_API(const char *) GetDllName(void) { return "Effect"; }

QEL_API(const char *const *) GetDllNames(int32_t *count) {
  if (count != nullptr) *count = qel::kEffectCount;
  return qel::EffectNameTable;
}

QEL_API(int32_t) InitEffect(EffectContext *ctx) {
  const qel::EffectFn init = qel::initialiser_for(*ctx);
  return init != nullptr ? init(ctx) : 0;
}

QEL_API(int32_t) Effect(EffectContext *ctx) {
  if (!runnable(*ctx)) return 0;
  const qel::EffectFn step = qel::step_for(*ctx);
  return step != nullptr ? step(ctx) : 0;
}

QEL_API(int32_t) EndEffect(EffectContext *ctx) {
  ctx->position = static_cast<float>(ctx->totalSteps);
  return Effect(ctx);
}

}  // extern "C"
