// mask_fade.h - MaskFade: a cross-fade ordered by a grey mask, with a colour
// key, and the module-wide state it keeps.
#pragma once

#include <cstdint>

#include "effect_context.h"

namespace qel {

// Module-wide, one per loaded library. LevelTable[m]: the step at which mask
// value m starts to fade. PendingLower: the lower threshold that the next
// drawing call uses. RowParity: which rows the next blend visits (0 even,
// 1 odd). Only one MaskFade transition runs at a time.
extern int32_t LevelTable[256];
extern int32_t PendingLower;
extern int32_t RowParity;

int32_t InitMaskFade(EffectContext *c);
int32_t MaskFadeStep(EffectContext *c);

// The host's key (channels 0, 1, 2 in bits 16-23, 8-15, 0-7) as a pixel of
// a 16- or 32-bit layout; unchanged for any other layout depth.
uint32_t ConvertColorKey(uint32_t key, const PixelFormat &format);

// Blends every other row (RowParity) of the window of mask values
// [lower, upper] at `step`. 1 at depths 16, 24, 32; 0, and nothing done or
// flipped, at any other depth.
int32_t BlendMaskRows(uint8_t *dst, int32_t dst_pitch, const uint8_t *bg, int32_t bg_pitch,
                      const uint8_t *over, int32_t over_pitch, uint32_t color_key, int32_t width,
                      int32_t height, const MaskImage &mask, int32_t step, uint32_t upper, uint32_t lower,
                      const int32_t *levels, int16_t depth);

}  // namespace qel
