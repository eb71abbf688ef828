// mpeg_kernels_avx2.cpp: the kernels for processors with AVX2 and FMA. This file alone is
// compiled for them (see CMakeLists.txt); nothing in it runs unless the processor has both.
#include <type_traits>

#include "audio/mpeg_imdct.h"
#include "audio/mpeg_kernels.h"

#if defined(__AVX2__) && defined(__FMA__)
namespace mpeg_avx2 {
constexpr int kWide = 8;
}
#define MPEG_KERNELS mpeg_avx2
#include "audio/mpeg_kernels.inc"
#undef MPEG_KERNELS

const sMpegKernels* MpegAvx2Kernels() {
  using namespace mpeg_avx2;
  static const sMpegKernels kernels = {
      "avx2",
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
const sMpegKernels* MpegAvx2Kernels() { return nullptr; }
#endif
