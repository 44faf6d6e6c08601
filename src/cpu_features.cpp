// cpu_features.cpp - CPUID, read once.
#include "cpu_features.h"

#include <atomic>

namespace qel {
namespace {

// kKnown is set in every detected word, so a CPU with no features caches 1, and 0 is left to mean
// not yet detected.
constexpr unsigned kKnown = 1u, kSse2 = 2u, kAvx2 = 4u, kAvx512bw = 8u, kAvx512vl = 16u, kAvx512vbmi = 32u;

unsigned detect() {
  unsigned bits = kKnown;
#if !defined(QEL_PLAIN_ONLY) && (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
  // Fills the data the checks below read; GCC requires this call first when they may run before
  // static constructors have.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse2")) {
    bits |= kSse2;
    if (__builtin_cpu_supports("avx2")) bits |= kAvx2;
    // The nesting means a VL bit implies BW, and VBMI implies both. A CPU with SSE2, AVX2 and
    // AVX-512 F but no BW ends at 1 + 2 + 4 = 7.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) {
      bits |= kAvx512bw;
      if (__builtin_cpu_supports("avx512vl")) {
        bits |= kAvx512vl;
        if (__builtin_cpu_supports("avx512vbmi")) bits |= kAvx512vbmi;
      }
    }
  }
#endif
  return bits;
}

}  // namespace

// One word holds the answer. Two calls racing on the first use compute the
// same word, so a relaxed atomic suffices: no lock, no initialisation guard.
CpuFeatures cpu_features() {
  static std::atomic<unsigned> cached{0};
  unsigned bits = cached.load(std::memory_order_relaxed);
  if (bits == 0) {
    bits = detect();
    cached.store(bits, std::memory_order_relaxed);
  }
  CpuFeatures f;
  f.sse2 = (bits & kSse2) != 0;
  f.avx2 = (bits & kAvx2) != 0;
  f.avx512bw = (bits & kAvx512bw) != 0;
  f.avx512vl = (bits & kAvx512vl) != 0;
  f.avx512vbmi = (bits & kAvx512vbmi) != 0;
  return f;
}

// Tests the prerequisites again because the caller supplies cpu: a hand-filled record with
// avx512vl but not avx512bw is refused AVX512VL.
bool cpu_runs(InstructionSet isa, const CpuFeatures &cpu) {
  switch (isa) {
    case InstructionSet::Plain: return true;
    case InstructionSet::SSE2: return cpu.sse2;
    case InstructionSet::AVX2: return cpu.sse2 && cpu.avx2;
    case InstructionSet::AVX512BW: return cpu.avx512bw;
    case InstructionSet::AVX512VL: return cpu.avx512bw && cpu.avx512vl;
    case InstructionSet::AVX512VBMI: return cpu.avx512bw && cpu.avx512vl && cpu.avx512vbmi;
  }
  // Reached only by a value outside the enumerators, which counts as not runnable.
  return false;
}

}  // namespace qel
