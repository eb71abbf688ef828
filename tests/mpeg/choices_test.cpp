// The decoder's choices for files as people have them: junk and containers before the first
// frame, Xing/Info and LAME tags (exact length, gapless trim, seeks), the flushed tail, free
// format, channel-mode changes and CRCs, rounding and floats in +-1.0; and that each is off
// unless chosen.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "mpeg_choices.h"
#include "mpeg_frame_builder.h"
#include "tools/bytekit/bytekit.h"

namespace {

std::string Fixture(const char* name) {
  return std::string(VARNELLE_SOURCE_DIR) + "/tests/mpeg/fixtures/" + name;
}

// The stream opened with the given choices, and all it delivers.
struct sChosen {
  int opened = -1;
  int rate = 0, stereo = 0;
  int32_t length = 0;
  std::vector<uint8_t> pcm;
  int crcFrames = 0, crcMismatches = 0;
};

sChosen Decode(const std::vector<uint8_t>& bytes, std::initializer_list<uint32_t> choices,
               int channels = kMpegChannelsAsStream, bool random = true, int pcm16 = kMpegPcm16) {
  sCountingStream input(bytes, random);
  sMpegStream mpeg;
  for (uint32_t code : choices) mpeg.Control(code, nullptr, 1);
  sChosen c;
  c.opened = mpeg.Open(&input, &c.rate, &c.stereo, pcm16, kMpegFullRate, channels);
  if (c.opened != 0) return c;
  c.length = mpeg.Control(kControlLength);
  c.pcm = ReadToEnd(mpeg, 1 << 20);
  c.crcFrames = mpeg.Control(kMpegCrcFrames);
  c.crcMismatches = mpeg.Control(kMpegCrcMismatches);
  return c;
}

const std::initializer_list<uint32_t> kEverything = {
    kMpegSetResync,     kMpegSetXingTag,     kMpegSetGapless,  kMpegSetNoTail,
    kMpegSetFreeFormat, kMpegSetModeChanges, kMpegSetCheckCrc, kMpegSetRounding};

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = uint8_t(random());
  return bytes;
}

// The input offsets of the frames of a stream without tags, by their headers' lengths.
std::vector<size_t> FrameOffsets(const std::vector<uint8_t>& bytes) {
  std::vector<size_t> at;
  for (size_t p = 0; p + 4 <= bytes.size() && bytes[p] == 0xFF;) {
    const sMpegHeader h = MpegParseHeader(&bytes[p]);
    const int kbps = MpegKbps(h.version, h.layer, h.bitrateIndex);
    if (kbps == 0) break;
    at.push_back(p);
    p += MpegFrameBytes(h.version, h.layer, kbps, kMpegBaseRates[h.rateIndex] >> h.version,
                        h.padding);
  }
  return at;
}

struct MpegChoices : ::testing::Test {
  const std::vector<uint8_t> stereo =
      ReadFileBytes(Fixture("tone44-stereo.mp3"));                              // 78 frames, no tag
  const std::vector<uint8_t> mono = ReadFileBytes(Fixture("tone44-mono.mp3"));  // 13 frames, no tag
  const std::vector<uint8_t> tagged =
      ReadFileBytes(Fixture("sweep44-vbr-crc.mp3"));  // Xing, LAME, CRCs
};

TEST_F(MpegChoices, EachIsOffUntilChosenAndASetterReturnsTheOldSetting) {
  sMpegStream mpeg;
  for (uint32_t code : kEverything) {
    EXPECT_EQ(mpeg.Control(code, nullptr, 5), 0) << code;
    EXPECT_EQ(mpeg.Control(code, nullptr, 0), 1) << code;
  }
  // The library's own behaviour: the tag frame is a block of silence and the tail is there.
  const sChosen plain = Decode(tagged, {});
  ASSERT_EQ(plain.opened, 0);
  EXPECT_EQ(plain.pcm.size(), size_t(25 + 1) * 4608);
  EXPECT_EQ(plain.crcFrames, 0);
}

TEST_F(MpegChoices, JunkBeforeTheFirstFrameIsSkipped) {
  const std::vector<uint8_t> clean = Decode(stereo, kEverything).pcm;
  ASSERT_EQ(clean.size(), size_t(78) * 4608) << "frames x samples, as the peers give";
  struct sCase {
    const char* what;
    std::vector<uint8_t> junk;
  };
  const sCase cases[] = {
      {"one zero byte", std::vector<uint8_t>(1)},
      {"215 zero bytes", std::vector<uint8_t>(215)},
      {"4000 random bytes", RandomBytes(4000, 1)},
      {"a false sync", {0xFF, 0xFB, 0x90, 0x00, 0x12}},
  };
  for (const sCase& c : cases) {
    for (const bool random : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (random ? ", random access" : ", a pipe"));
      const sChosen d = Decode(Join({c.junk, stereo}), kEverything, kMpegChannelsAsStream, random);
      ASSERT_EQ(d.opened, 0);
      EXPECT_EQ(d.pcm, clean);
    }
    if (c.junk[0] != 0xFF) {
      EXPECT_EQ(Decode(Join({c.junk, stereo}), {}).opened, -1)
          << c.what << ": opens without the choice";
    }
  }
  // A clean stream followed by junk ends where its frames end.
  EXPECT_EQ(Decode(Join({stereo, RandomBytes(3000, 2)}), kEverything).pcm, clean);
}

TEST_F(MpegChoices, WhatHoldsNoStreamIsStillRefused) {
  EXPECT_EQ(Decode(RandomBytes(100000, 3), kEverything).opened, -1);
  EXPECT_EQ(Decode(RandomBytes(100000, 3), kEverything, kMpegChannelsAsStream, false).opened, -1);
  EXPECT_EQ(Decode(std::vector<uint8_t>(5000), kEverything).opened, -1);
  // The search gives up 64 KiB after the start.
  EXPECT_EQ(Decode(Join({std::vector<uint8_t>(70000), stereo}), kEverything).opened, -1);
  EXPECT_EQ(Decode(Join({std::vector<uint8_t>(60000), stereo}), kEverything).opened, 0);
}

std::vector<uint8_t> RiffWave(uint16_t format, const std::vector<uint8_t>& data) {
  using namespace bytekit;
  std::vector<uint8_t> b;
  PutTag(b, "RIFF"), PutLe32(b, uint32_t(4 + 8 + 30 + 8 + 4 + 8 + data.size())), PutTag(b, "WAVE");
  PutTag(b, "fmt "), PutLe32(b, 30), PutLe16(b, format), PutLe16(b, 2), PutLe32(b, 44100),
      PutLe32(b, 16000);
  PutLe16(b, 1), PutLe16(b, 0);
  PutLe16(b, 12), PutLe16(b, 1), PutLe32(b, 2), PutLe16(b, 417), PutLe16(b, 1),
      PutLe16(b, 1393);  // MPEG Layer III fields
  PutTag(b, "fact"), PutLe32(b, 4), PutLe32(b, 78 * 1152);
  PutTag(b, "data"), PutLe32(b, uint32_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST_F(MpegChoices, AWaveFileOfMpegAudioOpensAtItsData) {
  const std::vector<uint8_t> clean = Decode(stereo, kEverything).pcm;
  for (const bool random : {true, false}) {
    const sChosen d = Decode(RiffWave(0x55, stereo), kEverything, kMpegChannelsAsStream, random);
    ASSERT_EQ(d.opened, 0) << random;
    EXPECT_EQ(d.pcm, clean) << random;
  }
  EXPECT_EQ(Decode(RiffWave(1, stereo), kEverything).opened, -1)
      << "a WAVE file of PCM is no MPEG stream";
  EXPECT_EQ(Decode(RiffWave(0x55, stereo), {}).opened, -1);
}

TEST_F(MpegChoices, TheTagGivesTheExactLengthAndTheLameTagTheGaplessTrim) {
  // 0.6 s at 44.1 kHz: 26460 sample frames in 24 audio frames, 576 of encoder delay and 612 of
  // padding. mpg123 --gapless gives 26460 frames, --no-gapless 24 x 1152.
  const sChosen gapless = Decode(tagged, kEverything);
  ASSERT_EQ(gapless.opened, 0);
  EXPECT_EQ(gapless.length, 26460 * 4) << "known before a sample is read";
  EXPECT_EQ(gapless.pcm.size(), size_t(26460) * 4);

  const sChosen padded = Decode(tagged, {kMpegSetXingTag, kMpegSetNoTail, kMpegSetRounding});
  EXPECT_EQ(padded.length, 24 * 4608);
  ASSERT_EQ(padded.pcm.size(), size_t(24) * 4608);
  // The trim is the delay and the filter banks' 529 samples, at the same samples.
  const size_t lead = (576 + 529) * 4;
  EXPECT_TRUE(std::equal(gapless.pcm.begin(), gapless.pcm.end(), padded.pcm.begin() + lead));

  // The tag frame alone, the tail kept: the tag frame is not output.
  const sChosen tagOnly = Decode(tagged, {kMpegSetXingTag, kMpegSetRounding});
  EXPECT_EQ(tagOnly.pcm.size(), size_t(24 + 1) * 4608);
  EXPECT_EQ(tagOnly.length, int32_t(tagOnly.pcm.size()));
  EXPECT_TRUE(std::equal(padded.pcm.begin(), padded.pcm.end(), tagOnly.pcm.begin()));

  // A pipe gives the same samples.
  EXPECT_EQ(Decode(tagged, kEverything, kMpegChannelsAsStream, false).pcm, gapless.pcm);
}

TEST_F(MpegChoices, PeeksSeeOnlyTheTrimmedOutput) {
  const std::vector<uint8_t> whole = Decode(tagged, kEverything).pcm;
  sCountingStream input(tagged, true);
  sMpegStream mpeg;
  ChooseEverything(mpeg);
  ASSERT_EQ(mpeg.Open(&input, nullptr, nullptr, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream),
            0);
  std::vector<uint8_t> got(4608);
  ASSERT_EQ(mpeg.Peek(got.data(), 100), 100);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 100, whole.begin()))
      << "behind the encoder delay";
  const int32_t nearEnd = int32_t(whole.size()) - 40;
  ASSERT_EQ(mpeg.Seek(nearEnd), nearEnd);
  EXPECT_EQ(mpeg.Peek(got.data(), 4608), 40) << "not into the padding";
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 40, whole.end() - 40));
  EXPECT_EQ(mpeg.Read(got.data(), 4608), 40);
  EXPECT_EQ(mpeg.Control(kControlAtEnd), 1);
  EXPECT_EQ(mpeg.Read(got.data(), 4608), 0);
}

TEST_F(MpegChoices, WithoutATagTheFlushedBlockIsNotOutput) {
  struct sCase {
    const char* fixture;
    size_t bytes;  // frames x samples per frame, as mpg123 gives
  };
  const sCase cases[] = {
      {"tone44-stereo.mp3", size_t(78) * 1152 * 4},
      {"tone44-mono.mp3", size_t(13) * 1152 * 2},
      {"tone22-mono.mp3", size_t(79) * 576 * 2},  // an odd count of MPEG-2 frames: half a block
  };
  for (const sCase& c : cases) {
    const std::vector<uint8_t> bytes = ReadFileBytes(Fixture(c.fixture));
    // The stream's first frame alone ends in the block that opening decodes.
    const std::vector<size_t> offsets = FrameOffsets(bytes);
    ASSERT_GT(offsets.size(), 2u);
    const std::vector<uint8_t> first(bytes.begin(), bytes.begin() + offsets[1]);
    EXPECT_EQ(Decode(first, {kMpegSetNoTail}).pcm.size(), c.bytes / offsets.size())
        << c.fixture << ", one frame";
    const sChosen cut = Decode(bytes, {kMpegSetNoTail});
    const sChosen plain = Decode(bytes, {});
    EXPECT_EQ(cut.pcm.size(), c.bytes) << c.fixture;
    ASSERT_GT(plain.pcm.size(), cut.pcm.size()) << c.fixture;
    EXPECT_TRUE(std::equal(cut.pcm.begin(), cut.pcm.end(), plain.pcm.begin())) << c.fixture;
    EXPECT_EQ(Decode(bytes, {kMpegSetNoTail}, kMpegChannelsAsStream, false).pcm, cut.pcm)
        << c.fixture << " from a pipe";
  }
}

TEST_F(MpegChoices, SeeksLandOnTheSampleInATaggedVariableBitrateStream) {
  const std::vector<uint8_t> whole = Decode(tagged, kEverything).pcm;
  sCountingStream input(tagged, true);
  sMpegStream mpeg;
  ChooseEverything(mpeg);
  ASSERT_EQ(mpeg.Open(&input, nullptr, nullptr, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream),
            0);
  const int32_t end = int32_t(whole.size());
  for (const int32_t target :
       {40000, 4, 80000, 4608 * 10 + 8, end - 1000, 0, end - 4608 * 3 + 12}) {
    SCOPED_TRACE(target);
    ASSERT_EQ(mpeg.Seek(target), target);
    std::vector<uint8_t> got(3 * 4608);
    got.resize(std::max(0, mpeg.Read(got.data(), int(got.size()))));
    const size_t n = std::min<size_t>(got.size(), whole.size() - target);
    EXPECT_EQ(got.size(), n);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin() + target));
  }
  EXPECT_EQ(mpeg.Seek(end + 5000), end);
  EXPECT_EQ(mpeg.Control(kControlAtEnd), 1);
}

// A constant-bitrate stream with every header's bitrate index set to 0 is a free-format
// stream of the same frames.
TEST_F(MpegChoices, FreeFormatIsMeasuredFromTheFirstFrames) {
  std::vector<uint8_t> free = stereo;
  const std::vector<size_t> offsets = FrameOffsets(stereo);
  ASSERT_EQ(offsets.size(), 78u);
  for (size_t at : offsets) free[at + 2] &= 0x0F;
  EXPECT_EQ(Decode(free, {}).opened, -1);
  const sChosen plain = Decode(stereo, {kMpegSetFreeFormat});
  for (const bool random : {true, false}) {
    const sChosen d = Decode(free, {kMpegSetFreeFormat}, kMpegChannelsAsStream, random);
    ASSERT_EQ(d.opened, 0) << random;
    EXPECT_EQ(d.pcm, plain.pcm) << random;
  }
}

// 13 mono frames, 78 joint-stereo frames, 13 mono frames, all at 44.1 kHz.
TEST_F(MpegChoices, ChannelModeChangesDecodeEveryFrame) {
  const std::vector<uint8_t> changing = Join({mono, stereo, mono});
  const std::vector<float> alone =
      AsFloats(Decode(stereo, {kMpegSetNoTail}, kMpegChannelsAsStream, true, kMpegFloat32).pcm);
  const size_t frames = 13 + 78 + 13;

  // Without the choice the frames after the first change are skipped.
  EXPECT_LT(Decode(changing, {kMpegSetNoTail}).pcm.size(), frames * 1152 * 2);

  const sChosen both = Decode(changing, kEverything, kMpegChannelsStereo, true, kMpegFloat32);
  ASSERT_EQ(both.opened, 0);
  const std::vector<float> s = AsFloats(both.pcm);
  ASSERT_EQ(s.size(), frames * 1152 * 2);
  const auto at = [](size_t frame) { return frame * 1152 * 2; };
  for (size_t i = 0; i < at(13); i += 2)
    ASSERT_EQ(s[i], s[i + 1]) << "a mono frame feeds both channels";
  // After the stereo frames the filter banks still remember them for a block.
  for (size_t i = at(13 + 78 + 1); i < s.size(); i += 2) ASSERT_EQ(s[i], s[i + 1]) << i;
  // The stereo frames as the stereo stream alone gives them, once the switch has passed
  // through the filter banks' memory.
  for (size_t i = at(2); i < at(78); i++) ASSERT_EQ(s[at(13) + i], alone[i]) << i;

  // Mono out of a stream that starts mono: the stereo frames come mixed down.
  const sChosen one = Decode(changing, kEverything, kMpegChannelsAsStream, true, kMpegFloat32);
  ASSERT_EQ(one.stereo, 0);
  const std::vector<float> m = AsFloats(one.pcm);
  ASSERT_EQ(m.size(), frames * 1152);
  for (size_t i = 2 * 1152; i < 78 * 1152; i++)
    ASSERT_NEAR(m[13 * 1152 + i], (alone[2 * i] + alone[2 * i + 1]) / 2, 0.05) << i;
}

TEST_F(MpegChoices, ADamagedCrcIsCountedAndItsBlockCanBeDropped) {
  const sChosen clean = Decode(tagged, {kMpegSetCheckCrc});
  EXPECT_EQ(clean.crcFrames, 25);  // the tag frame carries one too
  EXPECT_EQ(clean.crcMismatches, 0);

  // One bit of the side information of the sixth frame (block 5: the tag frame is block 0).
  std::vector<size_t> offsets;
  for (size_t p = 0; p + 1 < tagged.size(); p++)
    if (tagged[p] == 0xFF && tagged[p + 1] == 0xFA) offsets.push_back(p);
  ASSERT_GE(offsets.size(), 6u);
  std::vector<uint8_t> damaged = tagged;
  damaged[offsets[5] + 9] ^= 0x10;
  const sChosen counted = Decode(damaged, {kMpegSetCheckCrc});
  EXPECT_EQ(counted.crcFrames, 25);
  EXPECT_EQ(counted.crcMismatches, 1);
  EXPECT_EQ(Decode(damaged, {}).crcMismatches, 0) << "not checked unless chosen";

  const sChosen dropped = Decode(damaged, {kMpegSetCheckCrc, kMpegSetDropBadFrames});
  ASSERT_EQ(dropped.pcm.size(), clean.pcm.size());
  const auto silent = [&](const sChosen& c, int block) {
    return std::all_of(c.pcm.begin() + 4608 * block, c.pcm.begin() + 4608 * (block + 1),
                       [](uint8_t b) { return b == 0; });
  };
  EXPECT_TRUE(silent(dropped, 5));
  EXPECT_FALSE(silent(dropped, 4));
  EXPECT_FALSE(silent(counted, 5)) << "kept unless dropping is chosen";
  EXPECT_TRUE(std::equal(dropped.pcm.begin(), dropped.pcm.begin() + 5 * 4608, clean.pcm.begin()));
}

// 16-bit output is the float output truncated toward zero, or with the choice rounded to
// nearest; both saturate.
TEST_F(MpegChoices, RoundingIsAChoiceOfTheSixteenBitOutput) {
  sMpegStream mpeg;
  EXPECT_EQ(mpeg.Control(kMpegSetRounding, nullptr, 3), 0);
  EXPECT_EQ(mpeg.Control(kMpegSetRounding, nullptr, 0), 1);
  const std::vector<float> f =
      AsFloats(Decode(stereo, {}, kMpegChannelsAsStream, true, kMpegFloat32).pcm);
  const std::vector<int16_t> truncated = AsShorts(Decode(stereo, {}).pcm);
  const std::vector<int16_t> rounded = AsShorts(Decode(stereo, {kMpegSetRounding}).pcm);
  ASSERT_EQ(truncated.size(), f.size());
  ASSERT_EQ(rounded.size(), f.size());
  size_t differ = 0;
  for (size_t i = 0; i < f.size(); i++) {
    const double x = f[i];
    ASSERT_EQ(truncated[i], std::clamp(std::trunc(x), -32768.0, 32767.0)) << i;
    ASSERT_EQ(rounded[i], std::clamp(std::nearbyint(x), -32768.0, 32767.0)) << i;
    differ += truncated[i] != rounded[i];
  }
  EXPECT_GT(differ, f.size() / 4) << "about half the samples round away from zero";
}

// Floats in +-1.0 are the usual ones times 1/32768 (a power of two, so exactly) on every way
// through the synthesis: each rate and channel layout, with gain and mixing, and with frames
// switching between one channel and two; 16-bit output does not change.
TEST_F(MpegChoices, UnitFloatsAreTheUsualFloatsScaledExactly) {
  sMpegStream fresh;
  EXPECT_EQ(fresh.Control(kMpegSetUnitFloats, nullptr, 2), 0);
  EXPECT_EQ(fresh.Control(kMpegSetUnitFloats, nullptr, 0), 1);
  const std::vector<uint8_t> changing = Join({mono, stereo, mono});
  float gain = 0.7f;
  float matrix[9] = {0.9f, 0.2f, 0.4f, 0.1f, 0.8f, 0.6f, 0.3f, 0.7f, 1.1f};
  const struct {
    const std::vector<uint8_t>* bytes;
    int downsample, channels;
    bool shaped, modeChanges;
  } kCases[] = {
      {&stereo, kMpegFullRate, kMpegChannelsAsStream, false, false},
      {&stereo, kMpegHalfRate, kMpegChannelsMono, false, false},
      {&stereo, kMpegQuarterRate, kMpegChannelsMonoInBoth, false, false},
      {&mono, kMpegFullRate, kMpegChannelsStereo, false, false},
      {&stereo, kMpegFullRate, kMpegChannelsAsStream, true, false},
      {&stereo, kMpegHalfRate, kMpegChannelsMonoInBoth, true, false},
      {&mono, kMpegQuarterRate, kMpegChannelsStereo, true, false},
      {&changing, kMpegFullRate, kMpegChannelsStereo, false, true},
      {&changing, kMpegFullRate, kMpegChannelsAsStream, true, true},
      {&changing, kMpegHalfRate, kMpegChannelsMonoInBoth, true, true},
  };
  for (const auto& c : kCases) {
    const auto floats = [&](bool unit) {
      sCountingStream input(*c.bytes, true);
      sMpegStream mpeg;
      mpeg.Control(kMpegSetModeChanges, nullptr, c.modeChanges);
      mpeg.Control(kMpegSetUnitFloats, nullptr, unit);
      int rate = 0, stereoOut = 0;
      EXPECT_EQ(mpeg.Open(&input, &rate, &stereoOut, kMpegFloat32, c.downsample, c.channels), 0);
      if (c.shaped) {
        mpeg.Control(kMpegSetGain, &gain, 0);
        mpeg.Control(kMpegSetMixMatrix, matrix, 0);
      }
      return AsFloats(ReadToEnd(mpeg, kMpegLargestBlockBytes));
    };
    const std::vector<float> usual = floats(false), unit = floats(true);
    const std::string what = "case " + std::to_string(&c - kCases);
    ASSERT_EQ(unit.size(), usual.size()) << what;
    ASSERT_GT(unit.size(), 0u) << what;
    float largest = 0;
    for (size_t i = 0; i < unit.size(); i++) {
      ASSERT_EQ(unit[i], usual[i] * (1.0f / 32768)) << what << " sample " << i;
      largest = std::max(largest, std::fabs(unit[i]));
    }
    EXPECT_GT(largest, 0.05f) << what << ": the tones are there";
    EXPECT_LT(largest, 1.5f) << what;
  }
  EXPECT_EQ(Decode(stereo, {kMpegSetUnitFloats, kMpegSetRounding}).pcm,
            Decode(stereo, {kMpegSetRounding}).pcm);
  EXPECT_EQ(Decode(mono, {kMpegSetUnitFloats}, kMpegChannelsStereo).pcm,
            Decode(mono, {}, kMpegChannelsStereo).pcm);
}

}  // namespace
