// mpeg_layer3_tables.cpp: the computed tables of Layer III, in single precision from double
// precision formulas. They are built once, on first use, and shared by every decoder.
#include <cmath>

#include "audio/mpeg_layer3.h"
#include "audio/mpeg_tables.h"

// Fills a local table set inside a lambda that initializes a function-level static, so C++ runs it
// once even if several threads call first, and callers share one const reference. The order
// matters in one place: signedPower is read out of powerTable.
const sLayer3Tables& InitLayer3Tables() {
  static const sLayer3Tables tables = [] {
    sLayer3Tables t = {};
    t.powerTable = kMpegPowerTable;  // generated: 8207 powers cost more than all the rest here
    for (int i = -16; i < 16; i++)
      t.signedPower[i + 16] = i < 0 ? -t.powerTable[-i] : t.powerTable[i];
    // Four steps double the gain: 210 gives 1, 214 gives 2, 206 gives 0.5.
    for (int g = 0; g < 256; g++) t.globalGainTable[g] = float(std::pow(2.0, (g - 210) / 4.0));
    for (int i = 0; i < 65; i++) t.halfPowerTable[i] = float(std::pow(2.0, -i / 2.0));
    for (int scale = 0; scale < 2; scale++) {
      const double base = std::pow(2.0, scale ? -0.5 : -0.25);
      for (int p = 0; p < 32; p++) {
        double left = 1, right = 1;
        // One side always stays at 1: with scale 0, p = 3 gives left 2^-0.5 and p = 4 gives right
        // 2^-0.5.
        if (p & 1)
          left = std::pow(base, (p + 1) / 2);
        else
          right = std::pow(base, p / 2);
        t.lsfIntensity[scale][p][0] = float(left);
        t.lsfIntensity[scale][p][1] = float(right);
      }
    }
    for (int p = 0; p < 32; p++) {
      // The two shares sum to 1: p = 0 gives 0 and 1, p = 3 a half each.
      const double s = std::sin(p * M_PI / 12), c = std::cos(p * M_PI / 12);
      t.mpeg1Intensity[p][0] = float(s / (s + c));
      t.mpeg1Intensity[p][1] = float(c / (s + c));
    }
    static const double kAlias[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (int i = 0; i < 8; i++) {
      const double root = std::sqrt(1 + kAlias[i] * kAlias[i]);
      t.antialias[i][0] = float(1 / root);
      t.antialias[i][1] = float(kAlias[i] / root);
      t.antialiasCs[i] = t.antialias[i][0];
      t.antialiasCa[i] = t.antialias[i][1];
    }
    t.msScale = float(std::sqrt(0.5));
    for (int v = 0; v < 16; v++) {
      for (int bits = 0; bits < 16; bits++) {
        int used = 0;
        for (int k = 0; k < 4; k++) {
          if (!((v >> (3 - k)) & 1)) {
            t.quadValues[16 * v + bits][k] = 0;
            continue;
          }
          // Only nonzero values consume a sign bit, highest first: v = 5, bits = 8 gives 0, -1, 0,
          // 1.
          t.quadValues[16 * v + bits][k] = (bits >> (3 - used)) & 1 ? -1.0f : 1.0f;
          used++;
        }
      }
    }
    return t;
  }();
  return tables;
}
