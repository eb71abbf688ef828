// mpeg_kernels_base.cpp: the baseline kernels, for every processor the build targets (SSE2 on
// x86-64, SIMD128 in a WebAssembly build for it), and the IMDCT entry points, which pass on to the
// chosen kernels.
#include <type_traits>

#include "audio/mpeg_imdct.h"
#include "audio/mpeg_kernels.h"

namespace mpeg_base {
constexpr int kWide = 4;
}
#define MPEG_KERNELS mpeg_base
#include "audio/mpeg_kernels.inc"
#undef MPEG_KERNELS

const sMpegKernels& MpegBaselineKernels() {
  using namespace mpeg_base;
  static const sMpegKernels kernels = {
#if defined(__SSE2__)
    "sse2",
#elif defined(__wasm_simd128__)
    "simd128",
#else
    "plain",
#endif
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
  return kernels;
}

void ImdctLong(const float* lines, float* overlap, float* out, int blockType) {
  MpegKernels().imdctLong1(lines, overlap, out, blockType);
}
void ImdctShort(const float* lines, float* overlap, float* out) {
  MpegKernels().imdctShort1(lines, overlap, out);
}
void ImdctLong(const sFloat4* lines, sFloat4* overlap, sFloat4* out, int blockType) {
  MpegKernels().imdctLong(lines, overlap, out, blockType);
}
void ImdctShort(const sFloat4* lines, sFloat4* overlap, sFloat4* out) {
  MpegKernels().imdctShort(lines, overlap, out);
}
