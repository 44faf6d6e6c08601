// pixel_rows.h - rows of pixels between the frame layouts and R, G, B.
//
// One row function per layout and direction, and the choice of bytes from
// two pictures that the frame at t is made of, written once in plain code
// (the reference) and again in AVX2, and the rows out of the frame layouts
// (the ones run every frame) once more in AVX-512; pixel_rows() hands out
// the fastest set this CPU runs, from what CPUID reports. The wide
// rows produce the same bytes as the plain ones for every input, and read
// and write exactly the row's bytes (no load or store past its end), so a
// row may be the whole frame when its rows lie back to back.
//
// The layouts are those of qel/picture.h: 5-6-5 little-endian, B-G-R, and
// B-G-R-X with X written 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qel {

using PixelRow = void (*)(const uint8_t *in, uint8_t *out, int64_t pixels);
// out[i] = (to[i] & mark[i]) | (from[i] & ~mark[i]) for i < n: the bytes of
// TO where the mark's bits are set, FROM's elsewhere.
using ChoiceRow = void (*)(uint8_t *out, const uint8_t *from, const uint8_t *to, const uint8_t *mark, size_t n);
using CopyRow = void (*)(uint8_t *out, const uint8_t *in, size_t n);

struct PixelRows {
  const char *name;
  PixelRow rgb_from[3];  // frame row (16, 24, 32 bits) -> R, G, B
  PixelRow rgb_to[3];    // R, G, B -> frame row (16, 24, 32 bits)
  // The choice, and a copy, whose stores go past the cache to memory (where
  // the set has such stores): for frames too large to stay in the cache,
  // whose output lines are then not read in before they are written. A
  // frame written through them ends with end_streaming(), which puts those
  // stores in order with every later one (another thread may read the
  // frame next).
  ChoiceRow choose, choose_streaming;
  CopyRow copy, copy_streaming;
  void (*end_streaming)();
};

// A frame at t this large goes out through the streaming rows: its
// pictures then keep the last-level cache to themselves, and no output line
// is read in only to be overwritten. At 1920 x 1080 x 32 and 3840 x 2160 a
// wipe's or dissolve's frame took 1.1 - 1.4 memcpys so, against 1.5 - 2.3
// through the cache. Smaller frames stay in the cache for whoever reads
// them next.
constexpr size_t kStreamedFrameBytes = size_t{6} << 20;

// The plain rows, every build and every CPU.
const PixelRows &plain_pixel_rows();
// The AVX2 rows, or nullptr where the build has none (not x86, or a
// plain-only build). Call them only where the CPU has AVX2.
const PixelRows *avx2_pixel_rows();
// The AVX-512 set (F, BW and VBMI), or nullptr where the build has none.
const PixelRows *avx512_pixel_rows();

// Every wide set the build holds, the fastest first, with whether this CPU
// runs it.
struct WidePixelRows {
  const PixelRows *rows;
  bool runs_here;
};
std::vector<WidePixelRows> wide_pixel_rows();
// The fastest set this CPU runs.
const PixelRows &pixel_rows();

// Index into rgb_from / rgb_to for a frame depth of 16, 24 or 32.
constexpr int depth_index(int depth) { return depth / 8 - 2; }

}  // namespace qel
