// dot_rows.h - wide rows for the dissolves: one picture row's due pixels
// copied with masked stores.
//
// A call of many steps leaves a tile row with many short runs of due
// columns (half a checkerboard halfway through PercentDot), and copying
// them pixel by pixel costs several times a memcpy. A wide row instead takes
// the row a chunk of pixels at a time, loads the chunk's due pixels from the
// incoming picture and stores exactly those into the output: a masked load
// and a masked store, the mask read off the tile row's due columns. The
// output is written only where a pixel falls due and is never read; the
// incoming picture is read only at due pixels, so nothing past the row's
// last pixel is touched.
//
// The plain path (CopyTileDot's runs) is the reference: a wide row copies
// exactly the same pixels. Wide rows run only where CPUID shows the
// instructions (chosen once per call from cpu_features()).
#pragma once

#include <cstdint>
#include <span>

#include "cpu_features.h"
#include "dissolves/tile_walk.h"

namespace qel {

// One tile row's due columns laid along a picture row: bit i of `bits` says
// whether column i mod S of every tile is due, for i < S + 64, so that any
// chunk of up to 64 pixels starting at a tile phase p < S reads straight off
// the words without wrapping.
// No initialisers: the tile walk keeps one per tile row on the stack and
// fills only those it uses, every field of them.
struct DuePattern {
  static constexpr int kWords = (kMaxTile + 64 + 63) / 64;
  int32_t tile;
  uint64_t bits[kWords];
  static_assert((kMaxTile - 1) / 64 + 1 < kWords, "a chunk from any p < tile finds its next word");

  // Bits p ... p + n - 1 (n <= 64, p < tile).
  uint64_t chunk(int32_t p, int n) const {
    const int w = p >> 6, o = p & 63;
    uint64_t m = bits[w] >> o;
    if (o != 0) m |= bits[w + 1] << (64 - o);  // w + 1 < kWords, as asserted above
    return n >= 64 ? m : m & ((uint64_t{1} << n) - 1);
  }
};

// The picture row copied right after this one, if it is the next row down
// (else both nullptr): a wide row may ask for its first lines ahead of time.
struct NextRow {
  uint8_t *d = nullptr;
  const uint8_t *s = nullptr;
};

// Copies the due pixels of row d <- s, columns 0 ... xend - 1, column x due
// when pattern bit x mod S is set.
using DotRowFn = void (*)(uint8_t *d, const uint8_t *s, int32_t xend, const DuePattern &due, NextRow next);

// Pixels a wide row moves per masked store of 64 bytes (63 at 24 bits).
constexpr int32_t dot_row_chunk(int32_t bytes) { return bytes == 3 ? 21 : 64 / bytes; }

struct DotRowEntry {
  const char *name;
  int32_t bytes;  // bytes per pixel it copies
  int32_t chunk;  // pixels per masked store: dot_row_chunk(bytes)
  InstructionSet isa;
  DotRowFn row;
};

// x86 outside a plain-only build; the AVX-512 file is compiled on its own
// with -mavx512f -mavx512bw and only ever called when the CPU has both.
#if !defined(QEL_PLAIN_ONLY) && (defined(__x86_64__) || defined(__i386__))
#define QEL_WIDE_DOT_ROWS 1
void DotRow16_AVX512(uint8_t *d, const uint8_t *s, int32_t xend, const DuePattern &due, NextRow next);
void DotRow24_AVX512(uint8_t *d, const uint8_t *s, int32_t xend, const DuePattern &due, NextRow next);
void DotRow32_AVX512(uint8_t *d, const uint8_t *s, int32_t xend, const DuePattern &due, NextRow next);
#endif

// Every wide row the build holds, whether or not this CPU runs it.
std::span<const DotRowEntry> dot_rows();

// The wide row for `bytes` per pixel on `cpu`, or nullptr: the plain path.
const DotRowEntry *select_dot_row(int32_t bytes, const CpuFeatures &cpu);

}  // namespace qel
