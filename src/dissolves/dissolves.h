// dissolves.h - PercentDot and RandomDot, and the tile walk they share.
#pragma once

#include <cstdint>

#include "effect_context.h"

namespace qel {

int32_t InitPercentDot(EffectContext *c);
int32_t PercentDotStep(EffectContext *c);
int32_t InitRandomDot(EffectContext *c);
int32_t RandomDotStep(EffectContext *c);

// 1 when the larger of two positive integers is a multiple of the smaller.
int32_t EitherDivides(int32_t a, int32_t b);

// Copies position v of every tile (S = blockSize, tile columns in duration,
// tile rows in option). Outside 0 ... S*S-1 nothing is copied.
void CopyTileDot(const EffectContext *c, int32_t v);

// Tile columns or rows: n / S rounded up (the formula keeps C's truncation
// for negative n or S).
inline int16_t tile_count(int32_t n, int32_t S) { return static_cast<int16_t>(n / S + (n % S > 0 ? 1 : 0)); }

}  // namespace qel
