// blend_select.cpp - which blend row runs, for a depth, a layout and a CPU.
//
// The wide rows cover the layouts hosts use (bytewise 32-bit, 5-6-5, 5-5-5,
// and 24-bit pictures, which blend bytes whatever the layout says);
// every other layout, and every CPU without SSE2, takes the plain rows,
// which follow the formulas for any masks. The choice is made once per
// BlendMaskRows call; CPUID is read once for the library's lifetime.
#include "cpu_features.h"
#include "maskfade/blend_row.h"

namespace qel {

bool is_bytewise_layout32(const uint32_t masks[3]) {
  // Each of 0xFF, 0xFF00, 0xFF0000 once, in any order.
  uint32_t seen = 0;
  for (int i = 0; i < 3; ++i) {
    const uint32_t m = masks[i];
    if (m != 0xFFu && m != 0xFF00u && m != 0xFF0000u) return false;
    seen |= m;
  }
  return seen == 0xFFFFFFu;
}

bool is_narrow_layout16(const uint32_t masks[3]) {
  for (int i = 0; i < 3; ++i) {
    const uint32_t m = masks[i];
    if (m == 0 || m > 0xFFFFu) return false;
    const uint32_t run = m >> __builtin_ctz(m);  // contiguous: 2^w - 1
    if ((run & (run + 1)) != 0 || run > 0xFFu) return false;
  }
  return true;
}

BlendRowFn select_blend_row(int16_t depth, const BlendRowArgs &a) {
#if defined(QEL_WIDE_BLEND_ROWS)
  const CpuFeatures cpu = cpu_features();
  if (cpu.sse2) {
    if (depth == 32 && is_bytewise_layout32(a.masks)) return cpu.avx2 ? BlendRow32_AVX2 : BlendRow32_SSE2;
    if (depth == 16 && is_narrow_layout16(a.masks)) return cpu.avx2 ? BlendRow16_AVX2 : BlendRow16_SSE2;
    if (depth == 24 && cpu.avx2) return BlendRow24_AVX2;  // every layout: 24 bits blend bytes
  }
#else
  (void)a;
#endif
  switch (depth) {
    case 16: return BlendRow16_C;
    case 24: return BlendRow24_C;
    case 32: return BlendRow32_C;
    default: return nullptr;
  }
}

}  // namespace qel
