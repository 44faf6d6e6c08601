// tile_walk.cpp - CopyTileDot: one sweep over the picture for a call's due
// positions.
#include "dissolves/tile_walk.h"

#include "dissolves/dissolves.h"
#include "dissolves/dot_rows.h"
#include "cpu_features.h"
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

// One run covering the whole tile: the row's tiles join into one block.
inline bool whole_tile_row(const ColumnRun *runs, int nruns, int32_t S) {
  return nruns == 1 && runs[0].lo == 0 && runs[0].hi == S;
}

template <int B>
void copy_tile_row(uint8_t *d, const uint8_t *s, const ColumnRun *runs, int nruns, int32_t S,
                   int32_t xend, int32_t bytes) {
  if (whole_tile_row(runs, nruns, S)) {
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

// A masked store of a chunk costs about as much as four single-pixel
// stores, and a chunk with no due pixel still costs a few instructions,
// while the runs pay per run and per pixel. Measured on whole frames, the
// wide row wins once a chunk holds more than four due pixels on average and
// the runs come at least one to a chunk; below that (a call of one step, a
// large tile with a few due columns) the runs keep the cost to what falls
// due.
bool wide_pays(const ColumnRun *runs, int nruns, int32_t S, int32_t chunk) {
  int64_t due_columns = 0;
  for (int i = 0; i < nruns; ++i) due_columns += runs[i].hi - runs[i].lo;
  return due_columns * chunk > 4 * int64_t{S} && int64_t{nruns} * chunk >= S;
}

void lay_out(const uint64_t *bits, int32_t S, DuePattern &out) {
  out.tile = S;
  for (uint64_t &w : out.bits) w = 0;
  for (int32_t i = 0, col = 0; i < S + 64; ++i) {
    if ((bits[col / 64] >> (col % 64)) & 1) out.bits[i / 64] |= uint64_t{1} << (i % 64);
    if (++col == S) col = 0;
  }
}

}  // namespace

void CopyTileDot(const EffectContext *ctx, const DuePositions &due) {
  CopyTileDot(ctx, due, select_dot_row(pixel_bytes(*ctx), cpu_features()));
}

void CopyTileDot(const EffectContext *ctx, const DuePositions &due, const DotRowEntry *wide) {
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
  if (wide && wide->bytes != bytes) wide = nullptr;
  with_pixel_size(bytes, [&]<int B>() {
    ColumnRun runs[kMaxTile / 2 + 1];
    // Each tile row's pattern is laid out once per call, when a picture
    // row first hands it to the wide row; every band of tiles reuses it.
    DuePattern patterns[kMaxTile];
    bool laid_out[kMaxTile] = {};
    int32_t r = 0;
    for (int32_t y = 0; y < yend; ++y) {
      if (due.row_due(r)) {
        const int nruns = runs_of(due.bits_[r], S, runs);
        uint8_t *d = row_at(dst, c.dstPitch, y);
        const uint8_t *s = row_at(src, c.srcPitch, y);
        if (wide && !whole_tile_row(runs, nruns, S) && wide_pays(runs, nruns, S, wide->chunk)) {
          if (!laid_out[r]) lay_out(due.bits_[r], S, patterns[r]), laid_out[r] = true;
          NextRow next;
          const int32_t r_next = r + 1 == S ? 0 : r + 1;
          if (y + 1 < yend && due.row_due(r_next))
            next = {row_at(dst, c.dstPitch, y + 1), row_at(src, c.srcPitch, y + 1)};
          wide->row(d, s, xend, patterns[r], next);
        } else {
          copy_tile_row<B>(d, s, runs, nruns, S, xend, bytes);
        }
      }
      if (++r == S) r = 0;
    }
  });
}

}  // namespace qel
