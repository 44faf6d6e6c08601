// tile_walk.h - copying positions of every tile in one sweep.
//
// Step k of a dissolve copies one position v = r * S + c of every S x S tile.
// A call may cover many steps; since the order of copies within a call does
// not show, the call first collects its positions, grouped by row r in the
// tile, and CopyTileDot then walks the picture once from the top: each row y
// with due positions is visited once, and for every tile in it the due
// columns are copied as runs. Row and column of a position are worked out
// once per step, never per pixel.
#pragma once

#include <cstdint>

#include "effect_context.h"
#include "qel_dissolve_tables.h"  // kMaxTile, the largest tile RandomDot allows

namespace qel {

struct DotRowEntry;

// The positions of a tile that one call copies.
class DuePositions {
 public:
  explicit DuePositions(int32_t tile) : tile_(tile) {}
  // Adds position v; ignored outside 0 ... S*S-1 or for tiles too large.
  void add(int32_t v);

 private:
  friend void CopyTileDot(const EffectContext *c, const DuePositions &due, const DotRowEntry *wide);
  static constexpr int kWords = (kMaxTile + 63) / 64;
  int32_t tile_;
  bool row_due(int32_t r) const {
    for (int w = 0; w < kWords; ++w)
      if (bits_[r][w]) return true;
    return false;
  }
  bool any_ = false;
  uint64_t bits_[kMaxTile][kWords] = {};  // bits_[r]: due columns of tile row r
};

// Copies the due positions of every tile, S = blockSize (the size the
// positions were collected for), with the tile counts InitPercentDot and
// InitRandomDot stored (tile_columns, tile_rows). Positions outside
// 0 ... S*S-1 were never added, so nothing is copied for them. Rows with
// many short runs go through the wide row select_dot_row picks for this CPU.
void CopyTileDot(const EffectContext *c, const DuePositions &due);

// The same through the wide row `wide` (nullptr: the plain runs alone), for
// comparing the two.
void CopyTileDot(const EffectContext *c, const DuePositions &due, const DotRowEntry *wide);

}  // namespace qel
