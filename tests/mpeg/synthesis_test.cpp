// The synthesis filter bank against a direct evaluation of its formula, and the mixing, gain,
// subband gains and sample formats around it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "audio/mpeg_synthesis.h"

namespace {

// The filter bank exactly as written: a shifting vector V of 32 N values, the matrixing, the
// U selection and the windowed sums, in double precision.
class DirectBank {
 public:
  // The number of bands n is 32, 16 or 8, and V starts as silence. V is kept between calls, so the
  // slots of a stream must be passed in order.
  explicit DirectBank(int bands) : n(bands), v(32 * bands, 0.0) {}

  void Slot(const float* s, double* out) {
    // Moves V up by 2n places, from the top down so that no value is overwritten before it has
    // been copied. The lowest 2n places are then free for the new slot.
    for (int i = 32 * n - 1; i >= 2 * n; i--) v[i] = v[i - 2 * n];
    for (int i = 0; i < 2 * n; i++) {
      // For 32 bands this is the standard's cos((16 + i)(2k + 1) pi / 64). Smaller banks use the
      // same formula scaled to n, and read only the first n values of the slot.
      double sum = 0;
      for (int k = 0; k < n; k++)
        sum += std::cos((n / 2 + i) * (2 * k + 1) * M_PI / (2 * n)) * s[k];
      v[i] = sum;
    }
    std::vector<double> u(16 * n);
    for (int i = 0; i < 8; i++)
      for (int j = 0; j < n; j++) {
        // Out of each stretch of 4n values in V, the first n and the last n go into U. With n = 32
        // and i = 7 the second half ends at 896 + 96 + 31 = 1023, the last place in V.
        u[2 * n * i + j] = v[4 * n * i + j];
        u[2 * n * i + n + j] = v[4 * n * i + 3 * n + j];
      }
    for (int j = 0; j < n; j++) {
      double sum = 0;
      // Each output sample is the sum of 16 windowed values of U that lie n apart.
      for (int i = 0; i < 16; i++) sum += u[j + n * i] * MpegSynthesisWindow(n, j + n * i);
      out[j] = sum;
    }
  }

 private:
  int n;
  std::vector<double> v;
};

// Runs one block through a synthesis set up for streamChannels and returns the output bytes.
struct Bank {
  sMpegSynthesis synthesis;
  Bank(int streamChannels, int channels, int downsample, int bytesPerSample) {
    // Configure takes the output settings, InitSynthesis the number of channels in the stream.
    // Tests that change a setting on a finished Bank make both calls again in this order.
    synthesis.Configure(channels, downsample, bytesPerSample);
    synthesis.InitSynthesis(streamChannels);
  }
  // Filter history carries over from one call to the next on the same Bank. Tests that need a
  // start from silence make a new one.
  std::vector<uint8_t> Block(const sMpegSubbands& subbands) {
    std::vector<uint8_t> out(synthesis.BlockBytes());
    synthesis.Synthesize(out.data(), subbands);
    return out;
  }
};

std::vector<float> Floats(const std::vector<uint8_t>& bytes) {
  std::vector<float> f(bytes.size() / 4);
  // Copying the bytes avoids reading floats through a byte pointer. The size must be a multiple of
  // 4, or the copy would run past the end of f.
  std::memcpy(f.data(), bytes.data(), bytes.size());
  return f;
}

std::vector<int16_t> Shorts(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  // Puts the low byte first, and the cast brings back the sign: the bytes FF FF give 65535, which
  // becomes -1.
  for (size_t i = 0; i < s.size(); i++) s[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return s;
}

// Fills both channels, whatever the test uses, in a fixed order. A generator started with the same
// seed gives the same samples on each run.
void Fill(sMpegSubbands& subbands, std::mt19937& random, float scale) {
  std::uniform_real_distribution<float> value(-scale, scale);
  for (auto& channel : subbands)
    for (auto& slot : channel)
      for (float& x : slot) x = value(random);
}

TEST(MpegSynthesis, FilterBankMatchesTheFormulaAtEveryRate) {
  for (int downsample = 0; downsample < 3; downsample++) {
    // Each step of downsampling halves the bands that are synthesized: 32, 16, then 8.
    const int bands = 32 >> downsample;
    Bank bank(1, 0, downsample, 4);
    DirectBank direct(bands);
    std::mt19937 random(7 + downsample);
    double worst = 0;
    // Both banks keep their history through the four blocks, so an error in carrying it over from
    // one block to the next would show from the second block on.
    for (int block = 0; block < 4; block++) {
      sMpegSubbands subbands;
      Fill(subbands, random, 0.5f);
      const std::vector<float> got = Floats(bank.Block(subbands));
      ASSERT_EQ(got.size(), size_t(36 * bands));
      for (int t = 0; t < 36; t++) {
        double expected[32];
        // The stream is set up as mono, so only the first channel of the samples takes part.
        direct.Slot(subbands[0][t], expected);
        for (int j = 0; j < bands; j++)
          worst = std::max(worst, std::fabs(got[t * bands + j] - expected[j]));
      }
    }
    // Single precision over values near full scale: a small fraction of a 16-bit step.
    EXPECT_LT(worst, 0.15) << "bands " << bands;
  }
}

TEST(MpegSynthesis, SixteenBitOutputTruncatesOrRoundsAndClips) {
  // Float output passes loud values unchanged; 16-bit output truncates toward zero (or with
  // the rounding choice rounds to nearest) and clips, in one channel and in two, at every rate
  // (a whole block in one pass, or slot by slot in runs of 16 and 8).
  for (const bool rounded : {false, true})
    for (const int channels : {1, 2})
      for (const int downsample : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << (rounded ? "rounded" : "truncated") << ", " << channels
                                        << " channels, downsample " << downsample);
        sMpegSubbands subbands = {};
        std::mt19937 random(3);
        // Subband values up to 3 push some of the output beyond the 16-bit range, which the
        // clipping check depends on.
        Fill(subbands, random, 3.0f);
        Bank floats(channels, 0, downsample, 4), shorts(channels, 0, downsample, 2);
        // The constructor leaves the default rounding, so the Bank is configured once more with
        // the wanted choice. The 0 for channels means as in the stream.
        shorts.synthesis.Configure(0, downsample, 2, rounded);
        shorts.synthesis.InitSynthesis(channels);
        const std::vector<float> f = Floats(floats.Block(subbands));
        const std::vector<int16_t> s = Shorts(shorts.Block(subbands));
        ASSERT_EQ(f.size(), s.size());
        bool sawLoud = false, sawHalfUp = false;
        for (size_t i = 0; i < f.size(); i++) {
          const double x = f[i];
          // Rounding picks the nearest whole number and truncation drops the fraction: 2.7 becomes
          // 3 or 2, and -2.7 becomes -3 or -2. Clipping follows, so 40000 comes out as 32767
          // either way.
          const double integer = rounded ? std::nearbyint(x) : std::trunc(x);
          const double clipped = std::max(-32768.0, std::min(32767.0, integer));
          ASSERT_EQ(s[i], clipped) << "sample " << i << " float " << f[i];
          // The two flags make sure the samples tested both things: one beyond the range, and one
          // inside it with a fraction above one half, where rounding and truncating give different
          // numbers.
          sawLoud = sawLoud || std::fabs(x) > 32768;
          sawHalfUp = sawHalfUp || (std::fabs(x) < 32000 && std::fabs(x - std::trunc(x)) > 0.5);
        }
        EXPECT_TRUE(sawLoud);
        EXPECT_TRUE(sawHalfUp) << "no sample where the two ways differ";
      }
}

// A sample that is not a number (from a damaged stream's arithmetic) comes out of 16-bit output
// as -32768 on every kernel set and either rounding, as the scalar conversion makes it, and its
// neighbours clip as usual.
TEST(MpegSynthesis, NotANumberComesOutAsTheLowestSixteenBitSample) {
  for (const bool rounded : {false, true})
    for (const int channels : {1, 2}) {
      SCOPED_TRACE(testing::Message()
                   << (rounded ? "rounded" : "truncated") << ", " << channels << " channels");
      sMpegSubbands subbands = {};
      // One bad value in the first channel, at slot 10, with zeros everywhere else. Samples it
      // does not reach must therefore be exactly 0, the second channel among them.
      subbands[0][10][0] = std::numeric_limits<float>::quiet_NaN();
      Bank floats(channels, 0, 0, 4), shorts(channels, 0, 0, 2);
      shorts.synthesis.Configure(0, 0, 2, rounded);
      shorts.synthesis.InitSynthesis(channels);
      const std::vector<float> f = Floats(floats.Block(subbands));
      const std::vector<int16_t> s = Shorts(shorts.Block(subbands));
      ASSERT_EQ(f.size(), s.size());
      int nans = 0;
      for (size_t i = 0; i < f.size(); i++) {
        // The float Bank gets the same input and serves as the map of which samples the bad value
        // reached.
        if (std::isnan(f[i])) {
          nans++;
          ASSERT_EQ(s[i], -32768) << "sample " << i;
        } else {
          ASSERT_EQ(s[i], 0) << "sample " << i << " float " << f[i];
        }
      }
      // A slot gives 32 samples, so at least that many must be affected. Otherwise the comparison
      // above would have tested little or nothing.
      EXPECT_GE(nans, 32) << "the NaN reaches a slot's samples";
    }
}

TEST(MpegSynthesis, ConstantFirstSubbandSettlesAtFullScale) {
  sMpegSubbands subbands = {};
  for (auto& slot : subbands[0]) slot[0] = 1.0f;
  Bank bank(1, 0, 0, 2);
  std::vector<int16_t> s;
  // Only the third block is kept. The filter looks back over 16 slots, so after 72 slots of
  // constant input the output has settled, and both ends of the block must sit at the limit.
  for (int block = 0; block < 3; block++) s = Shorts(bank.Block(subbands));
  EXPECT_EQ(s.back(), 32767);
  EXPECT_EQ(s.front(), 32767);
}

TEST(MpegSynthesis, FirstBlockRisesFromSilence) {
  sMpegSubbands subbands = {};
  for (auto& slot : subbands[0]) slot[0] = 1.0f;
  Bank bank(1, 0, 0, 4);
  const std::vector<float> f = Floats(bank.Block(subbands));
  // The history is still empty and the window starts close to zero, so the first sample is nearly
  // silent.
  EXPECT_LT(std::fabs(f[0]), 1.0f);
  // Index 32 * 35 is the first sample of the block's last slot. By then the history is full of the
  // constant input and the output is near full scale.
  EXPECT_GT(std::fabs(f[32 * 35]), 30000.0f);
}

// Subband samples for a stereo stream whose left and right carry different content.
struct StereoFixture : ::testing::Test {
  sMpegSubbands subbands;
  void SetUp() override {
    std::mt19937 random(11);
    Fill(subbands, random, 0.3f);
  }
  // The block of a stream with the given samples, as floats.
  std::vector<float> Decode(const sMpegSubbands& in, int streamChannels, int channels,
                            const float* matrix = nullptr, const float* gain = nullptr,
                            const float* bands = nullptr, int downsample = 0) {
    // Each call uses a new Bank, so two results can be compared without history from an earlier
    // call. The gains and the matrix are set before the block is made, and null stands for no such
    // setting.
    Bank bank(streamChannels, channels, downsample, 4);
    bank.synthesis.SetMixMatrix(matrix);
    bank.synthesis.SetGain(gain);
    bank.synthesis.SetBandGains(bands);
    return Floats(bank.Block(in));
  }
  static std::vector<float> Channel(const std::vector<float>& frames, int channels, int c) {
    // Takes one channel out of interleaved samples, starting at c and stepping by the number of
    // channels.
    std::vector<float> out;
    for (size_t i = c; i < frames.size(); i += channels) out.push_back(frames[i]);
    return out;
  }
};

// Equal up to the rounding of a different order of single-precision operations.
void ExpectNear(const std::vector<float>& a, const std::vector<float>& b) {
  // The sizes must match before the loop, which indexes b by the size of a. The allowed difference
  // grows with the value: about 0.07 for a sample of 30000.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); i++)
    ASSERT_NEAR(a[i], b[i], 0.01 + 2e-6 * std::fabs(b[i])) << "sample " << i;
}

TEST_F(StereoFixture, NeutralMatrixChangesNothingAndSwapMatrixSwaps) {
  // The rows are left output, right output and mono mix. The columns are the weights of the
  // stream's left, of its right, and of the single channel of a mono stream.
  const float neutral[9] = {1, 0, 1, 0, 1, 1, 0.5f, 0.5f, 1};
  const float swap[9] = {0, 1, 1, 1, 0, 1, 0.5f, 0.5f, 1};
  const std::vector<float> plain = Decode(subbands, 2, 0);
  EXPECT_EQ(Decode(subbands, 2, 0, neutral), plain);
  const std::vector<float> swapped = Decode(subbands, 2, 0, swap);
  // Swapping may change the order of the arithmetic, so a small tolerance is allowed here, while
  // the neutral matrix has to match exactly.
  ExpectNear(Channel(swapped, 2, 0), Channel(plain, 2, 1));
  ExpectNear(Channel(swapped, 2, 1), Channel(plain, 2, 0));
}

TEST_F(StereoFixture, MonoOutputMixesBeforeSynthesis) {
  sMpegSubbands mixed = {};
  sMpegSubbands weighted = {};
  for (int t = 0; t < 36; t++)
    for (int j = 0; j < 32; j++) {
      // The filter bank is linear, so averaging the subbands first and running one synthesis gives
      // the same sound as mixing two finished channels, apart from rounding.
      mixed[0][t][j] = (subbands[0][t][j] + subbands[1][t][j]) * 0.5f;
      weighted[0][t][j] = 0.25f * subbands[0][t][j] + 0.75f * subbands[1][t][j];
    }
  ExpectNear(Decode(subbands, 2, 1), Decode(mixed, 1, 0));
  // Only the third row differs from neutral. A mono output of a stereo stream takes its weights
  // from there: a quarter of the left and three quarters of the right.
  const float matrix[9] = {1, 0, 1, 0, 1, 1, 0.25f, 0.75f, 1};
  ExpectNear(Decode(subbands, 2, 1, matrix), Decode(weighted, 1, 0));
}

TEST_F(StereoFixture, MonoStreamGoesToBothChannels) {
  const std::vector<float> mono = Decode(subbands, 1, 0);
  for (int channels : {2, -2}) {
    const std::vector<float> both = Decode(subbands, 1, channels);
    EXPECT_EQ(Channel(both, 2, 0), mono);
    EXPECT_EQ(Channel(both, 2, 1), mono);
  }
  // A mono stream uses the third column: 0.5 for the left output and 2 for the right. The other
  // weights in those rows have no part in it.
  const float matrix[9] = {1, 0, 0.5f, 0, 1, 2, 0.5f, 0.5f, 1};
  const std::vector<float> scaled = Decode(subbands, 1, 2, matrix);
  for (size_t i = 0; i < mono.size(); i++) {
    ASSERT_FLOAT_EQ(scaled[2 * i], 0.5f * mono[i]);
    ASSERT_FLOAT_EQ(scaled[2 * i + 1], 2 * mono[i]);
  }
}

TEST_F(StereoFixture, StereoStreamWithMinusTwoCarriesTheMixTwice) {
  // The mono output serves as the reference. With -2 the same mix must appear in both channels,
  // sample for sample, and not the stream's own left and right.
  const std::vector<float> mix = Decode(subbands, 2, 1);
  const std::vector<float> both = Decode(subbands, 2, -2);
  EXPECT_EQ(Channel(both, 2, 0), mix);
  EXPECT_EQ(Channel(both, 2, 1), mix);
}

TEST_F(StereoFixture, GainAndBandGainsScaleTheSubbands) {
  sMpegSubbands scaled;
  // sMpegSubbands is an array type and cannot be assigned, so its bytes are copied.
  std::memcpy(scaled, subbands, sizeof scaled);
  float bands[32];
  // The gains rise from 0.5 to 1.46875, a different one for each band, so a gain applied to the
  // wrong band would change the result.
  for (int j = 0; j < 32; j++) bands[j] = 0.5f + j / 32.0f;
  const float gain = 0.75f;
  for (auto& channel : scaled)
    for (auto& slot : channel)
      for (int j = 0; j < 32; j++) slot[j] = slot[j] * gain * bands[j];
  // Gains set on the synthesis must equal samples scaled beforehand, with no tolerance for
  // rounding.
  EXPECT_EQ(Decode(subbands, 2, 0, nullptr, &gain, bands), Decode(scaled, 2, 0));

  float ones[32];
  std::fill(ones, ones + 32, 1.0f);
  EXPECT_EQ(Decode(subbands, 2, 0, nullptr, nullptr, ones), Decode(subbands, 2, 0));
}

TEST_F(StereoFixture, BandGainsAreAveragedWhenDownsampling) {
  float bands[32], pairs[32];
  // Even bands get 0.5 and odd ones 1.5. At half rate, two neighbouring gains share one band, and
  // (0.5 + 1.5) / 2 = 1.
  for (int j = 0; j < 32; j++) bands[j] = (j & 1) ? 1.5f : 0.5f;
  std::fill(pairs, pairs + 32, 1.0f);
  // Pairs of 0.5 and 1.5 average to 1.0: at half rate the gains change nothing.
  EXPECT_EQ(Decode(subbands, 2, 0, nullptr, nullptr, bands, 1),
            Decode(subbands, 2, 0, nullptr, nullptr, pairs, 1));
  // At full rate each band keeps its own gain, so the same values do change the output. This shows
  // that the equality above comes from averaging and not from ignored gains.
  EXPECT_NE(Decode(subbands, 2, 0, nullptr, nullptr, bands, 0), Decode(subbands, 2, 0));
}

TEST(MpegSynthesis, NoDestinationStillAdvancesTheHistory) {
  sMpegSubbands first, second;
  std::mt19937 random(5);
  Fill(first, random, 0.5f);
  Fill(second, random, 0.5f);
  Bank a(2, 0, 0, 4), b(2, 0, 0, 4);
  a.Block(first);
  // With no destination the samples are dropped, but the history must move on just as in a, or the
  // second block would differ between the two.
  b.synthesis.Synthesize(nullptr, first);
  EXPECT_EQ(a.Block(second), b.Block(second));
  // After the reset, the second block must come out as from a newly made Bank, with nothing left
  // of the blocks before it.
  b.synthesis.ResetSynthesis();
  Bank fresh(2, 0, 0, 4);
  EXPECT_EQ(b.Block(second), fresh.Block(second));
}

}  // namespace
