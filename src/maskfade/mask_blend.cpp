// mask_blend.cpp - BlendMaskRows: one drawing call's pixel work.
//
// Visits rows RowParity, RowParity+2, ... (and flips RowParity, whatever the
// size), converting the key, working out the window and the level table's
// formula, and choosing the row function, once each per call.
#include <cstddef>

#include "maskfade/blend_row.h"
#include "maskfade/mask_fade.h"
#include "record.h"

namespace qel {

int32_t formula_spread(const int32_t *levels) {
  // (128 * s) >> 8 is s / 2 rounded down: two candidates.
  const int32_t half = levels[128];
  if (half < 0 || half > 16383) return -1;
  for (int32_t spread = 2 * half; spread <= 2 * half + 1; ++spread) {
    int32_t m = 0;
    while (m < 256 && levels[m] == ((m * spread) >> 8)) ++m;
    if (m == 256) return spread;
  }
  return -1;
}

BlendRowArgs::BlendRowArgs(uint32_t key_value, const uint32_t (&channel_masks)[3], int32_t new_step,
                           uint32_t upper_value, uint32_t lower_value, const int32_t *level_table)
    : key(key_value),
      masks{channel_masks[0], channel_masks[1], channel_masks[2]},
      step(new_step),
      upper(upper_value),
      lower(lower_value),
      levels(level_table),
      level_spread(formula_spread(level_table)) {
  // An empty window is held as lo 1 > hi 0, which no byte passes either.
  const uint32_t hi = upper < 255u ? upper : 255u;
  window.empty = lower > hi;
  window.lo = window.empty ? 1 : static_cast<uint8_t>(lower);
  window.hi = window.empty ? 0 : static_cast<uint8_t>(hi);
  // The tables per mask byte only where the row that reads them can run.
#if defined(QEL_WIDE_BLEND_ROWS)
  if (cpu_runs(InstructionSet::AVX512VBMI, cpu_features())) fill_mask_byte_tables(*this);
#endif
}

namespace {

// The next visited row's mask bytes, asked for ahead of the row before it:
// rows are visited two apart, each a short stream of its own that the
// processor's prefetch would only pick up some lines in, and a row with
// little to draw is bound by reading its mask.
void prefetch_mask_row(const uint8_t *mask_row, int32_t width) {
  for (int32_t x = 0; x < width; x += 64) __builtin_prefetch(mask_row + x);
}

}  // namespace

int32_t BlendMaskRows(uint8_t *dst, int32_t dst_pitch, const uint8_t *bg, int32_t bg_pitch,
                      const uint8_t *over, int32_t over_pitch, uint32_t color_key, int32_t width,
                      int32_t height, const MaskImage &mask, int32_t step, uint32_t upper, uint32_t lower,
                      const int32_t *levels, int16_t depth) {
  if (depth != 16 && depth != 24 && depth != 32) return 0;
  const PixelFormat &format = *mask.format;
  const BlendRowArgs args(ConvertColorKey(color_key, format),
                          {format.channelMask0, format.channelMask1, format.channelMask2}, step, upper, lower,
                          levels);
  const int32_t first = RowParity != 0 ? 1 : 0;
  RowParity = first ^ 1;
  if (height <= 0 || width <= 0) return 1;
  if (args.window.empty) return 1;  // no mask byte lies in the window: nothing is drawn

  const BlendRowFn row = select_blend_row(depth, args.masks, cpu_features())->row;
  const uint8_t *mask_bits = reinterpret_cast<const uint8_t *>(&mask) + offsetof(MaskImage, bits);
  for (int32_t y = first; y < height; y += 2) {
    if (y + 2 < height) prefetch_mask_row(row_at(mask_bits, mask.pitch, y + 2), width);
    row(row_at(dst, dst_pitch, y), row_at(bg, bg_pitch, y), row_at(over, over_pitch, y),
        row_at(mask_bits, mask.pitch, y), width, args);
  }
  return 1;
}

}  // namespace qel
