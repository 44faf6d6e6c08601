// dot_row_select.cpp - which wide dissolve row runs, for a depth and a CPU.
#include "dissolves/dot_rows.h"

namespace qel {

#if defined(QEL_WIDE_DOT_ROWS)
namespace {

// AVX2 has no dissolve row: its masked stores hold 32-bit lanes (two 16-bit
// pixels), and at 32 bits they measured no faster than the plain runs.
constexpr DotRowEntry kDotRows[] = {
    {"DotRow16_AVX512", 2, dot_row_chunk(2), InstructionSet::AVX512BW, DotRow16_AVX512},
    {"DotRow24_AVX512", 3, dot_row_chunk(3), InstructionSet::AVX512BW, DotRow24_AVX512},
    {"DotRow32_AVX512", 4, dot_row_chunk(4), InstructionSet::AVX512BW, DotRow32_AVX512},
};

}  // namespace

std::span<const DotRowEntry> dot_rows() { return kDotRows; }
#else
std::span<const DotRowEntry> dot_rows() { return {}; }
#endif

const DotRowEntry *select_dot_row(int32_t bytes, const CpuFeatures &cpu) {
  for (const DotRowEntry &e : dot_rows())
    if (e.bytes == bytes && cpu_runs(e.isa, cpu)) return &e;
  return nullptr;
}

}  // namespace qel
