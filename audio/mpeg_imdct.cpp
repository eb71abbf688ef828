// mpeg_imdct.cpp: the tables of the Layer III IMDCTs and their windows; the transforms
// themselves are kernels (mpeg_kernels.inc).
#include "audio/mpeg_imdct.h"

#include <cmath>

// Fills the constant tables on the first call and returns the same ones from then on. Values are
// worked out in double and rounded to float when stored, the window rows through ImdctWindow.
const sImdctTables& ImdctTables() {
  static const sImdctTables tables = [] {
    sImdctTables t = {};
    for (int n = 0; n < 5; n++)
      for (int m = 0; m < 9; m++) t.dct9[n][m] = float(std::cos(M_PI * (2 * n + 1) * m / 18));
    for (int n = 0; n < 9; n++) {
      t.scale18[n] = float(0.5 / std::cos(M_PI * (2 * n + 1) / 72));
      // Stored backwards: n = 0 holds the factor of index 17, n = 8 that of index 9.
      t.scale18High[n] = float(0.5 / std::cos(M_PI * (2 * (17 - n) + 1) / 72));
      t.scale9[n] = float(0.5 / std::cos(M_PI * (2 * n + 1) / 36));
    }
    for (int n = 0; n < 6; n++)
      for (int k = 0; k < 6; k++)
        t.dct6[n][k] = float(std::cos(M_PI * (2 * n + 1) * (2 * k + 1) / 24));
    // The short type repeats its 12-sample window three times to fill the row, so i = 14 takes
    // sample 2.
    for (int type = 0; type < 4; type++)
      for (int i = 0; i < 36; i++)
        t.window[type][i] = float(ImdctWindow(type, type == kBlockShort ? i % 12 : i));
    return t;
  }();
  return tables;
}

double ImdctWindow(int blockType, int i) {
  const auto longWindow = [](int k) { return std::sin(M_PI / 36 * (k + 0.5)); };
  const auto shortWindow = [](int k) { return std::sin(M_PI / 12 * (k + 0.5)); };
  switch (blockType) {
    case kBlockStart:
      if (i < 18) return longWindow(i);
      if (i < 24) return 1;
      // The falling half of the short window: i = 24 gives k = 6, just past the peak.
      if (i < 30) return shortWindow(i - 18);
      return 0;
    case kBlockShort: return shortWindow(i);
    case kBlockStop:
      if (i < 6) return 0;
      if (i < 12) return shortWindow(i - 6);
      if (i < 18) return 1;
      return longWindow(i);
    default: return longWindow(i);
  }
}
