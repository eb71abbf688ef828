// mpeg_synthesis.cpp: the polyphase synthesis filter bank, the subband mixing and PCM output.
//
// The filter bank of N bands (32, 16 or 8) computes per slot V[i] = sum_k cos((N/2 + i)(2k + 1)
// pi / 2N) S[k] for i < 2N, keeps the last 16 V vectors and sums each output sample j from 16 of
// their values: sample j = sum over ages a of V_a[j + (a odd ? N : 0)] * D[N a + j], where D is
// the window. V is the DCT X of S read forwards and backwards with sign flips (X[N] = 0,
// X[2N - m] = -X[m], X[m + 2N] = -X[m]), so one N-point DCT per slot is enough: its two halves
// P[j] = X[N/2 + j] and Q[j] = X[N/2 - j] hold everything the window needs, sample j (j <= N/2)
// reads P at even ages and Q at odd ages, and sample N - j reads the same values mirrored.
//
// Each slot keeps its P and Q as two rows of N lanes, lane j holding the value that output
// sample j reads (P[j] or Q[j] for j <= N/2, P[N - j] or Q[N - j] above), so that the window
// pass is 16 whole-row multiply-adds per slot with no lane left over (mpeg_kernels.inc).
#include "audio/mpeg_synthesis.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#elif defined(__ARM_NEON) && !defined(__ARM_BIG_ENDIAN)
#include <arm_neon.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "audio/mpeg_tables.h"

namespace {

struct sSynthesisTables {
  // By downsample: the weight of lane j of the row of age a, with the signs of the fast
  // structure folded in.
  alignas(32) float window[3][16][32];
  // Entry K + r: 0.5 / cos((2r + 1) pi / 4K) for the DCT stage of size 2K, in every lane of a
  // vector of eight.
  alignas(32) float dct[32][8];
};

const sSynthesisTables& Tables() {
  static const sSynthesisTables tables = [] {
    sSynthesisTables t = {};
    for (int d = 0; d < 3; d++) {
      const int n = kMpegSubbands >> d;
      for (int a = 0; a < 16; a++)
        for (int j = 0; j < n; j++) {
          const double tap = MpegSynthesisWindow(n, n * a + j);
          t.window[d][a][j] = float(j <= n / 2 && (a & 1) == 0 ? tap : -tap);
        }
    }
    for (int k = 1; k < 32; k *= 2)
      for (int r = 0; r < k; r++)
        for (float& lane : t.dct[k + r])
          lane = float(0.5 / std::cos((2 * r + 1) * M_PI / (4.0 * k)));
    return t;
  }();
  return tables;
}

// The window for float output in +-1.0, built only when some stream asks for it: the weights
// times 1/32768, a power of two, so each product and sum is the 16-bit scale's exactly scaled.
using sSynthesisWindows = float[3][16][32];
const sSynthesisWindows& UnitWindows() {
  struct sUnit {
    alignas(32) sSynthesisWindows window;
  };
  static const sUnit unit = [] {
    sUnit u;
    const float* from = &Tables().window[0][0][0];
    float* to = &u.window[0][0][0];
    for (size_t i = 0; i < sizeof u.window / sizeof *to; i++) to[i] = from[i] * (1.0f / 32768);
    return u;
  }();
  return unit.window;
}

bool WideOutput();
int InterleaveFloatsWide(uint8_t* out, const float* a, const float* b, int count);

// Interleaves count samples of a and b into out as pairs (a[0], b[0], a[1], ...). count is a
// multiple of 8.
void InterleaveFloats(uint8_t* out, const float* a, const float* b, int count) {
  for (int i = WideOutput() ? InterleaveFloatsWide(out, a, b, count) : 0; i < count; i += 4) {
    const sFloat4 x = Load4(a + i), y = Load4(b + i);
    const sFloat4 low = __builtin_shufflevector(x, y, 0, 4, 1, 5);
    const sFloat4 high = __builtin_shufflevector(x, y, 2, 6, 3, 7);
    std::memcpy(out + 8 * i, &low, 16);
    std::memcpy(out + 8 * i + 16, &high, 16);
  }
}

#if defined(__SSE2__)
// Eight samples into -32768..32767, truncated toward zero or (Round) rounded to nearest (NaN too
// comes out as -32768): the float minimum with the NaN passed on, then the conversion, which
// gives -2^31 for anything out of its range, then the saturating pack. The rounding conversion
// follows the control register's mode, round to nearest unless someone changed it.
template <bool Round>
inline __m128i Clip8(const float* x) {
  const __m128 high = _mm_set1_ps(32767.0f);
  const __m128 x0 = _mm_min_ps(high, _mm_loadu_ps(x)), x1 = _mm_min_ps(high, _mm_loadu_ps(x + 4));
  if constexpr (Round) return _mm_packs_epi32(_mm_cvtps_epi32(x0), _mm_cvtps_epi32(x1));
  return _mm_packs_epi32(_mm_cvttps_epi32(x0), _mm_cvttps_epi32(x1));
}

#if defined(__x86_64__) || defined(__i386__)
// The same sixteen at a time where the AVX2 kernels run: each conversion and pack works within
// the two halves of a register, which the interleaving of two channels then puts back in order.
template <bool Round>
[[gnu::target("avx2")]] inline __m256i Clip16(const float* x) {
  const __m256 high = _mm256_set1_ps(32767.0f);
  const __m256 x0 = _mm256_min_ps(high, _mm256_loadu_ps(x));
  const __m256 x1 = _mm256_min_ps(high, _mm256_loadu_ps(x + 8));
  if constexpr (Round) return _mm256_packs_epi32(_mm256_cvtps_epi32(x0), _mm256_cvtps_epi32(x1));
  return _mm256_packs_epi32(_mm256_cvttps_epi32(x0), _mm256_cvttps_epi32(x1));
}

template <bool Round>
[[gnu::target("avx2")]] int InterleaveShortsWide(uint8_t* out, const float* a, const float* b,
                                                 int count) {
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i x = Clip16<Round>(a + i), y = Clip16<Round>(b + i);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), _mm256_unpacklo_epi16(x, y));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i + 32), _mm256_unpackhi_epi16(x, y));
  }
  return i;
}

template <bool Round>
[[gnu::target("avx2")]] int StoreShortsWide(uint8_t* out, const float* a, int count) {
  int i = 0;
  for (; i + 16 <= count; i += 16)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i),
                        _mm256_permute4x64_epi64(Clip16<Round>(a + i), 0xD8));
  return i;
}

[[gnu::target("avx2")]] int InterleaveFloatsWide(uint8_t* out, const float* a, const float* b,
                                                 int count) {
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256 x = _mm256_loadu_ps(a + i), y = _mm256_loadu_ps(b + i);
    const __m256 low = _mm256_unpacklo_ps(x, y), high = _mm256_unpackhi_ps(x, y);
    _mm256_storeu_ps(reinterpret_cast<float*>(out + 8 * i),
                     _mm256_permute2f128_ps(low, high, 0x20));
    _mm256_storeu_ps(reinterpret_cast<float*>(out + 8 * i + 32),
                     _mm256_permute2f128_ps(low, high, 0x31));
  }
  return i;
}

// The wide forms go with the AVX2 kernels, so that forcing the baseline forces them off too.
bool WideOutput() {
  static const bool wide = &MpegKernels() == MpegAvx2Kernels();
  return wide;
}
#else
int InterleaveFloatsWide(uint8_t*, const float*, const float*, int) { return 0; }
template <bool Round>
int InterleaveShortsWide(uint8_t*, const float*, const float*, int) {
  return 0;
}
template <bool Round>
int StoreShortsWide(uint8_t*, const float*, int) {
  return 0;
}
bool WideOutput() { return false; }
#endif

template <bool Round>
void InterleaveShorts(uint8_t* out, const float* a, const float* b, int count) {
  for (int i = WideOutput() ? InterleaveShortsWide<Round>(out, a, b, count) : 0; i < count;
       i += 8) {
    const __m128i x = Clip8<Round>(a + i), y = Clip8<Round>(b + i);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_unpacklo_epi16(x, y));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i + 16), _mm_unpackhi_epi16(x, y));
  }
}

template <bool Round>
void StoreShorts(uint8_t* out, const float* a, int count) {
  for (int i = WideOutput() ? StoreShortsWide<Round>(out, a, count) : 0; i < count; i += 8)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), Clip8<Round>(a + i));
}
#elif defined(__ARM_NEON) && !defined(__ARM_BIG_ENDIAN)
// Eight samples as the SSE2 version makes them: the NaN-dropping maximum gives -32768 for NaN,
// the conversion truncates toward zero or (Round) rounds to nearest, even on ties, and
// saturates, the narrowing saturates again into 16 bits.
template <bool Round>
inline int16x8_t Clip8(const float* x) {
  const float32x4_t low = vdupq_n_f32(-32768.0f);
  const float32x4_t x0 = vmaxnmq_f32(low, vld1q_f32(x)), x1 = vmaxnmq_f32(low, vld1q_f32(x + 4));
  if constexpr (Round) return vqmovn_high_s32(vqmovn_s32(vcvtnq_s32_f32(x0)), vcvtnq_s32_f32(x1));
  return vqmovn_high_s32(vqmovn_s32(vcvtq_s32_f32(x0)), vcvtq_s32_f32(x1));
}

template <bool Round>
void InterleaveShorts(uint8_t* out, const float* a, const float* b, int count) {
  for (int i = 0; i < count; i += 8) {
    const int16x8x2_t pairs = {{Clip8<Round>(a + i), Clip8<Round>(b + i)}};
    vst2q_s16(reinterpret_cast<int16_t*>(out + 4 * i), pairs);  // stores them interleaved
  }
}

template <bool Round>
void StoreShorts(uint8_t* out, const float* a, int count) {
  for (int i = 0; i < count; i += 8)
    vst1q_s16(reinterpret_cast<int16_t*>(out + 2 * i), Clip8<Round>(a + i));
}
#elif defined(__wasm_simd128__)
// The same in SIMD128: the pseudo-maximum keeps its first operand where the comparison fails,
// so NaN gives -32768; then (Round) to the nearest, even on ties; the conversion truncates and
// saturates, the narrowing saturates again.
template <bool Round>
inline v128_t Clip8(const float* x) {
  const v128_t low = wasm_f32x4_splat(-32768.0f);
  v128_t x0 = wasm_f32x4_pmax(low, wasm_v128_load(x));
  v128_t x1 = wasm_f32x4_pmax(low, wasm_v128_load(x + 4));
  if constexpr (Round) x0 = wasm_f32x4_nearest(x0), x1 = wasm_f32x4_nearest(x1);
  return wasm_i16x8_narrow_i32x4(wasm_i32x4_trunc_sat_f32x4(x0), wasm_i32x4_trunc_sat_f32x4(x1));
}

template <bool Round>
void InterleaveShorts(uint8_t* out, const float* a, const float* b, int count) {
  for (int i = 0; i < count; i += 8) {
    const v128_t x = Clip8<Round>(a + i), y = Clip8<Round>(b + i);
    wasm_v128_store(out + 4 * i, wasm_i16x8_shuffle(x, y, 0, 8, 1, 9, 2, 10, 3, 11));
    wasm_v128_store(out + 4 * i + 16, wasm_i16x8_shuffle(x, y, 4, 12, 5, 13, 6, 14, 7, 15));
  }
}

template <bool Round>
void StoreShorts(uint8_t* out, const float* a, int count) {
  for (int i = 0; i < count; i += 8) wasm_v128_store(out + 2 * i, Clip8<Round>(a + i));
}
#else
template <bool Round>
inline int16_t Clip(float x) {
  if (!(x > -32768.0f)) return -32768;
  if (x > 32767.0f) return 32767;
  if constexpr (Round) return int16_t(std::nearbyint(x));
  return int16_t(x);
}

inline void StoreShort(uint8_t* out, int16_t v) {
  out[0] = uint8_t(v);
  out[1] = uint8_t(uint16_t(v) >> 8);
}

template <bool Round>
void InterleaveShorts(uint8_t* out, const float* a, const float* b, int count) {
  for (int i = 0; i < count; i++)
    StoreShort(out + 4 * i, Clip<Round>(a[i])), StoreShort(out + 4 * i + 2, Clip<Round>(b[i]));
}

template <bool Round>
void StoreShorts(uint8_t* out, const float* a, int count) {
  for (int i = 0; i < count; i++) StoreShort(out + 2 * i, Clip<Round>(a[i]));
}
#endif
#if !defined(__SSE2__)
bool WideOutput() { return false; }  // the AVX2 output loops are x86's alone
int InterleaveFloatsWide(uint8_t*, const float*, const float*, int) { return 0; }
#endif

constexpr float kNeutralMatrix[9] = {1, 0, 1, 0, 1, 1, 0.5f, 0.5f, 1};

}  // namespace

double MpegSynthesisWindow(int bands, int n) {
  // The standard's window scaled by 32768, so that the output comes out in 16-bit sample
  // units; fewer bands take every second or fourth tap.
  const int m = n * (kMpegSubbands / bands);
  const int sign = ((n / (2 * bands)) & 1) ? -1 : 1;
  return sign * kMpegSynthesisWindow[m <= 256 ? m : 512 - m] * (32768.0 / 65536.0);
}

void sMpegSynthesis::Configure(int channels, int downsampleBy, int sampleBytes, bool rounded,
                               bool unitFloats) {
  outChannels = channels;
  rounding = rounded;
  unitScale = unitFloats && sampleBytes == 4;
  downsample = downsampleBy < 0 ? 0 : downsampleBy > 2 ? 2 : downsampleBy;
  bytesPerSample = sampleBytes;
  window = unitScale ? UnitWindows()[downsample] : Tables().window[downsample];
}

void sMpegSynthesis::InitSynthesis(int channels, bool switchingFrames) {
  ResetSynthesis();
  switching = switchingFrames;
  Tables();
  streamChannels = channels;
  if (outChannels == 0) outChannels = streamChannels;
  mixDown = 0;
  duplicate = 0;
  monoInBoth = outChannels == -2;
  if (outChannels == -2) {
    outChannels = 2;
    duplicate = 1;
    if (streamChannels == 2) mixDown = 1;
  }
  if (streamChannels == 2 && outChannels == 1) mixDown = 1;
  if (streamChannels == 1 && outChannels == 2) duplicate = 1;
  synthChannels = (mixDown || duplicate || streamChannels == 1) ? 1 : 2;
  matrixOn = 0;
  bandGainsOn = 0;
  gain = 1.0f;
}

void sMpegSynthesis::ResetSynthesis() {
  // Only the rows before the first block are read before a block writes them.
  for (auto& rows : history) std::memset(rows, 0, kHistoryKept * sizeof *rows);
  historyAt[0] = historyAt[1] = 0;
  std::memset(lastSlots, 0, sizeof lastSlots);
  ownBanks = 0;
}

// The switching path keeps each channel's 15 rows at the front: the usual path's place in the
// room of four blocks goes back there first.
void sMpegSynthesis::HistoryToFront() {
  for (int c = 0; c < 2; c++) {
    if (historyAt[c] == 0) continue;
    std::memmove(history[c], history[c] + historyAt[c], kHistoryKept * sizeof *history[c]);
    historyAt[c] = 0;
  }
}

// Each channel's bank memory from the last slots of the blocks so far, which went through one
// bank mixed: the memory is those slots' rows, and a row depends on its own slot only.
void sMpegSynthesis::BuildOwnBanks() {
  HistoryToFront();
  const sMpegKernels& kernels = MpegKernels();
  const sSynthesisTables& tables = Tables();
  const int n = Bands();
  for (int c = 0; c < 2; c++) {
    alignas(32) float slots[kMpegSlots][kMpegSubbands] = {};
    for (int t = 0; t < kHistoryKept; t++)
      for (int j = 0; j < n; j++) {
        float v = lastSlots[c][t][j] * gain;
        if (bandGainsOn) v *= bandGains[j];
        slots[kMpegSlots - kHistoryKept + t][j] = v;
      }
    kernels.synthesisDct[downsample](slots, history[c] + kHistoryKept, tables.dct);
    std::memmove(history[c], history[c] + kMpegSlots, kHistoryKept * sizeof *history[c]);
  }
}

void sMpegSynthesis::ShapeSlot(const float* l, const float* r, float* left, float* right) const {
  const int n = Bands();
  const bool stereoIn = streamChannels == 2;
  if (matrixOn && mixDown) {
    for (int j = 0; j < n; j++) left[j] = matrix[6] * l[j] + matrix[7] * r[j];
  } else if (matrixOn && stereoIn) {
    for (int j = 0; j < n; j++) {
      left[j] = matrix[0] * l[j] + matrix[1] * r[j];
      right[j] = matrix[3] * l[j] + matrix[4] * r[j];
    }
  } else if (matrixOn) {
    for (int j = 0; j < n; j++) left[j] = matrix[8] * l[j];
  } else if (mixDown) {
    for (int j = 0; j < n; j++) left[j] = (l[j] + r[j]) * 0.5f;
  } else {
    std::memcpy(left, l, n * sizeof(float));
    if (stereoIn) std::memcpy(right, r, n * sizeof(float));
  }
  const bool scaleRight = !mixDown && stereoIn;
  if (gain != 1.0f) {
    for (int j = 0; j < n; j++) left[j] *= gain;
    if (scaleRight)
      for (int j = 0; j < n; j++) right[j] *= gain;
  }
  if (bandGainsOn) {
    for (int j = 0; j < n; j++) left[j] *= bandGains[j];
    if (scaleRight)
      for (int j = 0; j < n; j++) right[j] *= bandGains[j];
  }
}

void sMpegSynthesis::WriteBlock(uint8_t* destination, const float (*s)[kMpegSubbands],
                                const float (*u)[kMpegSubbands]) const {
  const int n = Bands();
  const bool shorts = bytesPerSample == 2;
  // At full rate the slots' samples lie back to back: the block goes in one pass.
  const bool whole = n == kMpegSubbands && !(duplicate && matrixOn);
  const int slots = whole ? 1 : kMpegSlots;
  const int count = whole ? kMpegSlots * kMpegSubbands : n;
  for (int t = 0; t < slots; t++) {
    const float* left = s[t];
    const float* right = u[t];
    float scaled[2][kMpegSubbands];
    if (duplicate && matrixOn) {
      for (int j = 0; j < n; j++)
        scaled[0][j] = matrix[2] * s[t][j], scaled[1][j] = matrix[5] * s[t][j];
      left = scaled[0];
      right = scaled[1];
    } else if (duplicate) {
      right = left;
    }
    if (duplicate || outChannels == 2) {
      if (shorts && rounding)
        InterleaveShorts<true>(destination, left, right, count);
      else if (shorts)
        InterleaveShorts<false>(destination, left, right, count);
      else
        InterleaveFloats(destination, left, right, count);
      destination += 2 * count * bytesPerSample;
    } else {
      if (shorts && rounding)
        StoreShorts<true>(destination, left, count);
      else if (shorts)
        StoreShorts<false>(destination, left, count);
      else
        std::memcpy(destination, left, count * sizeof(float));
      destination += count * bytesPerSample;
    }
  }
}

void sMpegSynthesis::Synthesize(uint8_t* destination, const sMpegSubbands& subbands,
                                const int8_t* coded, int frames) {
  if (switching && coded) {
    // Blocks whose frames all have the stream's channels take the usual way: where it keeps
    // each bank's memory its own channel's (in one channel, or in stereo without mixing), and
    // where it mixes before one bank until the first switch, whose banks are then built from
    // the last slots, kept for it.
    const bool own = streamChannels == 1 || (outChannels == 2 && !duplicate && !matrixOn);
    bool usual = own || (mixDown && !ownBanks);
    for (int f = 0; f < frames; f++) usual = usual && coded[f] == streamChannels;
    if (!usual) {
      if (!own && !ownBanks) BuildOwnBanks();
      ownBanks = 1;
      return SynthesizeSwitching(destination, subbands, coded, frames);
    }
    if (!own)
      for (int c = 0; c < 2; c++)
        std::memcpy(lastSlots[c], subbands[c][kMpegSlots - kHistoryKept], sizeof lastSlots[c]);
  }
  // The samples go to the filter bank as they are unless something reshapes them.
  const float(*in)[kMpegSlots][kMpegSubbands] = subbands;
  float shaped[2][kMpegSlots][kMpegSubbands];
  if (matrixOn || mixDown || gain != 1.0f || bandGainsOn) {
    for (int t = 0; t < kMpegSlots; t++)
      ShapeSlot(subbands[0][t], subbands[1][t], shaped[0][t], shaped[1][t]);
    in = shaped;
  }
  const sMpegKernels& kernels = MpegKernels();
  const sSynthesisTables& tables = Tables();
  alignas(32) float out[2][kMpegSlots][kMpegSubbands];
  for (int c = 0; c < synthChannels; c++) {
    sSynthesisRows* rows = history[c] + historyAt[c];
    kernels.synthesisDct[downsample](in[c], rows + kHistoryKept, tables.dct);
    if (destination) kernels.synthesisWindow[downsample](rows + kHistoryKept, window, out[c]);
    historyAt[c] += kMpegSlots;
    if (historyAt[c] + kHistoryKept + kMpegSlots > kHistoryRows) {
      std::memcpy(history[c], history[c] + historyAt[c], kHistoryKept * sizeof *rows);
      historyAt[c] = 0;
    }
  }
  if (destination) WriteBlock(destination, out[0], out[1]);
}

void sMpegSynthesis::SetGain(const float* value) { gain = value ? *value : 1.0f; }

void sMpegSynthesis::SetMixMatrix(const float* values) {
  bool neutral = true;
  for (int j = 0; values && j < 9; j++) neutral = neutral && values[j] == kNeutralMatrix[j];
  if (!values || neutral) {
    matrixOn = 0;
    return;
  }
  std::memcpy(matrix, values, sizeof matrix);
  matrixOn = 1;
}

void sMpegSynthesis::SetBandGains(const float* gains) {
  bool neutral = true;
  for (int j = 0; gains && j < 32; j++) neutral = neutral && gains[j] == 1.0f;
  if (!gains || neutral) {
    bandGainsOn = 0;
    return;
  }
  const int group = 1 << downsample;
  for (int j = 0; j < 32 / group; j++) {
    float sum = 0;
    for (int k = 0; k < group; k++) sum += gains[j * group + k];
    bandGains[j] = sum / group;
  }
  bandGainsOn = 1;
}

void sMpegSynthesis::WriteSlot(uint8_t* destination, const float* left, const float* right) const {
  const int n = Bands();
  if (outChannels == 2) {
    if (bytesPerSample == 4)
      InterleaveFloats(destination, left, right, n);
    else if (rounding)
      InterleaveShorts<true>(destination, left, right, n);
    else
      InterleaveShorts<false>(destination, left, right, n);
  } else if (bytesPerSample == 4) {
    std::memcpy(destination, left, n * sizeof(float));
  } else if (rounding) {
    StoreShorts<true>(destination, left, n);
  } else {
    StoreShorts<false>(destination, left, n);
  }
}

void sMpegSynthesis::SynthesizeSwitching(uint8_t* destination, const sMpegSubbands& subbands,
                                         const int8_t* coded, int frames) {
  HistoryToFront();
  const int n = Bands();
  const int share = kMpegSlots / frames;
  bool anyStereo = false;
  for (int f = 0; f < frames; f++) anyStereo = anyStereo || coded[f] == 2;
  // Gain and subband gains shape each channel alone; every mixing comes behind the filter
  // banks, so that each bank's memory is its own channel's.
  alignas(32) float shaped[2][kMpegSlots][kMpegSubbands];
  for (int c = 0; c < (anyStereo ? 2 : 1); c++)
    for (int t = 0; t < kMpegSlots; t++)
      for (int j = 0; j < n; j++) {
        float v = subbands[c][t][j] * gain;
        if (bandGainsOn) v *= bandGains[j];
        shaped[c][t][j] = v;
      }
  const sMpegKernels& kernels = MpegKernels();
  const sSynthesisTables& tables = Tables();
  alignas(32) float out[2][kMpegSlots][kMpegSubbands];
  // The first channel's bank runs on every frame: the left channel, or the only one.
  sSynthesisRows* rows = history[0];
  kernels.synthesisDct[downsample](shaped[0], rows + kHistoryKept, tables.dct);
  if (destination) kernels.synthesisWindow[downsample](rows + kHistoryKept, window, out[0]);
  std::memmove(rows, rows + kMpegSlots, kHistoryKept * sizeof *rows);
  // The second one only on the slots of two-channel frames, its memory kept through the
  // others (as silence until it first enters): its rows of those slots are laid one after
  // another behind its history and filtered as if nothing came between.
  if (anyStereo) {
    rows = history[1];
    kernels.synthesisDct[downsample](shaped[1], rows + kHistoryKept, tables.dct);
    int slots[kMpegSlots];
    int kept = 0;
    for (int t = 0; t < kMpegSlots; t++) {
      if (coded[t / share] != 2) continue;
      if (kept != t) std::memcpy(rows[kHistoryKept + kept], rows[kHistoryKept + t], sizeof *rows);
      slots[kept++] = t;
    }
    alignas(32) float compact[kMpegSlots][kMpegSubbands];
    if (destination) {
      kernels.synthesisWindow[downsample](rows + kHistoryKept, window, compact);
      for (int k = 0; k < kept; k++) std::memcpy(out[1][slots[k]], compact[k], sizeof compact[k]);
    }
    std::memmove(rows, rows + kept, kHistoryKept * sizeof *rows);
  }
  if (!destination) return;
  const float* m = matrix;
  const int slotBytes = n * bytesPerSample * outChannels;
  for (int t = 0; t < kMpegSlots; t++, destination += slotBytes) {
    const float* l = out[0][t];
    const float* r = out[1][t];
    float left[kMpegSubbands], right[kMpegSubbands];
    if (coded[t / share] == 2 && outChannels == 2 && !monoInBoth) {
      if (!matrixOn) {
        WriteSlot(destination, l, r);
        continue;
      }
      for (int j = 0; j < n; j++)
        left[j] = m[0] * l[j] + m[1] * r[j], right[j] = m[3] * l[j] + m[4] * r[j];
    } else if (coded[t / share] == 2) {
      // Mixed to one, and that in both channels for duplicate output.
      for (int j = 0; j < n; j++)
        left[j] = matrixOn ? m[6] * l[j] + m[7] * r[j] : (l[j] + r[j]) * 0.5f;
      if (outChannels == 2) {
        for (int j = 0; j < n; j++) right[j] = matrixOn ? m[5] * left[j] : left[j];
        if (matrixOn)
          for (int j = 0; j < n; j++) left[j] *= m[2];
      }
    } else if (outChannels == 2) {
      for (int j = 0; j < n; j++)
        left[j] = matrixOn ? m[2] * l[j] : l[j], right[j] = matrixOn ? m[5] * l[j] : l[j];
    } else {
      for (int j = 0; j < n; j++) left[j] = matrixOn ? m[8] * l[j] : l[j];
    }
    WriteSlot(destination, left, right);
  }
}
