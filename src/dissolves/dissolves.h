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

// Tile columns or rows: n / S rounded up (the formula keeps C's truncation
// for negative n or S).
inline int16_t tile_count(int32_t n, int32_t S) { return static_cast<int16_t>(n / S + (n % S > 0 ? 1 : 0)); }

// Once a dissolve is initialised, two record fields hold its tile counts in
// place of host parameters: `duration` the tile columns, `option` the tile
// rows. The step functions read them afresh on every call.
inline void store_tile_counts(EffectContext &c) {
  c.duration = tile_count(c.width, c.blockSize);
  c.option = tile_count(c.height, c.blockSize);
}
inline int32_t tile_columns(const EffectContext &c) { return c.duration; }
inline int32_t tile_rows(const EffectContext &c) { return c.option; }

}  // namespace qel
