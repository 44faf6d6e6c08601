// blend_loop.h - the loop every wide blend row runs, written once for every
// vector width. Only blend_row_sse2.cpp and blend_rows_256.h include it,
// each after defining its vector type; everything here has internal
// linkage, so each file keeps its own copy, compiled for its instruction set.
//
// A row is walked in blocks of mask bytes that one window test covers (16
// or 32): a block with no byte in the window costs that one test. Inside a
// block every group of pixels with some byte in the window is handed to the
// group function. Whole groups follow, each with its own window test, and
// the last pixels, fewer than one group, go to the plain row.
//
// The vector type V supplies:
//   kBlock                       mask bytes one block test reads
//   Window, window(MaskWindow)   the window's bounds in vectors, once per row
//   window_bits<N>(mask, w)      bit i set where mask[i] lies in the window,
//                                for the N bytes from mask on (N <= kBlock)
// A group type G<Computed> supplies:
//   kPixels, kBytes              pixels one group blends; bytes per pixel
//   kReach                       pixels past the group whose bytes its loads
//                                touch (0 where a group reads only its own)
//   G(a)                         the row's set-up, once per row
//   g(at, bits)                  blends the group of pixels at `at` (the
//                                rows from the group's first pixel on);
//                                bits: which of them lie in the window (not 0)
// Computed is true when the call's level table is MaskFade's own formula
// (BlendRowArgs::level_spread), so that a group never chooses per pixel.
#pragma once

#include "maskfade/blend_row.h"

namespace qel {
namespace {

// The four rows a blend row reads and writes, from some pixel on.
struct RowStart {
  uint8_t *dst;
  const uint8_t *bg, *over, *mask;
};

// One function per group type and level source, kept out of line so that
// the two level sources do not share one body and its registers. The group
// is set up here, a local whose vectors the stores through the output cannot
// alias. Returns the first pixel left for the plain row.
template <class V, class G>
[[gnu::noinline]] int32_t blend_groups(uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask,
                                       int32_t width, const BlendRowArgs &a) {
  const G group(a);
  const typename V::Window w = V::window(a.window);
  constexpr int N = G::kPixels, B = G::kBytes, kBlock = V::kBlock;
  static_assert(kBlock % N == 0 && kBlock <= 32);
  constexpr uint32_t kGroupBits = N == 32 ? 0xFFFFFFFFu : (1u << N) - 1;
  auto blend_at = [&](int32_t x, uint32_t in_window) {
    group(RowStart{dst + B * x, bg + B * x, over + B * x, mask + x}, in_window);
  };
  int32_t x = 0;
  for (; x + kBlock + G::kReach <= width; x += kBlock) {
    const uint32_t bits = V::template window_bits<kBlock>(mask + x, w);
    if (bits == 0) continue;
    for (int g = 0; g < kBlock; g += N) {
      const uint32_t in_window = (bits >> g) & kGroupBits;
      if (in_window != 0) blend_at(x + g, in_window);
    }
  }
  for (; x + N + G::kReach <= width; x += N) {
    const uint32_t in_window = V::template window_bits<N>(mask + x, w);
    if (in_window != 0) blend_at(x, in_window);
  }
  return x;
}

template <class V, template <bool> class G>
void blend_row(BlendRowFn plain, uint8_t *dst, const uint8_t *bg, const uint8_t *over, const uint8_t *mask,
               int32_t width, const BlendRowArgs &a) {
  if (width <= 0) return;
  const int32_t x = a.level_spread >= 0 ? blend_groups<V, G<true>>(dst, bg, over, mask, width, a)
                                        : blend_groups<V, G<false>>(dst, bg, over, mask, width, a);
  constexpr int B = G<true>::kBytes;
  if (x < width) plain(dst + B * x, bg + B * x, over + B * x, mask + x, width - x, a);
}

}  // namespace
}  // namespace qel
