// mpeg_imdct.cpp: fast IMDCTs for Layer III long and short blocks.
//
// The 36-point IMDCT of 18 lines X is a DCT-IV C(n) = sum_k X[k] cos(pi (2n + 1)(2k + 1) / 72)
// read out with symmetries: sample i is C(i + 9) for i < 9, -C(26 - i) for i < 27 and -C(i - 27)
// above. The DCT-IV is reduced to two 9-point DCT-IIIs:
//   Y[k] = X[k] + X[k - 1] gives C(n) = T(n) / 2cos(pi (2n + 1) / 72), T the 18-point DCT-III of Y;
//   T splits into the even lines (a 9-point DCT-III E) and the odd lines (a 9-point DCT-IV O),
//   with T(n) = E(n) + O(n) and T(17 - n) = E(n) - O(n);
//   the 9-point DCT-IV O is the same trick once more over a 9-point DCT-III.
// The 12-point IMDCT of a short window is a 6-point DCT-IV, small enough to evaluate directly.
#include "audio/mpeg_imdct.h"

#include <cmath>

namespace {

struct sImdctTables {
  float dct9[5][9];  // cos(pi (2n + 1) m / 18) for n = 0..4
  float scale18[9];  // 0.5 / cos(pi (2n + 1) / 72), n = 0..17 in two halves below
  float scale18High[9];
  float scale9[9];  // 0.5 / cos(pi (2n + 1) / 36)
  float dct6[6][6];  // cos(pi (2n + 1)(2k + 1) / 24)
  float window[4][36];
};

const sImdctTables& Tables() {
  static const sImdctTables tables = [] {
    sImdctTables t = {};
    for (int n = 0; n < 5; n++)
      for (int m = 0; m < 9; m++) t.dct9[n][m] = float(std::cos(M_PI * (2 * n + 1) * m / 18));
    for (int n = 0; n < 9; n++) {
      t.scale18[n] = float(0.5 / std::cos(M_PI * (2 * n + 1) / 72));
      t.scale18High[n] = float(0.5 / std::cos(M_PI * (2 * (17 - n) + 1) / 72));
      t.scale9[n] = float(0.5 / std::cos(M_PI * (2 * n + 1) / 36));
    }
    for (int n = 0; n < 6; n++)
      for (int k = 0; k < 6; k++) t.dct6[n][k] = float(std::cos(M_PI * (2 * n + 1) * (2 * k + 1) / 24));
    for (int type = 0; type < 4; type++)
      for (int i = 0; i < 36; i++) t.window[type][i] = float(ImdctWindow(type, type == kBlockShort ? i % 12 : i));
    return t;
  }();
  return tables;
}

// The kernels are written once for T = float (one subband) and T = sFloat4 (four at a time).

// F(n) = sum_{m < 9} a[m] cos(pi (2n + 1) m / 18). F(8 - n) flips the sign of the odd terms, so
// the even and odd sums of n = 0..4 give all nine outputs.
template <class T>
inline void Dct3Of9(const T* a, T* f, const float (*c)[9]) {
  for (int n = 0; n < 4; n++) {
    const T even = a[0] + a[2] * c[n][2] + a[4] * c[n][4] + a[6] * c[n][6] + a[8] * c[n][8];
    const T odd = a[1] * c[n][1] + a[3] * c[n][3] + a[5] * c[n][5] + a[7] * c[n][7];
    f[n] = even + odd;
    f[8 - n] = even - odd;
  }
  f[4] = a[0] - a[2] + a[4] - a[6] + a[8];  // cos(pi m / 2)
}

// C(n) for n = 0..17: the 18-point DCT-IV of the lines.
template <class T>
inline void Dct4Of18(const T* x, T* c, const sImdctTables& t) {
  T even[9], odd[9];
  even[0] = x[0];
  odd[0] = x[1] + x[0];
  for (int m = 1; m < 9; m++) {
    even[m] = x[2 * m] + x[2 * m - 1];
    odd[m] = x[2 * m + 1] + x[2 * m];
  }
  // The odd part is a 9-point DCT-IV of Y[2m + 1]: again by sums of neighbours.
  T z[9];
  z[0] = odd[0];
  for (int m = 1; m < 9; m++) z[m] = odd[m] + odd[m - 1];
  T e[9], o[9];
  Dct3Of9(even, e, t.dct9);
  Dct3Of9(z, o, t.dct9);
  for (int n = 0; n < 9; n++) {
    const T on = o[n] * t.scale9[n];
    c[n] = (e[n] + on) * t.scale18[n];
    c[17 - n] = (e[n] - on) * t.scale18High[n];
  }
}

template <class T>
void Long(const T* lines, T* overlap, T* out, int blockType) {
  const sImdctTables& t = Tables();
  const float* w = t.window[blockType];
  T c[18];
  Dct4Of18(lines, c, t);
  for (int i = 0; i < 9; i++) out[i] = c[i + 9] * w[i] + overlap[i];
  for (int i = 9; i < 18; i++) out[i] = overlap[i] - c[26 - i] * w[i];
  for (int i = 18; i < 27; i++) overlap[i - 18] = -c[26 - i] * w[i];
  for (int i = 27; i < 36; i++) overlap[i - 18] = -c[i - 27] * w[i];
}

template <class T>
void Short(const T* lines, T* overlap, T* out) {
  const sImdctTables& t = Tables();
  const float* sw = t.window[kBlockShort];
  T z[36] = {};
  for (int window = 0; window < 3; window++) {
    T c[6];
    for (int n = 0; n < 6; n++) {
      T sum = lines[window] * t.dct6[n][0];
      for (int k = 1; k < 6; k++) sum += lines[3 * k + window] * t.dct6[n][k];
      c[n] = sum;
    }
    // Sample i of the 12: C(i + 3) for i < 3, -C(8 - i) for i < 9, -C(i - 9) above.
    T* y = z + 6 + 6 * window;
    for (int i = 0; i < 3; i++) y[i] += c[i + 3] * sw[i];
    for (int i = 3; i < 9; i++) y[i] -= c[8 - i] * sw[i];
    for (int i = 9; i < 12; i++) y[i] -= c[i - 9] * sw[i];
  }
  for (int i = 0; i < 18; i++) {
    out[i] = z[i] + overlap[i];
    overlap[i] = z[18 + i];
  }
}

}  // namespace

double ImdctWindow(int blockType, int i) {
  const auto longWindow = [](int i) { return std::sin(M_PI / 36 * (i + 0.5)); };
  const auto shortWindow = [](int i) { return std::sin(M_PI / 12 * (i + 0.5)); };
  switch (blockType) {
    case kBlockStart:
      if (i < 18) return longWindow(i);
      if (i < 24) return 1;
      if (i < 30) return shortWindow(i - 18);
      return 0;
    case kBlockShort:
      return shortWindow(i);
    case kBlockStop:
      if (i < 6) return 0;
      if (i < 12) return shortWindow(i - 6);
      if (i < 18) return 1;
      return longWindow(i);
    default:
      return longWindow(i);
  }
}

void ImdctLong(const float* lines, float* overlap, float* out, int blockType) { Long(lines, overlap, out, blockType); }
void ImdctShort(const float* lines, float* overlap, float* out) { Short(lines, overlap, out); }
void ImdctLong(const sFloat4* lines, sFloat4* overlap, sFloat4* out, int blockType) { Long(lines, overlap, out, blockType); }
void ImdctShort(const sFloat4* lines, sFloat4* overlap, sFloat4* out) { Short(lines, overlap, out); }
