// mpeg_kernels_neon.cpp: the kernels for AArch64, where every processor has NEON with fused
// multiply-add. The bodies of mpeg_kernels.inc over four-lane vectors, which map one to one onto
// NEON's 128-bit registers; this file alone is compiled to fuse products into their sums (see
// CMakeLists.txt), so that it rounds like the AVX2 set. Elsewhere the file compiles to nothing.
#include <type_traits>

#include "audio/mpeg_imdct.h"
#include "audio/mpeg_kernels.h"

#if defined(__aarch64__) && defined(__ARM_NEON)
namespace mpeg_neon {
constexpr int kWide = 4;  // 32 registers of four lanes: wider groups would only spill
}
#define MPEG_KERNELS mpeg_neon
#include "audio/mpeg_kernels.inc"
#undef MPEG_KERNELS

const sMpegKernels* MpegNeonKernels() {
  using namespace mpeg_neon;
  static const sMpegKernels kernels = {
      "neon",
      {SynthesisDct<32>, SynthesisDct<16>, SynthesisDct<8>},
      {SynthesisWindow<32>, SynthesisWindow<16>, SynthesisWindow<8>},
      ImdctLong4,
      ImdctShort4,
      ImdctLong1,
      ImdctShort1,
      Antialias,
      Hybrid,
      ScaleBands,
  };
  return &kernels;
}
#else
const sMpegKernels* MpegNeonKernels() { return nullptr; }
#endif
