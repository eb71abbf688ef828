// Layer III pieces on hand-made granules: side information, scale factor sharing, the count1
// region and its end, empty tables, intensity stereo, the hybrid filter bank and its gains,
// down-sampling and the flush at the end of the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "audio/mpeg_imdct.h"
#include "audio/mpeg_layer3.h"
#include "frame_reader_test.h"
#include "mpeg_frame_builder.h"

namespace {

// A decoder set up for a stream of the given version and rate index (joint stereo).
struct Layer3 : ::testing::Test {
  sMpegFrameReader frames;
  sLayer3Decoder decoder;
  sMpegSubbands subbands = {};

  void Setup(int version, int rateIndex = 0, int downsample = 0, int modeClass = kModeStereo) {
    sMpegFrameReaderTest::SetFormat(frames, version, kMpegLayer3, rateIndex, modeClass,
                                    modeClass == kModeStereo ? kModeJointStereo : modeClass);
    sMpegSeekPlan plan;
    decoder.SetupLayer3(frames, 0, downsample, &plan);
  }
  void SetUp() override { Setup(kMpeg1); }

  // Main data for the granule readers: the bits go to the start of the reservoir.
  void Reservoir(const BitWriter& w) {
    std::memset(decoder.reservoir, 0, sizeof decoder.reservoir);
    std::memcpy(decoder.reservoir, w.bytes.data(), w.bytes.size());
    decoder.reservoirBitPos = 0;
    frames.ReadFrom(decoder.reservoir, &decoder.reservoirBitPos);
  }
};

sGranuleInfo Granule() {
  sGranuleInfo g = {};
  g.lineCount = 576;
  g.intensityScale = 2;
  g.count1Table = 32;
  g.globalGain = 210;
  return g;
}

TEST_F(Layer3, SharedScaleFactorGroupsAreKeptFromGranuleZero) {
  for (int blockType : {kBlockNormal, kBlockStart, kBlockStop}) {
    SCOPED_TRACE(blockType);
    for (int k = 0; k < 39; k++) decoder.scalefactors[0][k] = k + 1;  // what granule 0 left
    sGranuleInfo g = Granule();
    g.blockType = blockType;
    g.scalefacCompress = 15;  // slen 4 for groups 0 and 1, 3 for groups 2 and 3
    g.scfsi[0] = g.scfsi[2] = 1;
    BitWriter w;
    for (int k = 6; k < 11; k++) w.Put(9, 4);
    for (int k = 16; k < 21; k++) w.Put(5, 3);
    Reservoir(w);
    decoder.ReadScalefactors(frames, g, 0);
    EXPECT_EQ(decoder.reservoirBitPos, 5 * 4 + 5 * 3) << "only the unshared groups are read";
    const int32_t* sf = decoder.scalefactors[0];
    for (int k = 0; k < 6; k++) EXPECT_EQ(sf[k], k + 1);
    for (int k = 6; k < 11; k++) EXPECT_EQ(sf[k], 9);
    for (int k = 11; k < 16; k++) EXPECT_EQ(sf[k], k + 1);
    for (int k = 16; k < 21; k++) EXPECT_EQ(sf[k], 5);
    for (int k = 21; k < 24; k++) EXPECT_EQ(sf[k], 0);
  }
}

// Table B of the quadruples codes v w x y in four bits as 15 - (8v + 4w + 2x + y).
void PutQuad(BitWriter& w, int v, int x, int y, int z, const std::vector<int>& signs) {
  w.Put(15 - (8 * v + 4 * x + 2 * y + z), 4);
  for (int s : signs) w.Put(s, 1);
}

TEST_F(Layer3, Count1QuadrupleThatOverrunsTheGranuleIsDropped) {
  BitWriter w;
  PutQuad(w, 1, 0, 0, 0, {0});
  PutQuad(w, 0, 1, 0, 1, {1, 0});
  Reservoir(w);
  sGranuleInfo g = Granule();
  g.count1Table = 33;
  for (int end : {11, 10}) {
    SCOPED_TRACE(end);
    g.part23End = end;
    decoder.reservoirBitPos = 0;
    decoder.DecodeHuffman(g, 0);
    const float* x = decoder.spectrum[0];
    EXPECT_EQ(x[0], 1.0f);
    EXPECT_EQ(x[5], end == 11 ? -1.0f : 0.0f);
    EXPECT_EQ(x[7], end == 11 ? 1.0f : 0.0f);
    for (int i = 8; i < 576; i++) ASSERT_EQ(x[i], 0.0f);
  }
}

TEST_F(Layer3, BigValuesAndQuadruplesStayInsideTheSpectrum) {
  // Big values end at line 574 (with empty tables), so the first quadruple starts at 574: only
  // its first two values have lines.
  BitWriter w;
  for (int q = 0; q < 8; q++) PutQuad(w, 1, 1, 1, 1, {0, 1, 0, 1});
  Reservoir(w);
  sGranuleInfo g = Granule();
  g.count1Table = 33;
  g.bigValueLines = 574;
  g.region1Start = g.region2Start = 574;
  g.part23End = int32_t(w.Bits());
  decoder.spectrum[1][0] = 123.0f;  // right behind channel 0's lines
  decoder.DecodeHuffman(g, 0);
  EXPECT_EQ(decoder.spectrum[0][574], 1.0f);
  EXPECT_EQ(decoder.spectrum[0][575], -1.0f);
  EXPECT_EQ(decoder.spectrum[0][573], 0.0f);
  EXPECT_EQ(decoder.spectrum[1][0], 123.0f);
}

TEST_F(Layer3, EmptyTablesGiveZerosWithoutReadingBits) {
  for (int selector : {0, 4, 14}) {
    BitWriter w;
    w.Put(0xFFFFFF, 24);
    Reservoir(w);
    sGranuleInfo g = Granule();
    g.tableSelect[0] = g.tableSelect[1] = g.tableSelect[2] = selector;
    g.bigValueLines = 100;
    g.region1Start = 20, g.region2Start = 60;
    decoder.spectrum[0][10] = 5.0f;
    decoder.DecodeHuffman(g, 0);
    EXPECT_EQ(decoder.reservoirBitPos, 0) << selector;
    for (int i = 0; i < 576; i++) ASSERT_EQ(decoder.spectrum[0][i], 0.0f) << selector;
  }
}

// MPEG-1 side information of two channels and two granules, as ReadLayer3Frame finds it behind
// a header: granule records of long blocks with the given fields, or short blocks.
struct sSide {
  int bigValues = 0, region0 = 0, region1 = 0, blockType = 0;
  int scfsi = 0;
};

void PutSide(BitWriter& w, const sSide (&granule)[2][2]) {
  w.Put(0, 9);  // main_data_begin
  w.Put(0, 3);
  for (int c = 0; c < 2; c++) w.Put(granule[1][c].scfsi, 4);
  for (int g = 0; g < 2; g++)
    for (int c = 0; c < 2; c++) {
      const sSide& s = granule[g][c];
      w.Put(0, 12);
      w.Put(s.bigValues, 9);
      w.Put(210, 8);
      w.Put(0, 4);
      if (s.blockType) {
        w.Put(1, 1);
        w.Put(s.blockType, 2);
        w.Put(0, 1);
        w.Put(1, 5), w.Put(1, 5);
        w.Put(0, 9);
      } else {
        w.Put(0, 1);
        w.Put(1, 5), w.Put(1, 5), w.Put(1, 5);
        w.Put(s.region0, 4);
        w.Put(s.region1, 3);
      }
      w.Put(0, 3);
    }
}

TEST_F(Layer3, SideInformationIsClampedToTheSpectrum) {
  sSide side[2][2] = {};
  side[0][0] = {400, 15, 7, 0, 0};            // 800 big-value lines, regions past the last band
  side[0][1] = {10, 3, 2, 0, 0};              // 20 lines, below region 2's start
  side[1][0] = {10, 0, 0, kBlockShort, 0xF};  // shared scale factors make no sense for short blocks
  side[1][1] = {10, 0, 0, kBlockStart, 0x5};
  BitWriter w;
  w.Put(0, 32);  // where the header stood
  PutSide(w, side);
  sMpegFrameReaderTest::SetFrame(frames, kModeStereo, 9);
  sMpegFrameReaderTest::SetBytes(frames, w.bytes, 32);
  EXPECT_EQ(decoder.ReadLayer3Frame(frames, decoder.granules), 1);
  const sGranuleInfo& a = decoder.granules[0][0];
  EXPECT_EQ(a.bigValueLines, 576);
  EXPECT_EQ(a.region1Start, kMpegLongBands[0][16]);
  EXPECT_EQ(a.region2Start, 576);
  const sGranuleInfo& b = decoder.granules[0][1];
  EXPECT_EQ(b.bigValueLines, 20);
  EXPECT_EQ(b.region1Start, kMpegLongBands[0][4]);
  EXPECT_EQ(b.region2Start, 20) << "lowered to the big values";
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(decoder.granules[1][0].scfsi[i], 0);
    EXPECT_EQ(decoder.granules[1][1].scfsi[i], (0x5 >> (3 - i)) & 1);
  }
  EXPECT_EQ(frames.BitPosition(), 32 + 256 + 8 * (417 - 4 - 32)) << "behind the frame's main data";
}

// Intensity stereo over long blocks: the right channel is zero from line `start` up.
struct Intensity : Layer3 {
  float left[576], right[576];
  void Prepare(int version, int position, int start) {
    Setup(version);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-1, 1);
    for (int i = 0; i < 576; i++) {
      left[i] = value(random);
      right[i] = i < start ? value(random) : 0.0f;
    }
    std::memcpy(decoder.spectrum[0], left, sizeof left);
    std::memcpy(decoder.spectrum[1], right, sizeof right);
    for (int k = 0; k < 22; k++) decoder.scalefactors[1][k] = position;
    for (int k = 0; k < 22; k++) decoder.isLimits[k] = 15;
  }
};

TEST_F(Intensity, Mpeg2PositionsScaleBySteps) {
  struct sCase {
    int scale, position;
    double left, right;
  };
  const sCase cases[] = {
      {1, 2, 1, std::pow(2.0, -0.5)},
      {0, 2, 1, std::pow(2.0, -0.25)},
      {0, 3, std::pow(2.0, -0.5), 1},
      {1, 0, 1, 1},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.position);
    Prepare(kMpeg2, c.position, 100);
    sGranuleInfo g = Granule();
    g.intensityScale = c.scale;
    decoder.ProcessStereo(g, 1);
    const int from =
        *std::upper_bound(kMpegLongBands[3], kMpegLongBands[3] + 23, 99);  // the first band above
    for (int i = 0; i < from; i++) ASSERT_EQ(decoder.spectrum[0][i], left[i]);
    for (int i = from; i < 576; i++) {
      ASSERT_FLOAT_EQ(decoder.spectrum[0][i], float(left[i] * c.left)) << i;
      ASSERT_FLOAT_EQ(decoder.spectrum[1][i], float(left[i] * c.right)) << i;
    }
  }
}

TEST_F(Intensity, Mpeg2LargestPositionMeansNone) {
  Prepare(kMpeg2, 15, 0);
  sGranuleInfo g = Granule();
  g.intensityScale = 0;
  decoder.ProcessStereo(g, 1);
  for (int i = 0; i < 576; i++) ASSERT_EQ(decoder.spectrum[0][i], left[i]);
}

TEST_F(Intensity, Mpeg1PositionsPanTheLeftChannel) {
  // Position 0 is all right, 6 all left, 7 none (middle/side with mode extension 3).
  for (int position : {0, 6, 7, 3}) {
    SCOPED_TRACE(position);
    Prepare(kMpeg1, position, 0);
    sGranuleInfo g = Granule();
    decoder.ProcessStereo(g, 3);
    for (int i = 0; i < 576; i++) {
      const float l = decoder.spectrum[0][i], r = decoder.spectrum[1][i];
      if (position == 0) {
        ASSERT_NEAR(l, 0, 1e-6);
        ASSERT_FLOAT_EQ(r, left[i]);
      } else if (position == 6) {
        ASSERT_FLOAT_EQ(l, left[i]);
        ASSERT_NEAR(r, 0, 1e-6);
      } else if (position == 7) {
        ASSERT_FLOAT_EQ(l, left[i] * std::sqrt(0.5f));
        ASSERT_FLOAT_EQ(r, left[i] * std::sqrt(0.5f));
      } else {
        ASSERT_FLOAT_EQ(l, left[i] * 0.5f);
        ASSERT_FLOAT_EQ(r, left[i] * 0.5f);
      }
    }
  }
}

// The output of one subband through the plain IMDCT of its (already alias-reduced) lines.
void ExpectSubband(const sMpegSubbands& subbands, int channel, int sb, const float* lines,
                   int blockType) {
  float overlap[18] = {}, out[18];
  if (blockType == kBlockShort)
    ImdctShort(lines, overlap, out);
  else
    ImdctLong(lines, overlap, out, blockType);
  for (int t = 0; t < 18; t++) {
    const float expected = (sb & 1) && (t & 1) ? -out[t] : out[t];
    ASSERT_FLOAT_EQ(subbands[channel][t][sb], expected) << "subband " << sb << " sample " << t;
  }
}

void Alias(float* x, int sb) {
  static const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
  for (int i = 0; i < 8; i++) {
    const float cs = float(1 / std::sqrt(1 + c[i] * c[i])),
                ca = float(c[i] / std::sqrt(1 + c[i] * c[i]));
    const float a = x[18 * sb - 1 - i], b = x[18 * sb + i];
    x[18 * sb - 1 - i] = a * cs - b * ca;
    x[18 * sb + i] = b * cs + a * ca;
  }
}

TEST_F(Layer3, HybridFilterReducesAliasesOfLongBlocksOnly) {
  std::mt19937 random(8);
  std::uniform_real_distribution<float> value(-100, 100);
  for (int blockType : {kBlockNormal, kBlockShort}) {
    SCOPED_TRACE(blockType);
    Setup(kMpeg1);
    float lines[576];
    for (float& x : lines) x = value(random);
    std::memcpy(decoder.spectrum[0], lines, sizeof lines);
    sGranuleInfo g = Granule();
    g.blockType = blockType;
    decoder.HybridFilter(0, g, 0, subbands);
    if (blockType == kBlockNormal)
      for (int sb = 1; sb < 32; sb++) Alias(lines, sb);
    for (int sb = 0; sb < 32; sb++) ExpectSubband(subbands, 0, sb, lines + 18 * sb, blockType);
  }
}

TEST_F(Layer3, LineGainsFollowTheLinesOfEachBlockKind) {
  std::mt19937 random(6);
  std::uniform_real_distribution<float> value(-100, 100);
  float gains[576];
  for (int i = 0; i < 576; i++) gains[i] = (i % 5) * 0.25f;
  for (int blockType : {kBlockNormal, kBlockShort}) {
    SCOPED_TRACE(blockType);
    Setup(kMpeg1);
    decoder.SetLineGains(gains);
    float lines[576];
    for (float& x : lines) x = value(random);
    std::memcpy(decoder.spectrum[0], lines, sizeof lines);
    sGranuleInfo g = Granule();
    g.blockType = blockType;
    decoder.HybridFilter(0, g, 0, subbands);
    // Long lines take their own gain; a short line 3f + w takes the mean gain of 3f .. 3f + 2,
    // the long lines that hold its frequency.
    if (blockType == kBlockNormal)
      for (int sb = 1; sb < 32; sb++) Alias(lines, sb);
    for (int i = 0; i < 576; i++)
      lines[i] *= blockType == kBlockNormal
                      ? gains[i]
                      : (gains[i / 3 * 3] + gains[i / 3 * 3 + 1] + gains[i / 3 * 3 + 2]) / 3;
    for (int sb = 0; sb < 32; sb++) ExpectSubband(subbands, 0, sb, lines + 18 * sb, blockType);
  }
  std::vector<float> ones(576, 1.0f);
  decoder.SetLineGains(ones.data());
  EXPECT_EQ(decoder.lineGainsOn, 0);
  // At half rate pairs of lines become one.
  Setup(kMpeg1, 0, 1);
  std::vector<float> pairs(576);
  for (int i = 0; i < 576; i++) pairs[i] = (i & 1) ? 1.5f : 0.25f + i / 576.0f;
  decoder.SetLineGains(pairs.data());
  EXPECT_EQ(decoder.lineGainsOn, 1);
  for (int i = 0; i < 288; i++)
    ASSERT_FLOAT_EQ(decoder.lineGains[i], (pairs[2 * i] + pairs[2 * i + 1]) / 2) << i;
  for (int j = 0; j < 96; j++)
    ASSERT_FLOAT_EQ(
        decoder.shortLineGains[j],
        (decoder.lineGains[3 * j] + decoder.lineGains[3 * j + 1] + decoder.lineGains[3 * j + 2]) /
            3);
}

TEST_F(Layer3, HalfRateLeavesTheUpperHalfAlone) {
  Setup(kMpeg1, 0, 1);
  for (int c = 0; c < 2; c++)
    for (int i = 0; i < 576; i++) decoder.spectrum[c][i] = float(i % 17) - 8 + c;
  for (auto& channel : subbands)
    for (auto& slot : channel)
      for (int sb = 16; sb < 32; sb++) slot[sb] = 99.0f;
  sGranuleInfo g = Granule();
  decoder.ProcessStereo(g, 2);
  decoder.HybridFilter(0, g, 0, subbands);
  for (int i = 288; i < 576; i++) {
    ASSERT_EQ(decoder.spectrum[0][i], float(i % 17) - 8) << i;
    ASSERT_EQ(decoder.spectrum[1][i], float(i % 17) - 7) << i;
  }
  EXPECT_NE(decoder.spectrum[0][10], float(10 % 17) - 8) << "the lower half is stereo processed";
  for (int t = 0; t < 18; t++)
    for (int sb = 16; sb < 32; sb++) ASSERT_EQ(subbands[0][t][sb], 99.0f);
}

TEST_F(Layer3, FlushAtTheEndGivesTheOverlapThenSilence) {
  for (int c = 0; c < 2; c++)
    for (int sb = 0; sb < 32; sb++)
      for (int t = 0; t < 18; t++) decoder.overlap[c][t][sb] = float(1 + c * 1000 + sb * 18 + t);
  for (auto& channel : subbands)
    for (auto& slot : channel)
      for (float& x : slot) x = 7.0f;
  sMpegFrameReaderTest::SetFrame(frames, frames.Mode(), 0);
  decoder.DecodeLayer3(frames, subbands);
  for (int c = 0; c < 2; c++)
    for (int sb = 0; sb < 32; sb++)
      for (int t = 0; t < 18; t++) {
        const float v = float(1 + c * 1000 + sb * 18 + t);
        ASSERT_EQ(subbands[c][t][sb], (t & 1) && (sb & 1) ? -v : v);
        ASSERT_EQ(subbands[c][18 + t][sb], 0.0f);
        ASSERT_EQ(decoder.overlap[c][t][sb], 0.0f);
      }
}

}  // namespace

namespace {

// Random main data through the Huffman stage with side information of every block kind: the
// lines from the extent it reports up are zero, and the extent is a real bound, not 576.
TEST_F(Layer3, HuffmanExtentBoundsTheLinesThatHoldData) {
  std::mt19937 random(21);
  const int kinds[][2] = {{kBlockNormal, 0}, {kBlockShort, 0}, {kBlockShort, 1}};
  for (const auto& [blockType, mixed] : kinds) {
    bool sawShortExtent = false;
    for (int round = 0; round < 50; round++) {
      SCOPED_TRACE(testing::Message()
                   << "type " << blockType << " mixed " << mixed << " round " << round);
      for (auto& b : decoder.reservoir) b = uint8_t(random());
      sGranuleInfo g = Granule();
      g.blockType = blockType;
      g.mixedBlock = mixed;
      g.bigValueLines = 2 * int32_t(random() % 150);
      g.region1Start = std::min<int32_t>(g.bigValueLines, 36);
      g.region2Start = std::min<int32_t>(g.bigValueLines, 120);
      for (int& t : g.tableSelect) t = int(random() % 32);
      g.count1Table = 32 + int(random() % 2);
      g.part23End = 400 + int32_t(random() % 1200);
      decoder.reservoirBitPos = 0;
      decoder.DecodeHuffman(g, 0);
      const int end = decoder.nonzeroLines[0];
      ASSERT_GE(end, 0);
      ASSERT_LE(end, 576);
      for (int i = end; i < 576; i++) ASSERT_EQ(decoder.spectrum[0][i], 0.0f) << "line " << i;
      sawShortExtent = sawShortExtent || end < 576;
    }
    EXPECT_TRUE(sawShortExtent);
  }
}

// The hybrid stage skips what lies above the extent: with the extent told, its output and its
// overlap are those of the same granules with nothing told (576), over two granules, so that
// the overlap of the first reaches the second.
TEST_F(Layer3, HybridFilterWithTheExtentMatchesTheFullWork) {
  std::mt19937 random(23);
  std::uniform_real_distribution<float> value(-100, 100);
  const int kinds[][2] = {{kBlockNormal, 0}, {kBlockStart, 0}, {kBlockShort, 0}, {kBlockShort, 1}};
  for (const auto& [blockType, mixed] : kinds)
    // 65 and 137 end just past the start of a boundary's butterflies into the next group of four.
    for (int lines : {0, 1, 17, 18, 19, 65, 80, 137, 150, 300, 575, 576}) {
      SCOPED_TRACE(testing::Message()
                   << "type " << blockType << " mixed " << mixed << " lines " << lines);
      sLayer3Decoder told, untold;
      sMpegSeekPlan plan;
      told.SetupLayer3(frames, 0, 0, &plan);
      untold.SetupLayer3(frames, 0, 0, &plan);
      sGranuleInfo g = Granule();
      g.blockType = blockType;
      g.mixedBlock = mixed;
      sMpegSubbands a = {}, b = {};
      for (int granule = 0; granule < 2; granule++) {
        const int end = granule == 0 ? 576 : lines;  // the first leaves an overlap everywhere
        for (int i = 0; i < 576; i++)
          told.spectrum[0][i] = untold.spectrum[0][i] = i < end ? value(random) : 0.0f;
        told.nonzeroLines[0] = end;
        told.HybridFilter(0, g, 18 * granule, a);
        untold.HybridFilter(0, g, 18 * granule, b);
        EXPECT_EQ(told.nonzeroLines[0], 576) << "the extent is used up";
      }
      for (int t = 0; t < 36; t++)
        for (int sb = 0; sb < 32; sb++)
          ASSERT_EQ(a[0][t][sb], b[0][t][sb]) << "slot " << t << " subband " << sb;
      for (int t = 0; t < 18; t++)
        for (int sb = 0; sb < 32; sb++) ASSERT_EQ(told.overlap[0][t][sb], untold.overlap[0][t][sb]);
    }
}

}  // namespace

// The generated power table against the formula it stands for: a stale or hand-edited table
// would shift every requantised value.
TEST(Layer3Tables, PowerTableIsTheRoundedDoublePower) {
  const float* power = InitLayer3Tables().powerTable;
  for (int i = 0; i < 8207; i++)
    ASSERT_EQ(power[i], float(std::pow(double(i), 4.0 / 3.0))) << "entry " << i;
}
