// mpeg_kernels.cpp: the choice of kernels for this process.
#include "audio/mpeg_kernels.h"

#include <cstdlib>
#include <cstring>

// Picks the kernels on the first call to MpegKernels: the environment override comes first, then
// AVX2, NEON and the baseline.
bool MpegProcessorHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

const sMpegKernels& MpegKernels() {
  static const sMpegKernels& chosen = []() -> const sMpegKernels& {
    const char* forced = std::getenv("VARNELLE_SIMD");
    const bool baseline =
        forced && (std::strcmp(forced, "baseline") == 0 || std::strcmp(forced, "sse2") == 0);
    if (baseline) return MpegBaselineKernels();
    // Both tests are needed: the processor may have AVX2 where the build has no such kernels and
    // the pointer is null.
    if (MpegProcessorHasAvx2() && MpegAvx2Kernels()) return *MpegAvx2Kernels();
    if (MpegNeonKernels()) return *MpegNeonKernels();
    return MpegBaselineKernels();
  }();
  return chosen;
}
