// Layer I and Layer II decoding: the allocation table choice, joint stereo, scale factor
// selection, grouped samples, missing frames at the end, and seeks.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "audio/mpeg_layer12.h"
#include "mpeg_frame_builder.h"
#include "mpeg_test_support.h"

namespace {

// Decodes the first block of the frames into subband samples.
struct sSubbandDecode {
  // Declared before frames, which is opened on its address, so the stream is built first and
  // destroyed last.
  sCountingStream input;
  sMpegFrameReader frames;
  sLayer12Decoder decoder;
  sMpegSubbands subbands = {};

  // Finds one header and lets the decoder for its layer fill subbands. The EXPECT only records a
  // miss and the constructor goes on, so a test given bad bytes fails here first.
  explicit sSubbandDecode(const std::vector<uint8_t>& bytes) : input(bytes, true) {
    frames.Open(&input);
    EXPECT_EQ(frames.FindFrame(1), 1);
    if (frames.Layer() == kMpegLayer1)
      decoder.DecodeLayer1(frames, subbands);
    else
      decoder.DecodeLayer2(frames, subbands);
  }
};

// The factor for a scale factor index: three steps halve it, so index 0 gives 2, 3 gives 1, 6
// gives 0.5 and 12 gives 0.125.
double Scale(int index) { return std::pow(2.0, 1 - index / 3.0); }

// The bitrates are for the whole frame, so the choice depends on kbps divided by channels: 80 kbps
// mono and 192 kbps stereo count as 80 and 96. At 192 per channel the sampling rate decides: 48
// kHz takes table A, 32 kHz table B. Both MPEG-2 rows expect the same table at different rates and
// bitrates.
TEST(MpegLayer2, AllocationTableFollowsRateAndBitratePerChannel) {
  struct sCase {
    int version, rateIndex, kbps, channels, table;
  };
  const sCase cases[] = {
      {kMpeg1, 1, 112, 2, kLayer2TableA},  // 48 kHz, 56 per channel
      {kMpeg1, 0, 192, 2, kLayer2TableB},  // 44.1 kHz, 96 per channel
      {kMpeg1, 2, 64, 2, kLayer2TableD},   // 32 kHz, 32 per channel
      {kMpeg1, 0, 64, 2, kLayer2TableC},   // 44.1 kHz, 32 per channel
      {kMpeg1, 0, 80, 1, kLayer2TableA},    {kMpeg1, 1, 384, 2, kLayer2TableA},
      {kMpeg1, 2, 192, 1, kLayer2TableB},   {kMpeg1, 1, 48, 1, kLayer2TableC},
      {kMpeg2, 0, 160, 2, kLayer2TableLsf}, {kMpeg2, 2, 8, 1, kLayer2TableLsf},
  };
  for (const sCase& c : cases)
    EXPECT_EQ(Layer2TableFor(c.version, c.rateIndex, c.kbps, c.channels), c.table)
        << "rate index " << c.rateIndex << ", " << c.kbps << " kbps, " << c.channels << " channels";
}

TEST(MpegLayer2, GroupedNineLevelValueOf728IsThreeEights) {
  sLayer2Frame f;
  f.header = {kMpeg1Bits, 2, false, 4, 0, 0, 3, 0};  // 44.1 kHz mono 64 kbps: table a
  f.table = kLayer2TableA;
  // Subband 3 of table a: code 4 is the 9-level class.
  f.code[0][3] = 4;
  // Selection 2 uses one index for all three parts, so scale[0][3][0] alone sets the level of all
  // 36 slots.
  f.scfsi[0][3] = 2;
  f.scale[0][3][0] = 3;
  // A grouped code packs three base-9 digits: 728 = 8 + 8 * 9 + 8 * 81, so each of the 12 codes
  // yields three samples of 8, the highest level.
  for (int g = 0; g < 12; g++) f.samples[g][0][3][0] = 728;
  sSubbandDecode d(BuildLayer2(f));
  // Level 4 of 0..8 is the zero point, and Scale(3) is 1, so the result is 4 * 2 / 9, about 0.889.
  const double expected = (8 - 4) * Scale(3) * 2.0 / 9;
  for (int t = 0; t < 36; t++) {
    ASSERT_FLOAT_EQ(d.subbands[0][t][3], float(expected)) << "slot " << t;
    // Subband 2 has no allocation and must stay zero, which shows that the group was not read into
    // a neighbour.
    ASSERT_EQ(d.subbands[0][t][2], 0.0f);
  }
}

TEST(MpegLayer2, ScaleFactorSelectionPicksIndicesPerPart) {
  sLayer2Frame f;
  f.header = {kMpeg1Bits, 2, false, 4, 0, 0, 3, 0};
  f.table = kLayer2TableA;
  const int selections[4] = {0, 1, 2, 3};
  for (int sb = 0; sb < 4; sb++) {
    f.code[0][sb] = 3;  // 15 levels in subbands 0..2, 7 in subband 3: ungrouped either way
    f.scfsi[0][sb] = selections[sb];
    // Three different indices, so that a part which takes the wrong one gives a different sample
    // value.
    f.scale[0][sb][0] = 10, f.scale[0][sb][1] = 20, f.scale[0][sb][2] = 30;
    for (int g = 0; g < 12; g++)
      for (int k = 0; k < 3; k++) f.samples[g][0][sb][k] = 6;
  }
  sSubbandDecode d(BuildLayer2(f));
  // Indices by selection and part: 0 sends three, 1 shares parts 0 and 1, 2 one for all, 3
  // shares parts 1 and 2. The builder sends the first one of each shared pair.
  const int expectedIndex[4][3] = {{10, 20, 30}, {10, 10, 30}, {10, 10, 10}, {10, 20, 20}};
  // Offset and factor come from the decoder's own tables; what this test checks independently is
  // which scale factor index each part uses.
  const sLayer12Tables& t = InitLayer12Tables();
  for (int sb = 0; sb < 4; sb++) {
    const sQuantClass& q = t.quantClasses[kLayer2Allocations[kLayer2TableA].classes[sb][3]];
    for (int slot = 0; slot < 36; slot++) {
      // 36 slots in three parts of 12. With selection 1, slots 0 to 23 use index 10 and slots 24
      // to 35 use index 30.
      const int part = slot / 12;
      const float expected = float(6 - q.offset) * float(Scale(expectedIndex[sb][part])) * q.factor;
      ASSERT_FLOAT_EQ(d.subbands[0][slot][sb], expected) << "subband " << sb << " slot " << slot;
    }
  }
}

// From the bound up both channels decode from the same samples but keep their own scale factors,
// so channel 1 must be channel 0 times a constant.
TEST(MpegLayer2, JointStereoSharesSamplesFromTheBound) {
  sLayer2Frame f;
  f.header = {kMpeg1Bits, 2, false, 11, 0, 0, 1, 0};  // joint stereo, mode extension 0: bound 4
  f.table = kLayer2TableB;
  for (int sb = 0; sb < 8; sb++) {
    for (int c = 0; c < 2; c++) {
      // Each channel has one index for all three parts, so a single ratio holds over all 36 slots.
      f.code[c][sb] = 5;
      f.scale[c][sb][0] = f.scale[c][sb][1] = f.scale[c][sb][2] = c ? 12 : 3;
    }
    for (int g = 0; g < 12; g++)
      for (int c = 0; c < 2; c++)
        for (int k = 0; k < 3; k++) f.samples[g][c][sb][k] = (sb * 5 + g + k + 9 * c) % 31;
  }
  sSubbandDecode d(BuildLayer2(f));
  // Nine index steps apart: 0.125 / 1 = 1/8.
  const float ratio = float(Scale(12) / Scale(3));
  for (int slot = 0; slot < 36; slot++) {
    for (int sb = 4; sb < 8; sb++)
      ASSERT_FLOAT_EQ(d.subbands[1][slot][sb], d.subbands[0][slot][sb] * ratio) << sb;
    // Below the bound each channel has its own samples.
    bool differs = false;
    for (int sb = 0; sb < 4; sb++)
      differs = differs || d.subbands[1][slot][sb] != d.subbands[0][slot][sb] * ratio;
    // One differing subband per slot is enough, since separate samples may agree by chance in a
    // single subband.
    ASSERT_TRUE(differs) << slot;
  }
}

// A random Layer II frame: small allocation codes in the lower subbands, so that it fits its
// length, with random scale factors and samples.
std::vector<uint8_t> RandomLayer2(std::mt19937& random, const sHeaderFields& header, int table) {
  sLayer2Frame f;
  f.header = header;
  f.table = table;
  const sLayer2Allocation& t = kLayer2Allocations[table];
  for (int c = 0; c < 2; c++)
    for (int sb = 0; sb < t.sblimit; sb++) {
      f.code[c][sb] = sb < 12 ? int(random() % 4) : 0;
      f.scfsi[c][sb] = int(random() % 4);
      for (int p = 0; p < 3; p++) f.scale[c][sb][p] = 8 + int(random() % 40);
      const int cls = t.classes[sb][f.code[c][sb]];
      // A negative class means that nothing is allocated, so the subband has no samples to fill
      // in.
      if (cls < 0) continue;
      for (int g = 0; g < 12; g++)
        for (int k = 0; k < 3; k++) {
          // Classes 0, 1 and 2 are grouped, three samples to a code: 3, 5 or 9 levels give 27, 125
          // or 729 codes. For a higher class the number is the sample's width in bits, so class 4
          // allows 0 to 15.
          const uint32_t range = cls <= 2 ? (cls == 0 ? 27 : cls == 1 ? 125 : 729) : 1u << cls;
          f.samples[g][c][sb][k] = int(random() % range);
        }
    }
  return BuildLayer2(f);
}

std::vector<uint8_t> RandomLayer1(std::mt19937& random, const sHeaderFields& header) {
  sLayer1Frame f;
  f.header = header;
  for (int c = 0; c < 2; c++)
    for (int sb = 0; sb < 32; sb++) {
      // The upper 20 subbands stay empty to keep the frame within its length; the lower ones get
      // allocations 0 to 7.
      f.allocation[c][sb] = sb < 12 ? int(random() % 8) : 0;
      f.scale[c][sb] = 10 + int(random() % 40);
      for (int t = 0; t < 12; t++)
        f.samples[t][c][sb] = int(random() % (2u << f.allocation[c][sb]));
    }
  return BuildLayer1(f);
}

TEST(MpegLayer1, MissingFramesAtTheEndAreSilent) {
  std::mt19937 random(4);
  const sHeaderFields h = {kMpeg1Bits, 1, false, 12, 0, 0, 0, 0};
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 4; i++) Append(bytes, RandomLayer1(random, h));
  // Four frames: a block of three, a block of one, then the tail.
  const sDecoded d = DecodeFloats(bytes);
  ASSERT_EQ(d.opened, 0);
  ASSERT_EQ(d.samples.size(), size_t(3 * 1152 * 2));

  sCountingStream input(bytes, true);
  sMpegFrameReader frames;
  frames.Open(&input);
  sLayer12Decoder decoder;
  // Used for both blocks without clearing: after the first call slots 12 to 35 hold real samples,
  // so the zeros checked below must be written by the second call.
  sMpegSubbands subbands;
  ASSERT_EQ(frames.FindFrame(1), 1);
  // One call takes a whole block: it reads the second and third frames itself, which is why the
  // next FindFrame finds the fourth.
  decoder.DecodeLayer1(frames, subbands);
  ASSERT_EQ(frames.FindFrame(0), 1);
  decoder.DecodeLayer1(frames, subbands);
  bool sound = false;
  for (int t = 0; t < 12; t++)
    for (int sb = 0; sb < 32; sb++) sound = sound || subbands[0][t][sb] != 0;
  // The frame that is there must still be heard; without this check a block that is silent
  // throughout would pass.
  EXPECT_TRUE(sound);
  for (int c = 0; c < 2; c++)
    for (int t = 12; t < 36; t++)
      for (int sb = 0; sb < 32; sb++) ASSERT_EQ(subbands[c][t][sb], 0.0f);
}

// Allocation n means samples of n + 1 bits. The zero point 2^n - 1 is subtracted, and the rest is
// multiplied by the scale factor and by 2 / (2^(n + 1) - 1).
TEST(MpegLayer1, SamplesFollowAllocationAndScale) {
  sLayer1Frame f;
  f.header = {kMpeg1Bits, 1, false, 12, 0, 0, 3, 0};
  f.allocation[0][0] = 1;   // 2-bit samples
  f.allocation[0][5] = 15;  // 16-bit samples
  f.scale[0][0] = 0, f.scale[0][5] = 6;
  for (int t = 0; t < 12; t++) f.samples[t][0][0] = t % 4, f.samples[t][0][5] = 65535 - t;
  sSubbandDecode d(BuildLayer1(f));
  for (int t = 0; t < 12; t++) {
    // The first 2.0 is Scale(0). Code 0 gives -4/3, code 1 gives 0 and code 3 gives 8/3.
    ASSERT_FLOAT_EQ(d.subbands[0][t][0], float((t % 4 - 1) * 2.0 * 2.0 / 3));
    ASSERT_FLOAT_EQ(d.subbands[0][t][5], float((65535 - t - 32767) * Scale(6) * 2.0 / 65535));
  }
}

TEST(MpegLayer12, SeeksLandOnTheRightBlock) {
  std::mt19937 random(9);
  struct sCase {
    const char* what;
    sHeaderFields header;
  };
  const sCase cases[] = {
      {"Layer I, 44.1 kHz with padding", {kMpeg1Bits, 1, false, 12, 0, 0, 0, 0}},
      {"Layer II, 48 kHz", {kMpeg1Bits, 2, false, 10, 1, 0, 0, 0}},
      {"Layer II, MPEG-2 22.05 kHz", {kMpeg2Bits, 2, false, 10, 0, 0, 0, 0}},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes;
    // Frames padded as an encoder pads them, so that the frames average the exact rate.
    const int frames = c.header.layer == 1 ? 60 : 20;
    int64_t owed = 0;
    for (int i = 0; i < frames; i++) {
      sHeaderFields h = c.header;
      const int64_t perFrame = (h.layer == 1 ? 12 : 144) * int64_t(h.Kbps()) * 1000;
      owed += perFrame % h.Rate();
      h.padding = owed >= h.Rate();
      if (h.padding) owed -= h.Rate();
      Append(bytes,
             h.layer == 1
                 ? RandomLayer1(random, h)
                 : RandomLayer2(random, h, h.VersionIndex() ? kLayer2TableLsf : kLayer2TableA));
    }
    // Two streams over the same bytes: one is read straight through as the reference, the other
    // only after seeks.
    sCountingStream whole(bytes, true), input(bytes, true);
    sMpegStream reference, mpeg;
    ASSERT_EQ(
        reference.Open(&whole, nullptr, nullptr, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream),
        0);
    ASSERT_EQ(mpeg.Open(&input, nullptr, nullptr, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream),
              0);
    const std::vector<uint8_t> pcm = ReadToEnd(reference);
    // A block is 1152 samples * 2 channels * 2 bytes = 4608 bytes, and each case has 20 blocks.
    // The targets go forwards and backwards, and include 77 bytes into a block, which splits a
    // sample, and 2 bytes in, which starts at the right channel.
    for (int32_t target :
         {2 * 4608, 3 * 4608, 10 * 4608, 3 * 4608 + 77, 4608, 15 * 4608 + 2, 0, 18 * 4608}) {
      ASSERT_EQ(mpeg.Seek(target), target);
      // Two blocks, so that the change to the block after the landing point is compared as well.
      std::vector<uint8_t> got(2 * 4608);
      got.resize(mpeg.Read(got.data(), int(got.size())));
      const std::vector<uint8_t> expected(
          pcm.begin() + target, pcm.begin() + std::min<size_t>(target + got.size(), pcm.size()));
      EXPECT_EQ(got, expected) << "at " << target;
    }
  }
}

// Layer II has no 576 lines, so line gains must act as 32 subband gains, each the mean of its 18
// lines. One stream gets the lines, the other the means worked out here.
TEST(MpegLayer12, LineGainsAverageIntoSubbandGains) {
  std::mt19937 random(2);
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 4; i++)
    Append(bytes, RandomLayer2(random, {kMpeg1Bits, 2, false, 11, 0, 0, 0, 0}, kLayer2TableB));
  float lines[576], bands[32];
  for (int j = 0; j < 32; j++) {
    float sum = 0;
    // Summed in float from the lowest line up: the outputs are compared for exact equality, and
    // another order of adding could round differently.
    for (int i = 0; i < 18; i++) sum += lines[18 * j + i] = 0.25f + (j * 18 + i) % 7 / 7.0f;
    bands[j] = sum / 18;
  }
  sCountingStream a(bytes, true), b(bytes, true);
  sMpegStream byLines, byBands;
  ASSERT_EQ(byLines.Open(&a, nullptr, nullptr, kMpegFloat32, kMpegFullRate, kMpegChannelsAsStream),
            0);
  ASSERT_EQ(byBands.Open(&b, nullptr, nullptr, kMpegFloat32, kMpegFullRate, kMpegChannelsAsStream),
            0);
  byLines.Control(kMpegSetLineGains, lines, 0);
  byBands.Control(kMpegSetBandGains, bands, 0);
  const std::vector<float> x = AsFloats(ReadToEnd(byLines)), y = AsFloats(ReadToEnd(byBands));
  EXPECT_EQ(x, y);
  // Equality alone would also hold if both streams ignored their gains, so the result must differ
  // from plain decoding.
  EXPECT_NE(x, DecodeFloats(bytes).samples);
}

}  // namespace

namespace {

TEST(MpegLayer1, HeadersThatLookLikePaddingAreFound) {
  // Layer I at 448 kbit/s without CRC starts FF FF E.: a run of two sync patterns, of which the
  // first is the header.
  std::mt19937 random(12);
  const sHeaderFields h = {kMpeg1Bits, 1, false, 14, 0, 0, 0, 0};
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 6; i++) Append(bytes, RandomLayer1(random, h));
  // Makes sure that the frames really start with the ambiguous pair of bytes, or the rest would
  // test nothing special.
  ASSERT_EQ(bytes[1], 0xFF);
  const sDecoded d = DecodeFloats(bytes);
  ASSERT_EQ(d.opened, 0);
  EXPECT_EQ(d.rate, 44100);
  // Six frames of 384 samples make two full blocks, and the tail adds a third.
  EXPECT_EQ(d.samples.size(), size_t(3 * 1152 * 2));
  // Padding bytes of 0xFF in front of a header are passed over.
  std::vector<uint8_t> padded;
  // The step is constant because h has no padding bit, so all six frames have the same length.
  for (size_t at = 0; at < bytes.size(); at += h.FrameBytes()) {
    padded.insert(padded.end(), bytes.begin() + at, bytes.begin() + at + h.FrameBytes());
    // The next header then ends a run of five 0xFF bytes, of which only the last two belong to it.
    // Taking an earlier pair would misplace the frame and change the samples.
    padded.insert(padded.end(), {0xFF, 0xFF, 0xFF});
  }
  EXPECT_EQ(DecodeFloats(padded).samples, d.samples);
}

}  // namespace
