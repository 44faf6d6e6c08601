// pixel_rows.cpp - the plain rows, and the choice of rows for this CPU.
#include "pixel_rows.h"

#include <cstring>

#include "qel/picture.h"

namespace qel {
namespace {

void rgb_from16(const uint8_t *in, uint8_t *out, int64_t pixels) {
  for (int64_t x = 0; x < pixels; ++x, in += 2, out += 3) rgb_from_565(static_cast<uint16_t>(in[0] | in[1] << 8), out);
}

// B, G, R to R, G, B and back: the same swap.
void swap24(const uint8_t *in, uint8_t *out, int64_t pixels) {
  for (int64_t x = 0; x < pixels; ++x, in += 3, out += 3) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
}

void rgb_from32(const uint8_t *in, uint8_t *out, int64_t pixels) {
  for (int64_t x = 0; x < pixels; ++x, in += 4, out += 3) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
}

void rgb_to16(const uint8_t *in, uint8_t *out, int64_t pixels) {
  for (int64_t x = 0; x < pixels; ++x, in += 3, out += 2) {
    const uint16_t v = rgb_to_565(in[0], in[1], in[2]);
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
  }
}

void rgb_to32(const uint8_t *in, uint8_t *out, int64_t pixels) {
  for (int64_t x = 0; x < pixels; ++x, in += 3, out += 4) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    out[3] = 0;
  }
}

void choose(uint8_t *out, const uint8_t *from, const uint8_t *to, const uint8_t *mark, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((to[i] & mark[i]) | (from[i] & ~mark[i]));
}

void copy(uint8_t *out, const uint8_t *in, size_t n) { std::memmove(out, in, n); }
void no_fence() {}

constexpr PixelRows kPlain = {
    "plain", {rgb_from16, swap24, rgb_from32}, {rgb_to16, swap24, rgb_to32}, choose, choose, copy, copy, no_fence};

}  // namespace

const PixelRows &plain_pixel_rows() { return kPlain; }

#if !defined(QEL_HOST_WIDE_ROWS)
const PixelRows *avx2_pixel_rows() { return nullptr; }
const PixelRows *avx512_pixel_rows() { return nullptr; }
#endif

std::vector<WidePixelRows> wide_pixel_rows() {
  std::vector<WidePixelRows> sets;
#if defined(QEL_HOST_WIDE_ROWS)
  // The compiler's CPUID check, which also asks whether the operating
  // system saves the wide registers; initialised here, as GCC asks of any
  // caller that may run before the constructors do (a static initialiser).
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2");
  const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("avx512vbmi");
  sets.push_back({avx512_pixel_rows(), avx512});
  sets.push_back({avx2_pixel_rows(), avx2});
#endif
  return sets;
}

const PixelRows &pixel_rows() {
  // Worked out on first use, once for the program's lifetime.
  static const PixelRows *const chosen = [] {
    for (const WidePixelRows &w : wide_pixel_rows())
      if (w.runs_here) return w.rows;
    return &kPlain;
  }();
  return *chosen;
}

}  // namespace qel
