// The fast IMDCTs of the hybrid filter bank against the standard's direct formulas, for every
// block type, with the windows and the overlap-add of successive granules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "audio/mpeg_imdct.h"
#include "audio/mpeg_kernels.h"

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
          for (int k = 0; k < 6; k++)
            x += lines[3 * k + w] * std::cos(M_PI / 24 * (2 * i + 1 + 6) * (2 * k + 1));
          z[6 + 6 * w + i] += x * std::sin(M_PI / 12 * (i + 0.5));
        }
    } else {
      for (int i = 0; i < 36; i++) {
        double x = 0;
        for (int k = 0; k < 18; k++)
          x += lines[k] * std::cos(M_PI / 72 * (2 * i + 1 + 18) * (2 * k + 1));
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
    if (type == kBlockStart)
      return i < 18 ? normal : i < 24 ? 1 : i < 30 ? std::sin(M_PI / 12 * (i - 18 + 0.5)) : 0;
    if (type == kBlockStop)
      return i < 6 ? 0 : i < 12 ? std::sin(M_PI / 12 * (i - 6 + 0.5)) : i < 18 ? 1 : normal;
    return normal;
  }
};

TEST(MpegImdct, EveryBlockTypeMatchesTheDirectFormula) {
  std::mt19937 random(17);
  std::uniform_real_distribution<float> value(-1000, 1000);
  // Sequences that pass through every type and every transition the standard allows.
  const int sequence[] = {kBlockNormal, kBlockStart,  kBlockShort, kBlockShort, kBlockStop,
                          kBlockNormal, kBlockNormal, kBlockStart, kBlockStop};
  float overlap[18] = {};
  DirectImdct direct;
  double worst = 0;
  for (int type : sequence) {
    float lines[18], out[18];
    double expected[18];
    for (float& x : lines) x = value(random);
    if (type == kBlockShort)
      ImdctShort(lines, overlap, out);
    else
      ImdctLong(lines, overlap, out, type);
    direct.Granule(lines, type, expected);
    for (int i = 0; i < 18; i++) worst = std::max(worst, std::fabs(out[i] - expected[i]) / 1000);
    for (int i = 0; i < 18; i++)
      worst = std::max(worst, std::fabs(overlap[i] - direct.overlap[i]) / 1000);
  }
  // Single-precision rounding of values up to a few thousand, relative to the input scale.
  EXPECT_LT(worst, 2e-5);
}

TEST(MpegImdct, WindowsHaveTheStandardShapes) {
  for (int type : {kBlockNormal, kBlockStart, kBlockStop})
    for (int i = 0; i < 36; i++)
      EXPECT_NEAR(ImdctWindow(type, i), DirectImdct::StandardWindow(type, i), 1e-12);
  // Start and stop windows are mirror images; each window's overlapping halves add up in power.
  for (int i = 0; i < 36; i++)
    EXPECT_NEAR(ImdctWindow(kBlockStart, i), ImdctWindow(kBlockStop, 35 - i), 1e-12);
  for (int i = 0; i < 18; i++)
    EXPECT_NEAR(
        std::pow(ImdctWindow(kBlockNormal, i), 2) + std::pow(ImdctWindow(kBlockNormal, i + 18), 2),
        1, 1e-12);
}

// The kernel sets this processor can run.
std::vector<const sMpegKernels*> RunnableKernels() {
  std::vector<const sMpegKernels*> sets = {&MpegBaselineKernels()};
  if (MpegAvx2Kernels() && MpegProcessorHasAvx2()) sets.push_back(MpegAvx2Kernels());
  if (MpegNeonKernels()) sets.push_back(MpegNeonKernels());
  return sets;
}

TEST(MpegKernels, TheEnvironmentCanForceTheBaseline) {
  const char* forced = std::getenv("VARNELLE_SIMD");
  if (forced && (std::strcmp(forced, "baseline") == 0 || std::strcmp(forced, "sse2") == 0)) {
    EXPECT_EQ(&MpegKernels(), &MpegBaselineKernels());
  } else if (MpegAvx2Kernels() && MpegProcessorHasAvx2()) {
    EXPECT_STREQ(MpegKernels().name, "avx2");
  } else if (MpegNeonKernels()) {
    EXPECT_STREQ(MpegKernels().name, "neon");
  } else {
    EXPECT_EQ(&MpegKernels(), &MpegBaselineKernels());
  }
}

// The hybrid kernel over runs of every length and place that the Layer III stage hands it (runs
// of eight and a rest of four on AVX2): each subband of the run as the plain one-subband IMDCT
// of the same set gives it, with odd samples of odd subbands negated, and nothing outside the run
// touched.
TEST(MpegKernels, HybridRunsMatchThePlainImdctOfEachSubband) {
  std::mt19937 random(31);
  std::uniform_real_distribution<float> value(-100, 100);
  const int runs[][2] = {{0, 4}, {0, 8}, {0, 12}, {4, 28}, {0, 32}, {8, 4}, {12, 20}};
  for (const sMpegKernels* kernels : RunnableKernels())
    for (int type : {kBlockNormal, kBlockStart, kBlockShort, kBlockStop})
      for (const auto& [first, count] : runs) {
        SCOPED_TRACE(testing::Message()
                     << kernels->name << " type " << type << " run " << first << "+" << count);
        float lines[576], overlap[18][32], out[18][32];
        for (float& x : lines) x = value(random);
        for (auto& row : overlap)
          for (float& x : row) x = value(random);
        for (auto& row : out)
          for (float& x : row) x = 12345.0f;
        float before[18][32];
        std::memcpy(before, overlap, sizeof overlap);
        kernels->hybrid(lines, overlap, out, first, count, type);
        for (int sb = 0; sb < 32; sb++) {
          const bool inside = sb >= first && sb < first + count;
          float past[18], expected[18];
          for (int t = 0; t < 18; t++) past[t] = before[t][sb];
          if (type == kBlockShort)
            kernels->imdctShort1(lines + 18 * sb, past, expected);
          else
            kernels->imdctLong1(lines + 18 * sb, past, expected, type);
          for (int t = 0; t < 18; t++) {
            if (!inside) {
              ASSERT_EQ(out[t][sb], 12345.0f) << "subband " << sb;
              ASSERT_EQ(overlap[t][sb], before[t][sb]) << "subband " << sb;
              continue;
            }
            const float sample = (sb & t & 1) ? -expected[t] : expected[t];
            ASSERT_NEAR(out[t][sb], sample, 1e-3f) << "subband " << sb << " sample " << t;
            ASSERT_NEAR(overlap[t][sb], past[t], 1e-3f) << "subband " << sb << " sample " << t;
          }
        }
      }
}

// The synthesis kernels of the FMA set (AVX2 or NEON) against the baseline's: the same samples but
// for the rounding of fused multiply-adds, at every rate and over blocks that carry history.
TEST(MpegKernels, SynthesisSetsAgreeToRounding) {
  const std::vector<const sMpegKernels*> sets = RunnableKernels();
  if (sets.size() < 2) GTEST_SKIP() << "this processor runs the baseline kernels only";
  std::mt19937 random(37);
  std::uniform_real_distribution<float> value(-0.5f, 0.5f);
  for (int d = 0; d < 3; d++) {
    alignas(32) float rows[2][51][2][32] = {};
    alignas(32) float out[2][36][32] = {};
    alignas(32) float weights[16][32];
    float slots[36][32];
    alignas(32) float coefficients[32][8];
    for (auto& c : coefficients) std::fill(c, c + 8, value(random) + 1.0f);
    for (auto& row : weights)
      for (float& w : row) w = value(random) * 4000.0f;
    for (int block = 0; block < 3; block++) {
      for (auto& slot : slots)
        for (float& x : slot) x = value(random);
      for (int k = 0; k < 2; k++) {
        sets[k]->synthesisDct[d](slots, rows[k] + 15, coefficients);
        sets[k]->synthesisWindow[d](rows[k] + 15, weights, out[k]);
        std::memmove(rows[k], rows[k] + 36, 15 * sizeof rows[k][0]);
      }
      const int n = 32 >> d;
      for (int t = 0; t < 36; t++)
        for (int j = 0; j < n; j++)
          ASSERT_NEAR(out[0][t][j], out[1][t][j], 0.05f) << "downsample " << d << " slot " << t;
    }
  }
}

// Every set this processor runs against the baseline on the Layer III kernels, over granules
// that carry overlap: the alias butterflies exactly (their products round apart on every set),
// the hybrid filter bank but for the rounding of fused multiply-adds.
TEST(MpegKernels, LayerThreeSetsAgreeWithTheBaseline) {
  const std::vector<const sMpegKernels*> sets = RunnableKernels();
  if (sets.size() < 2) GTEST_SKIP() << "this processor runs the baseline kernels only";
  std::mt19937 random(41);
  std::uniform_real_distribution<float> value(-100, 100);
  float cs[8], ca[8];
  for (int i = 0; i < 8; i++) {
    const float c = value(random) / 150;
    cs[i] = 1 / std::sqrt(1 + c * c), ca[i] = c / std::sqrt(1 + c * c);
  }
  for (size_t k = 1; k < sets.size(); k++) {
    SCOPED_TRACE(sets[k]->name);
    float overlap[2][18][32] = {}, out[2][18][32];
    for (int granule = 0; granule < 4; granule++) {
      const int type = (kBlockNormal + granule) % 4;
      float lines[2][576];
      for (float& x : lines[0]) x = value(random);
      std::memcpy(lines[1], lines[0], sizeof lines[0]);
      const sMpegKernels* pair[2] = {sets[0], sets[k]};
      for (int j = 0; j < 2; j++) {
        pair[j]->antialias(lines[j], 1, 32, cs, ca);
        pair[j]->hybrid(lines[j], overlap[j], out[j], 0, 32, type);
      }
      ASSERT_EQ(std::memcmp(lines[0], lines[1], sizeof lines[0]), 0) << "alias reduction";
      for (int t = 0; t < 18; t++)
        for (int sb = 0; sb < 32; sb++) {
          ASSERT_NEAR(out[1][t][sb], out[0][t][sb], 2e-3f) << "type " << type << " sample " << t;
          ASSERT_NEAR(overlap[1][t][sb], overlap[0][t][sb], 2e-3f) << "type " << type;
        }
    }
  }
}

}  // namespace
