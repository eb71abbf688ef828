// Streams as files come when they are joined end to end: every file's samples follow the
// previous file's, each trimmed by its own LAME tag, whatever its rate control and whether it
// has a tag; the length counts them all; seeks reach every part. A file of another sampling
// rate ends the output cleanly, says where, and the caller can go on at the new rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "encoded_fixtures.h"
#include "mpeg_choices.h"

namespace {

// The 16-bit samples, and the length known at open, with mp3dec's choices.
struct sPcm {
  int opened = -1;
  int32_t length = 0;
  std::vector<uint8_t> bytes;
};

sPcm DecodeChosen(const std::vector<uint8_t>& file, bool random = true, bool choices = true) {
  sCountingStream input(file, random);
  sMpegStream mpeg;
  if (choices) ChooseEverything(mpeg);
  sPcm p;
  p.opened = mpeg.Open(&input, nullptr, nullptr, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream);
  if (p.opened != 0) return p;
  p.length = mpeg.Control(kControlLength);
  p.bytes = ReadToEnd(mpeg, 10000);  // not a whole number of blocks: reads straddle the joins
  return p;
}

int Peak(const std::vector<uint8_t>& pcm) {
  int peak = 0;
  for (int16_t s : AsShorts(pcm)) peak = std::max(peak, std::abs(int(s)));
  return peak;
}

struct MpegJoined : ::testing::Test {
  void SetUp() override {
    if (!sEncodedFixtures::Have({"sox", "lame"})) GTEST_SKIP() << "needs sox and lame";
    sEncodedFixtures& f = EncodedFixtures();
    const std::vector<std::string> stereo44 = {"-r", "44100", "-c", "2"};
    cbr = f.Make("cbr.mp3", stereo44, {"synth", "1", "sine", "440", "sine", "660", "gain", "-6"},
                 {"lame", "-b", "128"});
    vbr = f.Make("vbr.mp3", stereo44,
                 {"synth", "1.3", "sine", "300-3000", "sine", "880", "gain", "-6"},
                 {"lame", "-V", "2"});
    untagged = f.Make("untagged.mp3", stereo44,
                      {"synth", "0.7", "sine", "1000", "sine", "500", "gain", "-9"},
                      {"lame", "-t", "-b", "160"});
    rate48 =
        f.Make("rate48.mp3", {"-r", "48000", "-c", "2"},
               {"synth", "0.8", "sine", "500", "sine", "700", "gain", "-6"}, {"lame", "-b", "128"});
    ASSERT_FALSE(cbr.empty() || vbr.empty() || untagged.empty() || rate48.empty());
  }
  std::string cbr, vbr, untagged, rate48;
};

TEST_F(MpegJoined, JoinedFilesDecodeAsEachDoesAlone) {
  struct sCase {
    const char* what;
    std::vector<std::string> files;
  };
  const sCase cases[] = {
      {"two tagged", {cbr, cbr}},
      {"tagged, then untagged", {cbr, untagged}},
      {"untagged, then tagged", {untagged, vbr}},
      {"CBR, then VBR", {cbr, vbr}},
      {"three files", {vbr, cbr, vbr}},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> expected;
    bool exactLength = true;
    for (const std::string& file : c.files) {
      const sPcm alone = DecodeChosen(ReadFileBytes(file));
      ASSERT_EQ(alone.opened, 0);
      expected.insert(expected.end(), alone.bytes.begin(), alone.bytes.end());
      exactLength = exactLength && file != untagged;
    }
    const std::vector<uint8_t> joined = Joined(c.files);
    for (const bool random : {true, false}) {
      SCOPED_TRACE(random ? "random access" : "a pipe");
      const sPcm all = DecodeChosen(joined, random);
      ASSERT_EQ(all.opened, 0);
      ASSERT_EQ(all.bytes.size(), expected.size());
      EXPECT_TRUE(all.bytes == expected) << "the samples of each file, one after another";
      if (!random) continue;
      // Every tagged part counted exactly; an untagged one estimated from its bytes at its
      // first frame's bitrate, or when it comes first, the whole input's at its bitrate.
      if (exactLength)
        EXPECT_EQ(all.length, int32_t(expected.size()));
      else if (c.files[0] != untagged)
        EXPECT_NEAR(all.length, double(expected.size()), 0.02 * expected.size());
      else  // only an estimate: the later parts' rates are not known at open
        EXPECT_TRUE(size_t(all.length) > expected.size() / 2 &&
                    size_t(all.length) < 2 * expected.size())
            << all.length << " for " << expected.size();
    }
  }
}

// Without the tag choice a later tag frame is a frame of silence, as in the library's own
// behaviour; nothing is lost either way.
TEST_F(MpegJoined, WithoutTheChoicesTheJoinedFilesStillDecodeToTheEnd) {
  const sPcm plain = DecodeChosen(Joined({cbr, vbr}), true, false);
  ASSERT_EQ(plain.opened, 0);
  const size_t one = DecodeChosen(ReadFileBytes(cbr), true, false).bytes.size();
  const size_t two = DecodeChosen(ReadFileBytes(vbr), true, false).bytes.size();
  // Each file alone has its flushed block; joined, only the end has one.
  EXPECT_EQ(plain.bytes.size(), one + two - 4608);
}

TEST_F(MpegJoined, SeeksReachEveryPart) {
  const std::vector<uint8_t> joined = Joined({cbr, vbr, cbr});
  const std::vector<uint8_t> whole = DecodeChosen(joined).bytes;
  sCountingStream input(joined, true);
  sMpegStream mpeg;
  ChooseEverything(mpeg);
  ASSERT_EQ(mpeg.Open(&input, nullptr, nullptr, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream),
            0);
  const int32_t end = int32_t(whole.size());
  const int32_t first = int32_t(DecodeChosen(ReadFileBytes(cbr)).bytes.size());
  // Forwards into the last part before the others were read, back into the first, across a
  // join, and to the end.
  for (const int32_t target : {end - 40000, 4000, first - 400, first + 8, end / 2, 0, end - 4}) {
    SCOPED_TRACE(target);
    ASSERT_EQ(mpeg.Seek(target), target);
    std::vector<uint8_t> got(20000);
    got.resize(std::max(0, mpeg.Read(got.data(), int(got.size()))));
    EXPECT_EQ(got.size(), std::min<size_t>(20000, whole.size() - target));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin() + target));
  }
  EXPECT_EQ(mpeg.Seek(end + 100), end);
  EXPECT_EQ(mpeg.Control(kControlAtEnd), 1);
}

// 44.1 kHz, then 48 kHz: never decoded with the wrong tables, so no noise; the output ends at
// the change, and goes on at 48 kHz when asked, with what the 48 kHz file gives alone.
TEST_F(MpegJoined, ARateChangeEndsTheOutputAndTheCallerCanGoOn) {
  const std::vector<uint8_t> joined = Joined({cbr, rate48});
  const sPcm first = DecodeChosen(ReadFileBytes(cbr));
  const sPcm second = DecodeChosen(ReadFileBytes(rate48));
  const int inputPeak = std::max(Peak(first.bytes), Peak(second.bytes));
  for (const bool random : {true, false}) {
    SCOPED_TRACE(random ? "random access" : "a pipe");
    sCountingStream input(joined, random);
    sMpegStream mpeg;
    ChooseEverything(mpeg);
    int rate = 0;
    ASSERT_EQ(mpeg.Open(&input, &rate, nullptr, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream),
              0);
    EXPECT_EQ(rate, 44100);
    const std::vector<uint8_t> before = ReadToEnd(mpeg, 10000);
    EXPECT_TRUE(before == first.bytes);
    sMpegFormatChange change = {};
    ASSERT_EQ(mpeg.Control(kMpegFormatChange, &change, 0), 1);
    // lame's Info frame and 1 s of audio at 1152 samples a frame.
    EXPECT_EQ(change.frame, 1 + (44100 + 576 + 1151) / 1152 + 1);
    EXPECT_EQ(change.inputOffset, int64_t(ReadFileBytes(cbr).size()));
    EXPECT_EQ(change.outputEnd, int64_t(first.bytes.size() / 4));
    EXPECT_EQ(change.rate, 48000);
    EXPECT_EQ(change.channels, 2);
    EXPECT_EQ(change.layer, 3);
    EXPECT_EQ(change.version, 0);
    EXPECT_EQ(mpeg.Control(kControlAtEnd), 1);
    ASSERT_EQ(mpeg.Control(kMpegContinueFormat, nullptr, 0), 0);
    EXPECT_EQ(mpeg.StreamRate(), 48000);
    EXPECT_EQ(mpeg.OutputRate(), 48000);
    EXPECT_EQ(mpeg.OutputChannels(), 2);
    const std::vector<uint8_t> after = ReadToEnd(mpeg, 10000);
    EXPECT_TRUE(after == second.bytes);
    EXPECT_LE(Peak(before), inputPeak);
    EXPECT_LE(Peak(after), inputPeak);
    EXPECT_EQ(mpeg.Control(kMpegContinueFormat, nullptr, 0), -1);
  }
  // The library's defaults: the first part (its tag frame a block of silence) and a clean end.
  const sPcm plain = DecodeChosen(joined, true, false);
  EXPECT_TRUE(plain.bytes == DecodeChosen(ReadFileBytes(cbr), true, false).bytes);
}

// Damaged joins (bytes changed at random over tags, headers and data): every read ends, going
// on at each format change, and seeks anywhere land; under the sanitizers nothing is touched
// that should not be.
TEST_F(MpegJoined, DamagedJoinsAlwaysEnd) {
  const std::vector<uint8_t> joined = Joined({cbr, rate48, vbr, untagged});
  std::mt19937 random(2212);
  for (int variant = 0; variant < 60; variant++) {
    std::vector<uint8_t> bytes = joined;
    for (int k = 0; k < 1 + variant % 20; k++) bytes[random() % bytes.size()] ^= uint8_t(random());
    for (const bool pipe : {false, true}) {
      SCOPED_TRACE(testing::Message() << "variant " << variant << (pipe ? ", a pipe" : ""));
      sCountingStream input(bytes, !pipe);
      sMpegStream mpeg;
      ChooseEverything(mpeg);
      if (mpeg.Open(&input, nullptr, nullptr, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream) !=
          0)
        continue;
      std::vector<uint8_t> buffer(7000);
      size_t reads = 0;
      for (int part = 0; part < 16; part++) {
        while (mpeg.Read(buffer.data(), int(buffer.size())) == int(buffer.size()))
          ASSERT_LT(++reads, 64 * bytes.size()) << "reading does not end";
        if (mpeg.Control(kMpegFormatChange, nullptr, 0) != 1) break;
        ASSERT_EQ(mpeg.Control(kMpegContinueFormat, nullptr, part & 1), 0);
        const int32_t length = mpeg.Control(kControlLength);
        const int32_t at = mpeg.Control(kControlPosition);
        if (length > at) mpeg.Seek(at + int32_t(random() % (length - at + 1)));
      }
      EXPECT_EQ(mpeg.Control(kControlAtEnd), 1);
    }
  }
}

}  // namespace
