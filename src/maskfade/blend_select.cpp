// blend_select.cpp - which blend row runs, for a depth, a layout and a CPU.
//
// The wide rows cover the layouts hosts use (bytewise 32-bit, 5-6-5, 5-5-5,
// and 24-bit pictures, which blend bytes whatever the layout says);
// every other layout, and every CPU without SSE2, takes the plain rows,
// which follow the formulas for any masks. BlendMaskRows makes the choice
// once per call, from the features CPUID reported once for the library's
// lifetime; nothing else (no environment, no file) steers it.
#include "maskfade/blend_row.h"

namespace qel {

namespace {

// The three masks are x, y and z (disjoint), each once, in any order.
bool same_masks(const uint32_t masks[3], uint32_t x, uint32_t y, uint32_t z) {
  uint32_t seen = 0;
  for (int i = 0; i < 3; ++i) {
    const uint32_t m = masks[i];
    if (m != x && m != y && m != z) return false;
    seen |= m;
  }
  return seen == (x | y | z);
}

}  // namespace

bool is_bytewise_layout32(const uint32_t masks[3]) { return same_masks(masks, 0xFF, 0xFF00, 0xFF0000); }

bool is_narrow_layout16(const uint32_t masks[3]) {
  for (int i = 0; i < 3; ++i) {
    const uint32_t m = masks[i];
    if (m == 0 || m > 0xFFFFu) return false;
    const uint32_t run = m >> __builtin_ctz(m);  // contiguous: 2^w - 1
    if ((run & (run + 1)) != 0 || run > 0xFFu) return false;
  }
  return true;
}

bool is_565_layout(const uint32_t masks[3]) { return same_masks(masks, 0xF800, 0x07E0, 0x001F); }
bool is_555_layout(const uint32_t masks[3]) { return same_masks(masks, 0x7C00, 0x03E0, 0x001F); }

namespace {

using enum InstructionSet;

constexpr BlendRowEntry kBlendRows[] = {
#if defined(QEL_WIDE_BLEND_ROWS)
    {"BlendRow32_VBMI", 32, is_bytewise_layout32, AVX512VBMI, BlendRow32_VBMI},
    {"BlendRow32_AVX512", 32, is_bytewise_layout32, AVX512VL, BlendRow32_AVX512},
    {"BlendRow32_AVX2", 32, is_bytewise_layout32, AVX2, BlendRow32_AVX2},
    {"BlendRow32_SSE2", 32, is_bytewise_layout32, SSE2, BlendRow32_SSE2},
#endif
    {"BlendRow32_C", 32, nullptr, Plain, BlendRow32_C},
#if defined(QEL_WIDE_BLEND_ROWS)
    {"BlendRow24_AVX512x16", 24, nullptr, AVX512VL, BlendRow24_AVX512x16},
    {"BlendRow24_AVX512", 24, nullptr, AVX512VL, BlendRow24_AVX512},
    {"BlendRow24_AVX2", 24, nullptr, AVX2, BlendRow24_AVX2},
#endif
    {"BlendRow24_C", 24, nullptr, Plain, BlendRow24_C},
#if defined(QEL_WIDE_BLEND_ROWS)
    {"BlendRow565_VBMI", 16, is_565_layout, AVX512VBMI, BlendRow565_VBMI},
    {"BlendRow565_AVX512x32", 16, is_565_layout, AVX512VL, BlendRow565_AVX512x32},
    {"BlendRow565_AVX512", 16, is_565_layout, AVX512VL, BlendRow565_AVX512},
    {"BlendRow555_AVX512", 16, is_555_layout, AVX512VL, BlendRow555_AVX512},
    {"BlendRow16_AVX512", 16, is_narrow_layout16, AVX512VL, BlendRow16_AVX512},
    {"BlendRow565_AVX2", 16, is_565_layout, AVX2, BlendRow565_AVX2},
    {"BlendRow555_AVX2", 16, is_555_layout, AVX2, BlendRow555_AVX2},
    {"BlendRow16_AVX2", 16, is_narrow_layout16, AVX2, BlendRow16_AVX2},
    {"BlendRow16_SSE2", 16, is_narrow_layout16, SSE2, BlendRow16_SSE2},
#endif
    {"BlendRow16_C", 16, nullptr, Plain, BlendRow16_C},
};

}  // namespace

std::span<const BlendRowEntry> blend_rows() { return kBlendRows; }

const BlendRowEntry *select_blend_row(int16_t depth, const uint32_t masks[3], const CpuFeatures &cpu) {
  for (const BlendRowEntry &e : kBlendRows)
    if (e.takes(depth, masks) && cpu_runs(e.isa, cpu)) return &e;
  return nullptr;
}

}  // namespace qel
