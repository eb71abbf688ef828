// The fast IMDCTs of the hybrid filter bank against the standard's direct formulas, for every
// block type, with the windows and the overlap-add of successive granules.
#include "audio/mpeg_imdct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// The standard's hybrid synthesis of one subband: IMDCT, window, overlap-add.
struct DirectImdct {
  double overlap[18] = {};

  void Granule(const float* lines, int blockType, double* out) {
    double z[36] = {};
    if (blockType == kBlockShort) {
      for (int w = 0; w < 3; w++)
        for (int i = 0; i < 12; i++) {
          double x = 0;
          for (int k = 0; k < 6; k++) x += lines[3 * k + w] * std::cos(M_PI / 24 * (2 * i + 1 + 6) * (2 * k + 1));
          z[6 + 6 * w + i] += x * std::sin(M_PI / 12 * (i + 0.5));
        }
    } else {
      for (int i = 0; i < 36; i++) {
        double x = 0;
        for (int k = 0; k < 18; k++) x += lines[k] * std::cos(M_PI / 72 * (2 * i + 1 + 18) * (2 * k + 1));
        z[i] = x * StandardWindow(blockType, i);
      }
    }
    for (int i = 0; i < 18; i++) {
      out[i] = z[i] + overlap[i];
      overlap[i] = z[18 + i];
    }
  }

  static double StandardWindow(int type, int i) {
    const double normal = std::sin(M_PI / 36 * (i + 0.5));
    if (type == kBlockStart) return i < 18 ? normal : i < 24 ? 1 : i < 30 ? std::sin(M_PI / 12 * (i - 18 + 0.5)) : 0;
    if (type == kBlockStop) return i < 6 ? 0 : i < 12 ? std::sin(M_PI / 12 * (i - 6 + 0.5)) : i < 18 ? 1 : normal;
    return normal;
  }
};

TEST(MpegImdct, EveryBlockTypeMatchesTheDirectFormula) {
  std::mt19937 random(17);
  std::uniform_real_distribution<float> value(-1000, 1000);
  // Sequences that pass through every type and every transition the standard allows.
  const int sequence[] = {kBlockNormal, kBlockStart, kBlockShort, kBlockShort, kBlockStop,
                          kBlockNormal, kBlockNormal, kBlockStart, kBlockStop};
  float overlap[18] = {};
  DirectImdct direct;
  double worst = 0;
  for (int type : sequence) {
    float lines[18], out[18];
    double expected[18];
    for (float& x : lines) x = value(random);
    if (type == kBlockShort) ImdctShort(lines, overlap, out);
    else ImdctLong(lines, overlap, out, type);
    direct.Granule(lines, type, expected);
    for (int i = 0; i < 18; i++) worst = std::max(worst, std::fabs(out[i] - expected[i]) / 1000);
    for (int i = 0; i < 18; i++) worst = std::max(worst, std::fabs(overlap[i] - direct.overlap[i]) / 1000);
  }
  // Single-precision rounding of values up to a few thousand, relative to the input scale.
  EXPECT_LT(worst, 2e-5);
}

TEST(MpegImdct, WindowsHaveTheStandardShapes) {
  for (int type : {kBlockNormal, kBlockStart, kBlockStop})
    for (int i = 0; i < 36; i++) EXPECT_NEAR(ImdctWindow(type, i), DirectImdct::StandardWindow(type, i), 1e-12);
  // Start and stop windows are mirror images; each window's overlapping halves add up in power.
  for (int i = 0; i < 36; i++) EXPECT_NEAR(ImdctWindow(kBlockStart, i), ImdctWindow(kBlockStop, 35 - i), 1e-12);
  for (int i = 0; i < 18; i++)
    EXPECT_NEAR(std::pow(ImdctWindow(kBlockNormal, i), 2) + std::pow(ImdctWindow(kBlockNormal, i + 18), 2), 1, 1e-12);
}

}  // namespace
