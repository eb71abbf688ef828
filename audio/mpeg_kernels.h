// mpeg_kernels.h: the decoder's hot loops, in one version per instruction set, chosen once per
// process: on x86-64 from the processor, AVX2 with FMA where the machine has it; on AArch64 NEON,
// which every such processor has; otherwise the baseline (SSE2 on x86-64, SIMD128 in a
// WebAssembly build for it, whatever the compiler makes of four-lane vectors elsewhere). Setting
// the environment variable VARNELLE_SIMD to "baseline" (or "sse2") forces the baseline, so that
// both can be tested on one machine. The versions differ only in rounding: FMA rounds once where
// the baseline rounds twice.
#pragma once

#include "audio/mpeg_vector.h"

// The synthesis window rows of one slot and channel: for even ages P, for odd ages Q, each laid
// out so that lane j weighs output sample j (see mpeg_synthesis.cpp).
using sSynthesisRows = float[2][32];

struct sMpegKernels {
  const char* name;  // "avx2", "neon", "sse2", "simd128" or "plain"

  // By downsample (32, 16 or 8 bands): the DCTs of 36 slots of one channel's subband samples,
  // written as the window rows of those slots at rows[0..35]. coefficients: the DCT's factors
  // (mpeg_synthesis.cpp), each eight times over and 32-byte aligned.
  void (*synthesisDct[3])(const float (*slots)[32], sSynthesisRows* rows,
                          const float (*coefficients)[8]);
  // By downsample: the 36 slots' output samples, each the sum over 16 ages a of rows[t - a]
  // weighed by window[a]; rows[-15..-1] are the slots before the block. out: [36][32].
  void (*synthesisWindow[3])(const sSynthesisRows* rows, const float (*window)[32],
                             float (*out)[32]);

  // The Layer III hybrid filter bank of four subbands side by side, and of one (mpeg_imdct.h).
  void (*imdctLong)(const sFloat4* lines, sFloat4* overlap, sFloat4* out, int blockType);
  void (*imdctShort)(const sFloat4* lines, sFloat4* overlap, sFloat4* out);
  void (*imdctLong1)(const float* lines, float* overlap, float* out, int blockType);
  void (*imdctShort1)(const float* lines, float* overlap, float* out);
  // Layer III alias reduction at the boundaries below subbands first .. end - 1 of a granule's
  // lines, with the butterflies' factors cs and ca (eight each).
  void (*antialias)(float* lines, int first, int end, const float* cs, const float* ca);
  // The hybrid filter bank of count subbands (a multiple of 4) from sb on, all of one block
  // type: lines x[18 sb ..] of a granule, overlap and out ([18][32], the granule's slots) as
  // HybridFilter keeps them.
  void (*hybrid)(const float* lines, float (*overlap)[32], float (*out)[32], int sb, int count,
                 int blockType);
  // Lines bands[b] .. bands[b + 1] - 1 of x times factors[b], for b < count: requantisation's
  // last step over a granule's long-block bands. lineBands: the band of each line, the same
  // thing the other way round, for the kernels that fetch each line's factor.
  void (*scaleBands)(float* x, const int16_t* bands, const int32_t* lineBands, const float* factors,
                     int count);
};

// The kernels of this process, chosen on first use.
const sMpegKernels& MpegKernels();

// Each version, for the selection and for tests. MpegAvx2Kernels is null where the build has
// none; its kernels may run only where MpegProcessorHasAvx2. MpegNeonKernels is null but in an
// AArch64 build, where they always run.
const sMpegKernels& MpegBaselineKernels();
const sMpegKernels* MpegAvx2Kernels();
const sMpegKernels* MpegNeonKernels();
bool MpegProcessorHasAvx2();
