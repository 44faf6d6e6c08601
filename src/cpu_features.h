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
};

CpuFeatures cpu_features();

}  // namespace qel
