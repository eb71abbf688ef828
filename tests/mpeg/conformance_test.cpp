// The compliance streams: every stream with a reference decodes to it with full accuracy
// (float output rounded to 16 bits: RMS below 1/sqrt(12) of a step, no difference above 2
// steps); illegal, damaged and unusual streams decode or are refused, and always end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "mpeg_choices.h"

namespace {

namespace fs = std::filesystem;

// Streams whose start or end differs from the plain case.
struct sVectorNote {
  const char* name;
  size_t skipFrames;    // decoded sample frames the reference does not have at its start
  bool fromFirstFrame;  // the stream starts with bytes that are no frame
};

const sVectorNote kNotes[] = {
    // 215 bytes of other data come before the first frame: as it is the stream cannot be
    // opened, so it is decoded from its first frame. The reference lacks the first two
    // frames, whose reservoir data does not exist.
    {"l3-sin1k0db", 2 * 1152, true},
};

// Streams that are not held to the reference.
bool RobustnessOnly(const std::string& name) {
  return name.rfind("ILL", 0) == 0 || name.find("nonstandard") != std::string::npos ||
         name == "l3-he_mode" || name == "l3-he_free";
}

std::vector<std::string> StreamsWithReference() {
  std::vector<std::string> names;
  const std::string folder = VectorsFolder();
  if (folder.empty() || !fs::is_directory(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".bit") continue;
    const std::string name = entry.path().stem().string();
    if (!RobustnessOnly(name) && FileExists(folder + "/" + name + ".pcm")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint8_t> FromFirstFrame(std::vector<uint8_t> bytes) {
  size_t i = 0;
  while (i + 1 < bytes.size() && !(bytes[i] == 0xFF && bytes[i + 1] >= 0xE0)) i++;
  bytes.erase(bytes.begin(), bytes.begin() + i);
  return bytes;
}

TEST(MpegConformance, EveryStreamWithAReferenceMeetsFullAccuracy) {
  const std::vector<std::string> names = StreamsWithReference();
  if (names.empty())
    GTEST_SKIP() << "no compliance streams (VARNELLE_VECTORS is '" << VectorsFolder() << "')";
  const std::string folder = VectorsFolder();
  for (const std::string& name : names) {
    const sVectorNote* note = nullptr;
    for (const sVectorNote& n : kNotes)
      if (name == n.name) note = &n;
    std::vector<uint8_t> bytes = ReadFileBytes(folder + "/" + name + ".bit");
    if (note && note->fromFirstFrame) {
      sDecoded asIs = DecodeFloats(bytes);
      EXPECT_EQ(asIs.opened, -1) << name << " opens although it does not start with a frame";
      bytes = FromFirstFrame(std::move(bytes));
    }
    const sDecoded decoded = DecodeFloats(std::move(bytes));
    ASSERT_EQ(decoded.opened, 0) << name;
    const std::vector<int16_t> reference = AsShorts(ReadFileBytes(folder + "/" + name + ".pcm"));
    const size_t skip = note ? note->skipFrames * decoded.channels : 0;
    const sDifference d = CompareRounded(decoded.samples, reference, skip);
    std::cout << "  " << name << ": rms " << d.rms << ", max " << d.maximum << " over "
              << d.compared << " samples\n";
    // Layer I and II references are padded with silence to a power-of-two size.
    EXPECT_GT(d.compared, reference.size() / 2) << name << " decoded too little";
    EXPECT_LT(d.rms, 1 / std::sqrt(12.0)) << name;
    EXPECT_LE(d.maximum, 2) << name;
  }
}

// mp3dec's choices change nothing a reference has: streams with junk before the first frame
// and free-format streams decode too, and the flushed tail is not there to compare.
TEST(MpegConformance, WithEveryChoiceEveryStreamWithAReferenceMeetsFullAccuracy) {
  const std::string folder = VectorsFolder();
  std::vector<std::string> names = StreamsWithReference();
  for (const char* extra : {"l3-he_free", "l2-nonstandard-free_format"})
    if (FileExists(folder + "/" + extra + ".bit") && FileExists(folder + "/" + extra + ".pcm"))
      names.push_back(extra);
  if (names.empty())
    GTEST_SKIP() << "no compliance streams (VARNELLE_VECTORS is '" << folder << "')";
  for (const std::string& name : names) {
    const sDecoded decoded = DecodeEverything(ReadFileBytes(folder + "/" + name + ".bit"));
    ASSERT_EQ(decoded.opened, 0) << name;
    const std::vector<int16_t> reference = AsShorts(ReadFileBytes(folder + "/" + name + ".pcm"));
    size_t skip = 0;
    for (const sVectorNote& n : kNotes)
      if (name == n.name) skip = n.skipFrames * decoded.channels;
    const sDifference d = CompareRounded(decoded.samples, reference, skip);
    std::cout << "  " << name << ": rms " << d.rms << ", max " << d.maximum << " over "
              << d.compared << " samples\n";
    EXPECT_GT(d.compared, reference.size() / 2) << name << " decoded too little";
    EXPECT_LT(d.rms, 1 / std::sqrt(12.0)) << name;
    EXPECT_LE(d.maximum, 2) << name;
  }
}

// The 16-bit output itself, as mp3dec writes it: rounded, every stream meets full accuracy
// (RMS at most 1/sqrt(12) of a step, no sample more than one step off).
TEST(MpegConformance, SixteenBitOutputWithMp3decsChoicesMeetsFullAccuracy) {
  const std::string folder = VectorsFolder();
  std::vector<std::string> names = StreamsWithReference();
  for (const char* extra : {"l3-he_free", "l2-nonstandard-free_format"})
    if (FileExists(folder + "/" + extra + ".bit") && FileExists(folder + "/" + extra + ".pcm"))
      names.push_back(extra);
  if (names.empty())
    GTEST_SKIP() << "no compliance streams (VARNELLE_VECTORS is '" << folder << "')";
  for (const std::string& name : names) {
    const sDecodedShorts decoded =
        DecodeShortsWithEverything(ReadFileBytes(folder + "/" + name + ".bit"));
    ASSERT_EQ(decoded.opened, 0) << name;
    const std::vector<int16_t> reference = AsShorts(ReadFileBytes(folder + "/" + name + ".pcm"));
    size_t skip = 0;
    for (const sVectorNote& n : kNotes)
      if (name == n.name) skip = n.skipFrames * decoded.channels;
    const size_t n = decoded.samples.size() > skip
                         ? std::min(decoded.samples.size() - skip, reference.size())
                         : 0;
    double sum = 0;
    int worst = 0;
    for (size_t i = 0; i < n; i++) {
      const int e = std::abs(int(decoded.samples[i + skip]) - int(reference[i]));
      sum += double(e) * e;
      worst = std::max(worst, e);
    }
    const double rms = n ? std::sqrt(sum / n) : 0;
    std::cout << "  " << name << ": 16-bit rms " << rms << ", max " << worst << " over " << n
              << " samples\n";
    EXPECT_GT(n, reference.size() / 2) << name << " decoded too little";
    EXPECT_LE(rms, 1 / std::sqrt(12.0)) << name;
    EXPECT_LE(worst, 1) << name;
  }
}

TEST(MpegConformance, FreeFormatIsRefused) {
  const std::string path = VectorsFolder() + "/l3-he_free.bit";
  if (!FileExists(path))
    GTEST_SKIP() << "no compliance streams (VARNELLE_VECTORS is '" << VectorsFolder() << "')";
  EXPECT_EQ(DecodeFloats(ReadFileBytes(path)).opened, -1);
}

// Opens a stream and reads it to its end in both sample formats and as a pipe, with seeks in
// between; each read must end. Returns whether it opened.
bool DecodeAnyhow(const std::vector<uint8_t>& bytes, bool everything) {
  bool opened = false;
  for (int pcm16 = 0; pcm16 < 2; pcm16++) {
    sCountingStream input(bytes, pcm16 == 0);
    sMpegStream mpeg;
    if (everything) {
      ChooseEverything(mpeg);
      mpeg.Control(kMpegSetDropBadFrames, nullptr, pcm16);
    }
    int rate, stereo;
    const int format = pcm16 ? kMpegPcm16 : kMpegFloat32;
    const int downsample = pcm16 ? kMpegHalfRate : kMpegFullRate;
    if (mpeg.Open(&input, &rate, &stereo, format, downsample, kMpegChannelsAsStream) != 0) continue;
    opened = true;
    std::vector<uint8_t> buffer(4096);
    const int32_t length = mpeg.Control(kControlLength);
    for (int pass = 0; pass < 2; pass++) {
      // The decoder makes progress on every block, so a stream of n bytes cannot yield more
      // than a few blocks per byte.
      size_t reads = 0;
      while (mpeg.Read(buffer.data(), int(buffer.size())) == int(buffer.size()))
        if (++reads > 64 * bytes.size() + 64) {
          ADD_FAILURE() << "reading does not end";
          return opened;
        }
      mpeg.Seek(length / 3);
      mpeg.Peek(buffer.data(), 100);
    }
  }
  return opened;
}

TEST(MpegConformance, DamagedAndUnusualStreamsDecodeOrAreRefused) {
  const std::string folder = VectorsFolder();
  if (folder.empty() || !fs::is_directory(folder))
    GTEST_SKIP() << "no compliance streams (VARNELLE_VECTORS is '" << folder << "')";
  int streams = 0, opened = 0, chosen = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || entry.path().extension() == ".pcm" ||
        entry.path().extension() == ".md")
      continue;
    if (!RobustnessOnly(entry.path().stem().string()) &&
        entry.path().parent_path() == fs::path(folder))
      continue;
    SCOPED_TRACE(name);
    streams++;
    const std::vector<uint8_t> bytes = ReadFileBytes(entry.path().string());
    opened += DecodeAnyhow(bytes, false);
    chosen += DecodeAnyhow(bytes, true);
  }
  std::cout << "  " << opened << " of " << streams << " damaged or unusual streams opened, "
            << chosen << " with every choice\n";
  EXPECT_GT(streams, 0);
}

// The standard's own streams carry correct CRCs in all three layers, so a check that counts
// the wrong bits fails them.
TEST(MpegConformance, TheCrcsOfTheStandardStreamsMatch) {
  const std::string folder = VectorsFolder();
  int protectedStreams = 0;
  for (const std::string& name : StreamsWithReference()) {
    sCountingStream input(ReadFileBytes(folder + "/" + name + ".bit"), true);
    sMpegStream mpeg;
    ChooseEverything(mpeg);
    ASSERT_EQ(mpeg.Open(&input, nullptr, nullptr, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream),
              0)
        << name;
    ReadToEnd(mpeg, 1 << 20);
    if (mpeg.Control(kMpegCrcFrames) == 0) continue;
    protectedStreams++;
    EXPECT_EQ(mpeg.Control(kMpegCrcMismatches), 0)
        << name << " of " << mpeg.Control(kMpegCrcFrames) << " frames";
  }
  if (protectedStreams == 0)
    GTEST_SKIP() << "no compliance streams with CRCs (VARNELLE_VECTORS is '" << folder << "')";
  std::cout << "  " << protectedStreams << " streams with CRCs\n";
}

// A pipe gives the same samples as the file: with the choices, and with the library's own
// behaviour.
TEST(MpegConformance, APipeGivesWhatTheFileGives) {
  const std::string path = VectorsFolder() + "/l3-compl.bit";
  if (!FileExists(path))
    GTEST_SKIP() << "no compliance streams (VARNELLE_VECTORS is '" << VectorsFolder() << "')";
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  EXPECT_EQ(DecodeEverything(bytes, kMpegChannelsAsStream, false).samples,
            DecodeEverything(bytes).samples);
  sCountingStream pipe(bytes, false);
  sMpegStream mpeg;
  ASSERT_EQ(mpeg.Open(&pipe, nullptr, nullptr, kMpegFloat32, kMpegFullRate, kMpegChannelsAsStream),
            0);
  EXPECT_EQ(AsFloats(ReadToEnd(mpeg, 9216 * 4)), DecodeFloats(bytes).samples);
}

// l3-he_mode: 10 mono, 10 dual-channel, 10 stereo, 70 joint-stereo and 28 mono frames. With
// the choices every frame is decoded, and in stereo output the two-channel frames are the
// reference's (from the frame after the first change on, once the filter banks have left the
// mono frames behind).
TEST(MpegConformance, ChannelModeChangesDecodeAllFramesOfTheModeStream) {
  const std::string folder = VectorsFolder();
  if (!FileExists(folder + "/l3-he_mode.bit"))
    GTEST_SKIP() << "no l3-he_mode (VARNELLE_VECTORS is '" << folder << "')";
  const std::vector<uint8_t> bytes = ReadFileBytes(folder + "/l3-he_mode.bit");
  const sDecoded stereo = DecodeEverything(bytes, kMpegChannelsStereo);
  ASSERT_EQ(stereo.opened, 0);
  EXPECT_EQ(stereo.samples.size(), size_t(128) * 1152 * 2) << "every frame, none skipped";
  const sDecoded asIs = DecodeEverything(bytes);
  EXPECT_EQ(asIs.samples.size(), size_t(128) * 1152 * asIs.channels);
  if (!FileExists(folder + "/l3-he_mode.pcm")) return;
  const std::vector<int16_t> reference = AsShorts(ReadFileBytes(folder + "/l3-he_mode.pcm"));
  if (reference.size() < size_t(100) * 1152 * 2) GTEST_SKIP() << "the reference is not in stereo";
  const std::vector<float> twoChannel(stereo.samples.begin() + 11 * 1152 * 2,
                                      stereo.samples.begin() + 100 * 1152 * 2);
  const std::vector<int16_t> expected(reference.begin() + 11 * 1152 * 2,
                                      reference.begin() + 100 * 1152 * 2);
  const sDifference d = CompareRounded(twoChannel, expected);
  std::cout << "  l3-he_mode frames 11 to 99: rms " << d.rms << ", max " << d.maximum << "\n";
  EXPECT_LT(d.rms, 1 / std::sqrt(12.0));
  EXPECT_LE(d.maximum, 2);
}

}  // namespace
