// mpeg_synthesis.cpp: the polyphase synthesis filter bank, the subband mixing and PCM output.
//
// The filter bank of N bands (32, 16 or 8) computes per slot V[i] = sum_k cos((N/2 + i)(2k + 1)
// pi / 2N) S[k] for i < 2N, keeps the last 16 V vectors and sums each output sample j from 16 of
// their values: sample j = sum over ages a of V_a[j + (a odd ? N : 0)] * D[N a + j], where D is
// the window. V is the DCT X of S read forwards and backwards with sign flips (X[N] = 0,
// X[2N - m] = -X[m], X[m + 2N] = -X[m]), so one N-point DCT per slot is enough: its two halves
// P[j] = X[N/2 + j] and Q[j] = X[N/2 - j] hold everything the window needs, sample j (j <= N/2)
// reads P at even ages and Q at odd ages, and sample N - j reads the same values mirrored.
#include "audio/mpeg_synthesis.h"

#include <cmath>
#include <cstring>

#include "audio/mpeg_tables.h"
#include "audio/mpeg_vector.h"

namespace {

constexpr int kRow = kMpegHistoryRow;

// Window sums as vectors over the output samples: lo[a][j] weighs P or Q at age a for sample j
// (j = 0..N/2), hi[a][j] for sample N - j (j = 1..N/2 - 1). The parity sign of Q is folded in.
struct sWindow {
  float lo[16][kRow];
  float hi[16][kRow];
};

struct sSynthesisTables {
  sWindow windows[3];  // by downsample
  float dct[32];  // entry K + r: 0.5 / cos((2r + 1) pi / 4K) for the DCT stage of size 2K
};

const sSynthesisTables& Tables() {
  static const sSynthesisTables tables = [] {
    sSynthesisTables t = {};
    for (int d = 0; d < 3; d++) {
      const int n = kMpegSubbands >> d;
      const int h = n / 2;
      for (int a = 0; a < 16; a++) {
        for (int j = 0; j <= h; j++) {
          const double tap = MpegSynthesisWindow(n, n * a + j);
          t.windows[d].lo[a][j] = float((a & 1) ? -tap : tap);
        }
        for (int j = 1; j < h; j++) t.windows[d].hi[a][j] = float(-MpegSynthesisWindow(n, n * a + n - j));
      }
    }
    for (int k = 1; k < 32; k *= 2)
      for (int r = 0; r < k; r++) t.dct[k + r] = float(0.5 / std::cos((2 * r + 1) * M_PI / (4.0 * k)));
    return t;
  }();
  return tables;
}

// X[m] = sum_k cos(m (2k + 1) pi / 2N) x[k] by Lee's factorisation: the sums of mirrored inputs
// give the even outputs, their scaled differences the odd ones. T is float, or sFloat4 for four
// slots at once.
template <int N, class T>
[[gnu::always_inline]] inline void Dct(const T* x, T* out, const float* coefficients) {
  if constexpr (N == 1) {
    out[0] = x[0];
  } else {
    constexpr int H = N / 2;
    T sums[H], differences[H], even[H], odd[H];
    for (int k = 0; k < H; k++) {
      sums[k] = x[k] + x[N - 1 - k];
      differences[k] = (x[k] - x[N - 1 - k]) * coefficients[H + k];
    }
    Dct<H, T>(sums, even, coefficients);
    Dct<H, T>(differences, odd, coefficients);
    for (int m = 0; m < H - 1; m++) {
      out[2 * m] = even[m];
      out[2 * m + 1] = odd[m] + odd[m + 1];
    }
    out[N - 2] = even[H - 1];
    out[N - 1] = odd[H - 1];
  }
}

// Rows used for N bands: N/2 + 1 values, rounded up to whole vectors.
constexpr int RowFor(int n) { return (n / 2 + 1 + 3) & ~3; }

// Four samples truncated toward zero into -32768..32767; NaN comes out as -32768.
inline void Clip4(const float* in, int16_t* out) {
  const sFloat4 low = {-32768.0f, -32768.0f, -32768.0f, -32768.0f};
  const sFloat4 high = {32767.0f, 32767.0f, 32767.0f, 32767.0f};
  sFloat4 x = Load4(in);
  x = x > low ? x : low;
  x = x < high ? x : high;
  const sShort4 v = __builtin_convertvector(__builtin_convertvector(x, sInt4), sShort4);
  std::memcpy(out, &v, sizeof v);
}

inline void StoreLittleEndian(uint8_t* out, const int16_t* pcm, int count) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(out, pcm, count * sizeof(int16_t));
#else
  for (int i = 0; i < count; i++) out[2 * i] = uint8_t(pcm[i]), out[2 * i + 1] = uint8_t(uint16_t(pcm[i]) >> 8);
#endif
}

constexpr float kNeutralMatrix[9] = {1, 0, 1, 0, 1, 1, 0.5f, 0.5f, 1};

}  // namespace

double MpegSynthesisWindow(int bands, int n) {
  // The standard's window scaled by 32768, so that the output comes out in 16-bit sample
  // units; fewer bands take every second or fourth tap.
  const int m = n * (kMpegSubbands / bands);
  const int sign = ((n / (2 * bands)) & 1) ? -1 : 1;
  return sign * kMpegSynthesisWindow[m <= 256 ? m : 512 - m] * (32768.0 / 65536.0);
}

void sMpegSynthesis::Configure(int channels, int downsampleBy, int sampleBytes) {
  outChannels = channels;
  downsample = downsampleBy < 0 ? 0 : downsampleBy > 2 ? 2 : downsampleBy;
  bytesPerSample = sampleBytes;
}

void sMpegSynthesis::InitSynthesis(int channels) {
  ResetSynthesis();
  Tables();
  streamChannels = channels;
  if (outChannels == 0) outChannels = streamChannels;
  mixDown = 0;
  duplicate = 0;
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
  ringIndex = 0;
  std::memset(history, 0, sizeof history);
}

template <int N>
void sMpegSynthesis::Transform(const float (*slots)[kMpegSubbands], sFloat4 (*x)[kMpegSubbands]) {
  const float* coefficients = Tables().dct;
  for (int g = 0; g < kMpegSlots / 4; g++) {
    const float(*s)[kMpegSubbands] = slots + 4 * g;
    sFloat4 in[N];
    for (int k = 0; k < N; k++) in[k] = sFloat4{s[0][k], s[1][k], s[2][k], s[3][k]};
    Dct<N, sFloat4>(in, x[g], coefficients);
  }
}

template <int N>
void sMpegSynthesis::FilterSlot(const sFloat4* x, int lane, int channel, float* out) {
  constexpr int H = N / 2;
  constexpr int R = RowFor(N);
  const sWindow& window = Tables().windows[N == 32 ? 0 : N == 16 ? 1 : 2];

  sHistorySlot& slot = history[channel][ringIndex];
  for (int j = 0; j < H; j++) slot.p[j] = x[H + j][lane];
  slot.p[H] = 0;
  for (int j = 0; j <= H; j++) slot.q[j] = x[H - j][lane];

  constexpr int V = R / 4;
  sFloat4 lo[V] = {}, hi[V] = {};
  for (int a = 0; a < 16; a++) {
    const sHistorySlot& past = history[channel][(ringIndex + a) & 15];
    const float* v = (a & 1) ? past.q : past.p;
#pragma GCC unroll 8  // so that the sums stay in registers
    for (int k = 0; k < V; k++) {
      const sFloat4 h = Load4(v + 4 * k);
      lo[k] += h * Load4(window.lo[a] + 4 * k);
      hi[k] += h * Load4(window.hi[a] + 4 * k);
    }
  }
  float low[R], high[R];
  std::memcpy(low, lo, sizeof low);
  std::memcpy(high, hi, sizeof high);
  for (int j = 0; j <= H; j++) out[j] = low[j];
  for (int j = 1; j < H; j++) out[N - j] = high[j];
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

uint8_t* sMpegSynthesis::WriteSlot(uint8_t* destination, const float* s, const float* u) const {
  const int n = Bands();
  float frames[2 * kMpegSubbands];
  int count = 2 * n;
  if (duplicate && matrixOn) {
    for (int j = 0; j < n; j++) frames[2 * j] = matrix[2] * s[j], frames[2 * j + 1] = matrix[5] * s[j];
  } else if (duplicate) {
    for (int j = 0; j < n; j++) frames[2 * j] = frames[2 * j + 1] = s[j];
  } else if (outChannels == 2) {
    for (int j = 0; j < n; j++) frames[2 * j] = s[j], frames[2 * j + 1] = u[j];
  } else {
    std::memcpy(frames, s, n * sizeof(float));
    count = n;
  }
  if (bytesPerSample == 4) {
    std::memcpy(destination, frames, count * sizeof(float));
    return destination + count * sizeof(float);
  }
  int16_t pcm[2 * kMpegSubbands];
  for (int i = 0; i < count; i += 4) Clip4(frames + i, pcm + i);  // count is a multiple of 8
  StoreLittleEndian(destination, pcm, count);
  return destination + count * 2;
}

void sMpegSynthesis::Synthesize(uint8_t* destination, const sMpegSubbands& subbands) {
  const int n = Bands();
  // The samples go to the filter bank as they are unless something reshapes them.
  const float(*in)[kMpegSlots][kMpegSubbands] = subbands;
  float shaped[2][kMpegSlots][kMpegSubbands];
  if (matrixOn || mixDown || gain != 1.0f || bandGainsOn) {
    for (int t = 0; t < kMpegSlots; t++) ShapeSlot(subbands[0][t], subbands[1][t], shaped[0][t], shaped[1][t]);
    in = shaped;
  }
  // The slots' DCTs do not depend on each other: four at a time, one slot in each lane.
  sFloat4 x[2][kMpegSlots / 4][kMpegSubbands];
  for (int c = 0; c < synthChannels; c++) {
    if (n == 32) Transform<32>(in[c], x[c]);
    else if (n == 16) Transform<16>(in[c], x[c]);
    else Transform<8>(in[c], x[c]);
  }
  for (int t = 0; t < kMpegSlots; t++) {
    float out[2][kMpegSubbands];
    for (int c = 0; c < synthChannels; c++) {
      if (n == 32) FilterSlot<32>(x[c][t / 4], t % 4, c, out[c]);
      else if (n == 16) FilterSlot<16>(x[c][t / 4], t % 4, c, out[c]);
      else FilterSlot<8>(x[c][t / 4], t % 4, c, out[c]);
    }
    ringIndex = (ringIndex + 15) & 15;
    if (destination) destination = WriteSlot(destination, out[0], out[1]);
  }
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
