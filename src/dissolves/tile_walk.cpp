// tile_walk.cpp - CopyTileDot: one sweep over the picture for a call's due
// positions.
#include "dissolves/tile_walk.h"

#include "dissolves/dissolves.h"
#include "pixels.h"
#include "record.h"

namespace qel {

void DuePositions::add(int32_t v) {
  const int32_t S = tile_;
  if (S <= 0 || S > kMaxTile || v < 0 || v >= S * S) return;
  const int32_t r = v / S, col = v % S;
  bits_[r][col / 64] |= uint64_t{1} << (col % 64);
  any_ = true;
}

namespace {

struct ColumnRun {
  uint8_t lo, hi;  // columns [lo, hi) inside a tile
};

// Splits one tile row's bit set into runs of adjacent columns.
int runs_of(const uint64_t *bits, int32_t S, ColumnRun *out) {
  int n = 0;
  int32_t col = 0;
  while (col < S) {
    while (col < S && !((bits[col / 64] >> (col % 64)) & 1)) ++col;
    if (col >= S) break;
    const int32_t lo = col;
    while (col < S && ((bits[col / 64] >> (col % 64)) & 1)) ++col;
    out[n++] = ColumnRun{static_cast<uint8_t>(lo), static_cast<uint8_t>(col)};
  }
  return n;
}

template <int B>
void copy_tile_row(uint8_t *d, const uint8_t *s, const ColumnRun *runs, int nruns, int32_t S,
                   int32_t xend, int32_t bytes) {
  // One run covering the whole tile joins across tiles: the row is one block.
  if (nruns == 1 && runs[0].lo == 0 && runs[0].hi == S) {
    copy_run_sized<B>(d, s, xend, bytes);
    return;
  }
  // Each run is swept along the row on its own, every S pixels, so that the
  // inner loop is a fixed-size move and an add: a call of one step (one
  // position per tile) is then a plain strided copy. The row is a few
  // kilobytes, so several runs sweep it from the first-level cache.
  for (int i = 0; i < nruns; ++i) {
    const int32_t n = runs[i].hi - runs[i].lo;
    int32_t x = runs[i].lo;
    if constexpr (B != 0) {
      if (n == 1) {
        for (; x < xend; x += S) copy_pixel<B>(d + x * B, s + x * B);
        continue;
      }
    }
    for (; x + n <= xend; x += S) copy_run_sized<B>(d + x * bytes, s + x * bytes, n, bytes);
    if (x < xend) copy_run_sized<B>(d + x * bytes, s + x * bytes, xend - x, bytes);
  }
}

}  // namespace

void CopyTileDot(const EffectContext *ctx, const DuePositions &due) {
  const EffectContext &c = *ctx;
  const int32_t S = due.tile_;
  const int32_t bytes = pixel_bytes(c);
  if (!due.any_ || bytes == 0 || S <= 0 || S > kMaxTile) return;
  // The pixel (tx*S + col, ty*S + r) exists when tx < tile columns, ty <
  // tile rows, x < width and y < height.
  const int32_t cols = tile_columns(c), rows = tile_rows(c);
  if (cols <= 0 || rows <= 0) return;
  const int32_t xend = cols * S < c.width ? cols * S : c.width;
  const int32_t yend = rows * S < c.height ? rows * S : c.height;
  if (xend <= 0 || yend <= 0) return;

  uint8_t *dst = dst_bytes(c);
  const uint8_t *src = src_bytes(c);
  with_pixel_size(bytes, [&]<int B>() {
    ColumnRun runs[kMaxTile / 2 + 1];
    int32_t r = 0;
    for (int32_t y = 0; y < yend; ++y) {
      if (due.row_due(r)) {
        const int nruns = runs_of(due.bits_[r], S, runs);
        copy_tile_row<B>(row_at(dst, c.dstPitch, y), row_at(src, c.srcPitch, y), runs, nruns, S, xend,
                         bytes);
      }
      if (++r == S) r = 0;
    }
  });
}

}  // namespace qel
