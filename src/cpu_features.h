// cpu_features.h - what the processor running the library can do.
//
// Detected once, on first use, from CPUID (through the compiler's
// __builtin_cpu_supports, which also checks that the operating system saves
// the wide registers). Nothing else configures the choice: the library reads
// no environment and no file. A plain-only build, or a processor the wide
// paths are not written for, reports no feature at all.
#pragma once

namespace qel {

struct CpuFeatures {
  bool sse2 = false;
  bool avx2 = false;
  bool avx512bw = false;  // AVX-512 F and BW: masked stores at byte, word and dword grain
  bool avx512vl = false;  // and VL as well: those stores on 256-bit vectors
  bool avx512vbmi = false;  // and VBMI: byte permutes across a whole vector, two at once
};

CpuFeatures cpu_features();

// The instruction sets the wide rows are written for; a row table names the
// one each row needs, and a selection asks cpu_runs whether this CPU has it.
// AVX512VL stands for F, BW and VL together, AVX512VBMI for those and VBMI.
enum class InstructionSet : unsigned char { Plain, SSE2, AVX2, AVX512BW, AVX512VL, AVX512VBMI };

bool cpu_runs(InstructionSet isa, const CpuFeatures &cpu);

}  // namespace qel
