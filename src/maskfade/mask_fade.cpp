// mask_fade.cpp - InitMaskFade and MaskFadeStep.
//
// With spread = option (host option + 256), mask value m starts fading at
// step LevelTable[m] = (m * spread) >> 8 and shows the overlay 256 steps
// later; the transition has spread + 256 steps. A drawing call draws once,
// for its new whole step k1, the pixels whose mask value lies in the window
// [L, U]: U from the new position, L from the old position of the previous
// drawing call (PendingLower), so that pixels leave the window only after
// both row parities have written them at full level.
#include "maskfade/mask_fade.h"

#include <cstdint>

#include "clock.h"
#include "record.h"

namespace qel {

int32_t LevelTable[256];
int32_t PendingLower;
int32_t RowParity;

namespace {

// Bytes 56-59 of the record (stride, then blockSize) refer to LevelTable.
// A 32-bit host sees the table's address there. Where addresses are wider
// they hold its low 32 bits, and the step always uses the one LevelTable.
void store_level_table_ref(EffectContext &c) {
  const uint32_t ref = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(LevelTable));
  c.stride = low16(ref & 0xFFFF);
  c.blockSize = low16(ref >> 16);
}

const int32_t *level_table_of(const EffectContext &c) {
  if constexpr (sizeof(void *) == 4) {
    const uint32_t ref = uint32_t{static_cast<uint16_t>(c.stride)} |
                         (uint32_t{static_cast<uint16_t>(c.blockSize)} << 16);
    return reinterpret_cast<const int32_t *>(static_cast<uintptr_t>(ref));
  } else {
    (void)c;
    return LevelTable;
  }
}

// Two record fields change meaning once the transition starts: `option`
// holds the spread (the host's option + 256), and each drawing call leaves
// its upper threshold in `duration` (as its low 16 bits, read back signed).
int32_t spread_of(const EffectContext &c) { return c.option; }
int32_t store_upper_threshold(EffectContext &c, int32_t upper) {
  c.duration = low16(upper);
  return c.duration;
}

}  // namespace

int32_t InitMaskFade(EffectContext *c) {
  const int32_t host_option = c->option;
  if (host_option < -255) return 0;
  c->flags = 9;
  if (c->duration == 0) c->duration = 60;
  c->totalSteps = low16(host_option + 512);
  c->option = low16(host_option + 256);
  c->rate = ratio(c->totalSteps, c->duration);
  c->position = 0.0f;
  store_level_table_ref(*c);
  const int32_t spread = spread_of(*c);
  for (int32_t i = 0; i < 256; ++i) LevelTable[i] = (i * spread) >> 8;  // arithmetic: rounds down
  PendingLower = 0;
  return 1;
}

int32_t MaskFadeStep(EffectContext *ctx) {
  EffectContext &c = *ctx;
  return run_clocked(c, [&](const ClockTick &t) {
    const double spread = spread_of(c);
    const int32_t upper = store_upper_threshold(c, trunc_i32(static_cast<double>(t.next) * 256.0 / spread));
    int32_t lower = 0;
    if (!(t.old_position < 256.0f)) {
      const int32_t prev = PendingLower;
      PendingLower = trunc_i32((static_cast<double>(t.old_position) - 256.0) * 256.0 / spread);
      lower = static_cast<uint32_t>(upper) < static_cast<uint32_t>(prev) ? upper : prev;
    }
    BlendMaskRows(dst_bytes(c), c.dstPitch, src_bytes(c), c.srcPitch, over_bytes(c), c.overPitch, c.colorKey,
                  c.width, c.height, *c.mask, t.k1, static_cast<uint32_t>(upper), static_cast<uint32_t>(lower),
                  level_table_of(c), c.bitsPerPixel);
  });
}

}  // namespace qel
