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

#include <immintrin.h>

namespace mpeg_avx2 {
// Eight lines a step whatever bands they fall in, each line's factor fetched by a gather: no
// work per band at all, where the bands' own loops spent more on starting and ending than on
// their lines. The same products as ScaleBands.
void ScaleLines(float* x, const int16_t* bands, const int32_t* lineBands, const float* factors,
                int count) {
  const int end = bands[count];
  int i = 0;
  for (; i + 8 <= end; i += 8) {
    const __m256i band = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lineBands + i));
    const __m256 f = _mm256_i32gather_ps(factors, band, 4);
    _mm256_storeu_ps(x + i, _mm256_mul_ps(_mm256_loadu_ps(x + i), f));
  }
  for (; i < end; i++) x[i] *= factors[lineBands[i]];
}
}  // namespace mpeg_avx2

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
      ScaleLines,
  };
  return &kernels;
}
#else
const sMpegKernels* MpegAvx2Kernels() { return nullptr; }
#endif
