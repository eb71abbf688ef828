// mp3dec against the peers (FFmpeg and mpg123) on files of every shape people have: made by
// lame, twolame and FFmpeg from tiny sox signals, with tags of every kind, joined, joined
// across rates, switching channel modes, cut at random bytes and with junk between frames.
// The sample counts are equal and every sample within 1 LSB, unless a named rule below says
// what the peers do otherwise.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "encoded_fixtures.h"
#include "mpeg_choices.h"

namespace {

using sPcm = std::vector<int16_t>;

// What a program writes to standard output, as 16-bit samples.
sPcm Output(const std::vector<std::string>& arguments) {
  const std::string out = EncodedFixtures().Path("output.raw");
  const int status = RunProgram(arguments, {.out = out, .err = EncodedFixtures().Path("errors")});
  EXPECT_EQ(status, 0) << CommandLine(arguments);
  return AsShorts(ReadFileBytes(out));
}

// mp3dec with its defaults (as a user runs it) in 1 or 2 channels, or as the stream has them.
sPcm Mp3dec(const std::string& file, int channels = 0) {
  return Output({MP3DEC_PATH, "--raw", "--channels", std::to_string(channels), file, "-"});
}

// FFmpeg, its mono and stereo layouts made by plain mixing and duplication (its own channel
// conversion weighs a mono channel by 1/sqrt(2)).
sPcm Ffmpeg(const std::string& file, int channels = 0) {
  std::vector<std::string> arguments = {"ffmpeg", "-v", "error", "-i", file};
  if (channels == 1) arguments.insert(arguments.end(), {"-af", "pan=mono|FC=0.5*FL+0.5*FR+FC"});
  if (channels == 2) arguments.insert(arguments.end(), {"-af", "pan=stereo|FL=FL+FC|FR=FR+FC"});
  arguments.insert(arguments.end(), {"-f", "s16le", "-"});
  return Output(arguments);
}

sPcm Mpg123(const std::string& file) { return Output({"mpg123", "-q", "-s", file}); }

sPcm Cat(const std::vector<sPcm>& parts) {
  sPcm all;
  for (const sPcm& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The largest difference over the samples both have.
int Worst(const sPcm& a, const sPcm& b, size_t from = 0) {
  int worst = 0;
  for (size_t i = from; i < std::min(a.size(), b.size()); i++)
    worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

std::string Save(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = EncodedFixtures().Path(name);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

// The frames of a stream that starts with one, each as its header's length says.
std::vector<std::vector<uint8_t>> Frames(const std::vector<uint8_t>& bytes) {
  std::vector<std::vector<uint8_t>> frames;
  for (size_t p = 0; p + 4 <= bytes.size() && bytes[p] == 0xFF;) {
    const sMpegHeader h = MpegParseHeader(&bytes[p]);
    const int kbps = MpegKbps(h.version, h.layer, h.bitrateIndex);
    if (kbps == 0) break;
    const size_t n = MpegFrameBytes(h.version, h.layer, kbps,
                                    kMpegBaseRates[h.rateIndex] >> h.version, h.padding);
    frames.emplace_back(bytes.begin() + p, bytes.begin() + std::min(bytes.size(), p + n));
    p += n;
  }
  return frames;
}

// Whether a Layer III frame's first and last granules are long blocks in every channel.
struct sEnds {
  bool firstLong = true, lastLong = true;
};
sEnds BlockEnds(const std::vector<uint8_t>& frame) {
  const sMpegHeader h = MpegParseHeader(frame.data());
  const bool mpeg1 = h.version == kMpeg1;
  const int channels = h.mode == kModeSingleChannel ? 1 : 2;
  int32_t pos = 8 * (4 + (frame[1] & 1 ? 0 : 2));
  sMpegBitReader bits{frame.data(), &pos};
  bits.Skip(mpeg1 ? 9 + (channels == 1 ? 5 : 3) + 4 * channels : 8 + channels);
  sEnds ends;
  const int granules = mpeg1 ? 2 : 1;
  for (int g = 0; g < granules; g++)
    for (int c = 0; c < channels; c++) {
      bits.Skip(12 + 9 + 8 + (mpeg1 ? 4 : 9));
      const bool switching = bits.GetBit();
      const int blockType = switching ? int(bits.GetBits(2)) : 0;
      bits.Skip(switching ? 1 + 10 + 9 : 15 + 7);
      bits.Skip(mpeg1 ? 3 : 2);
      if (g == 0 && blockType != 0) ends.firstLong = false;
      if (g == granules - 1 && blockType != 0) ends.lastLong = false;
    }
  return ends;
}

struct MpegPeers : ::testing::Test {
  void SetUp() override {
    if (!sEncodedFixtures::Have({"sox", "lame", "twolame", "ffmpeg", "mpg123"}))
      GTEST_SKIP() << "needs sox, lame, twolame, ffmpeg and mpg123";
  }
  sEncodedFixtures& f = EncodedFixtures();
  const std::vector<std::string> stereo44 = {"-r", "44100", "-c", "2"};
  const std::vector<std::string> tones = {"synth", "1", "sine", "440", "sine", "660", "gain", "-6"};
  const std::vector<std::string> sweep = {"synth", "1.2", "sine", "200-4000",
                                          "sine",  "990", "gain", "-6"};
  std::string Cbr() { return f.Make("cbr.mp3", stereo44, tones, {"lame", "-b", "128"}); }
  std::string Vbr() { return f.Make("vbr.mp3", stereo44, sweep, {"lame", "-V", "2"}); }
  std::string Untagged() {
    return f.Make("untagged.mp3", stereo44, {"synth", "0.6", "sine", "1000", "gain", "-9"},
                  {"lame", "-t", "-b", "160"});
  }
};

// Single files: every encoder and tag, every version and layer the encoders make.
TEST_F(MpegPeers, SingleFilesOfEveryEncoderAndTag) {
  struct sCase {
    const char* name;
    std::vector<std::string> format, signal, encoder;
  };
  const std::vector<sCase> cases = {
      {"cbr.mp3", stereo44, tones, {"lame", "-b", "128"}},
      {"vbr.mp3", stereo44, sweep, {"lame", "-V", "2"}},
      {"abr-crc.mp3", stereo44, sweep, {"lame", "-p", "--abr", "96"}},
      {"untagged.mp3",
       stereo44,
       {"synth", "0.6", "sine", "1000", "gain", "-9"},
       {"lame", "-t", "-b", "160"}},
      {"mpeg2-mono.mp3", {"-r", "22050", "-c", "1"}, sweep, {"lame", "-m", "m", "-b", "48"}},
      {"mpeg25.mp3", {"-r", "8000", "-c", "2"}, tones, {"lame", "-b", "16"}},
      {"layer2.mp2", {"-r", "48000", "-c", "2"}, sweep, {"twolame", "-b", "192"}},
      {"layer2-mono.mp2", {"-r", "32000", "-c", "1"}, tones, {"twolame", "-m", "m", "-b", "96"}},
      {"ffmpeg.mp3", stereo44, sweep, {"ffmpeg", "-c:a", "libmp3lame", "-b:a", "96k"}},
      {"ffmpeg.mp2", stereo44, tones, {"ffmpeg", "-c:a", "mp2", "-b:a", "160k"}},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = f.Make(c.name, c.format, c.signal, c.encoder);
    ASSERT_FALSE(file.empty());
    const sPcm ours = Mp3dec(file);
    for (const sPcm& peer : {Ffmpeg(file), Mpg123(file)}) {
      EXPECT_EQ(ours.size(), peer.size());
      EXPECT_LE(Worst(ours, peer), 1);
    }
  }
  // Tags of every kind around the audio: ID3v2.4 in front, APEv2 and ID3v1 behind.
  std::vector<uint8_t> tagged = {'I', 'D', '3', 4, 0, 0, 0, 0, 7, 104};  // 1000 bytes of tag
  tagged.resize(10 + 1000);
  const std::vector<uint8_t> audio = ReadFileBytes(Vbr());
  tagged.insert(tagged.end(), audio.begin(), audio.end());
  const std::vector<uint8_t> ape = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X', 0xD0, 7, 0,
                                    0,   32,  0,   0,   0,   0,   0,   0,   0,    0, 0,
                                    0,   0,   0,   0,   0,   0,   0,   0,   0,    0};
  tagged.insert(tagged.end(), ape.begin(), ape.end());
  std::vector<uint8_t> id3v1 = {'T', 'A', 'G'};
  id3v1.resize(128, 'x');
  tagged.insert(tagged.end(), id3v1.begin(), id3v1.end());
  const std::string file = Save("tags.mp3", tagged);
  const sPcm ours = Mp3dec(file);
  for (const sPcm& peer : {Ffmpeg(file), Mpg123(file)}) {
    EXPECT_EQ(ours.size(), peer.size()) << "tags";
    EXPECT_LE(Worst(ours, peer), 1) << "tags";
  }
}

// Rule: the peers decode a joined file as one (the later tag frames as audio, nothing of
// their delay and padding cut), so each part is compared with the peers' decode of its file
// alone.
TEST_F(MpegPeers, JoinedFilesAreTheirPartsOneAfterAnother) {
  const std::vector<std::vector<std::string>> joins = {
      {Cbr(), Vbr()}, {Cbr(), Untagged()}, {Untagged(), Cbr()}, {Vbr(), Cbr(), Vbr()}};
  int n = 0;
  for (const std::vector<std::string>& parts : joins) {
    SCOPED_TRACE(n);
    const std::string joined = Save("joined" + std::to_string(n++) + ".mp3", Joined(parts));
    const sPcm ours = Mp3dec(joined);
    std::vector<sPcm> ffmpeg, mpg123;
    for (const std::string& p : parts) ffmpeg.push_back(Ffmpeg(p)), mpg123.push_back(Mpg123(p));
    for (const sPcm& peer : {Cat(ffmpeg), Cat(mpg123)}) {
      EXPECT_EQ(ours.size(), peer.size());
      EXPECT_LE(Worst(ours, peer), 1);
    }
  }
}

// Rule: across a rate change the later part is resampled to the first rate, so only the first
// part is compared sample by sample; the later one has its length at the first rate.
TEST_F(MpegPeers, AJoinAcrossRatesKeepsTheFirstPartAndTheLengthOfTheSecond) {
  const std::string second =
      f.Make("rate48.mp3", {"-r", "48000", "-c", "2"},
             {"synth", "0.6", "sine", "700", "gain", "-6"}, {"lame", "-b", "128"});
  const std::string joined = Save("rates.mp3", Joined({Cbr(), second}));
  const sPcm ours = Mp3dec(joined);
  const sPcm first = Ffmpeg(Cbr());
  ASSERT_GT(ours.size(), first.size());
  EXPECT_LE(Worst(ours, first), 1);
  const double resampled = double(Ffmpeg(second).size()) * 44100 / 48000;
  EXPECT_NEAR(double(ours.size() - first.size()), resampled, 8);
}

// Streams that switch between mono, dual-channel, stereo and joint stereo inside one
// encoding: frames of four lame encodings of one signal without a bit reservoir, spliced, so
// that the switches fall where the sound goes on. Both output layouts, every frame.
// Rule: a switch is put off by a frame or two until both frames around it are long blocks. A
// splice can put a short block straight behind a long one, which no encoder writes and which
// FFmpeg decodes otherwise than mpg123 and mp3dec do.
TEST_F(MpegPeers, ChannelModeSwitchesMatchInMonoAndStereoOutput) {
  struct sVersion {
    const char* rate;
    const char* kbps;
    std::vector<std::pair<char, int>> plan;  // mode, frames
  };
  const sVersion versions[] = {
      {"44100", "128", {{'m', 10}, {'d', 10}, {'s', 10}, {'j', 40}, {'m', 12}}},
      {"44100", "128", {{'j', 12}, {'m', 9}, {'s', 11}, {'m', 13}, {'d', 10}, {'m', 5}}},
      {"22050", "64", {{'m', 11}, {'d', 9}, {'s', 13}, {'j', 20}, {'m', 7}, {'j', 15}, {'m', 9}}},
  };
  for (const sVersion& v : versions) {
    SCOPED_TRACE(v.rate);
    std::map<char, std::vector<std::vector<uint8_t>>> frames;
    for (const char mode : {'m', 'd', 's', 'j'}) {
      const std::string name = std::string("modes-") + v.rate + mode + ".mp3";
      const std::string file =
          f.Make(name, {"-r", v.rate, "-c", "2"},
                 {"synth", "3", "sine", "300-2500", "sine", "550", "gain", "-4"},
                 {"lame", "--nores", "-t", "-m", std::string(1, mode), "-b", v.kbps});
      ASSERT_FALSE(file.empty());
      frames[mode] = Frames(ReadFileBytes(file));
    }
    std::vector<uint8_t> spliced;
    size_t k = 0;
    char previous = 0;
    for (const auto& [mode, count] : v.plan) {
      while (
          previous && k < frames[mode].size() &&
          !(BlockEnds(frames[previous][k - 1]).lastLong && BlockEnds(frames[mode][k]).firstLong)) {
        spliced.insert(spliced.end(), frames[previous][k].begin(), frames[previous][k].end());
        k++;
      }
      for (int i = 0; i < count; i++, k++) {
        ASSERT_LT(k, frames[mode].size());
        spliced.insert(spliced.end(), frames[mode][k].begin(), frames[mode][k].end());
      }
      previous = mode;
    }
    const std::string file = Save(std::string("spliced") + v.rate + ".mp3", spliced);
    for (const int channels : {1, 2}) {
      const sPcm ours = Mp3dec(file, channels), peer = Ffmpeg(file, channels);
      EXPECT_EQ(ours.size(), peer.size()) << channels << " channels";
      EXPECT_LE(Worst(ours, peer), 1) << channels << " channels";
    }
  }
}

// Rule: the peers disagree with each other on the frame a cut goes through (FFmpeg gives
// part of it and none of the padding cut, mpg123 stops before it), and each fills in its
// missing bytes its own way; so the count lies within one frame and the LAME padding of
// FFmpeg's, and the samples before the cut frame match.
TEST_F(MpegPeers, FilesCutAtRandomBytes) {
  std::mt19937 random(22);
  for (const std::string& source : {Cbr(), Vbr(), Untagged()}) {
    const std::vector<uint8_t> whole = ReadFileBytes(source);
    for (int cut = 0; cut < 3; cut++) {
      const size_t at = 2000 + random() % (whole.size() - 2000);
      SCOPED_TRACE(source + " cut at " + std::to_string(at));
      const std::string file =
          Save("cut.mp3", std::vector<uint8_t>(whole.begin(), whole.begin() + at));
      const sPcm ours = Mp3dec(file), ffmpeg = Ffmpeg(file), mpg123 = Mpg123(file);
      EXPECT_NEAR(double(ours.size()), double(ffmpeg.size()), 2 * (1152 + 1300));
      // Two frames' worth of stereo output from the shortest end: the cut frame and the
      // overlap that the frame before it hands on.
      const size_t before = std::min({ours.size(), ffmpeg.size(), mpg123.size()});
      const sPcm head(ours.begin(), ours.begin() + std::max<ptrdiff_t>(0, before - 2 * 2304));
      EXPECT_GT(head.size(), 2000u);
      EXPECT_LE(Worst(head, ffmpeg), 1);
      EXPECT_LE(Worst(head, mpg123), 1);
    }
  }
}

// Rule: the peers take bytes between frames for main data of the bit reservoir, so their
// frames after junk are garbled; mp3dec skips the junk, so it is compared with the peers'
// decode of the stream without it (and with its own).
TEST_F(MpegPeers, JunkBetweenFramesIsSkipped) {
  const std::string clean = Untagged();
  const std::vector<std::vector<uint8_t>> frames = Frames(ReadFileBytes(clean));
  ASSERT_GT(frames.size(), 20u);
  std::vector<uint8_t> junked;
  for (size_t i = 0; i < frames.size(); i++) {
    junked.insert(junked.end(), frames[i].begin(), frames[i].end());
    if (i % 7 == 3) {
      const std::string text = i % 2 ? "JUNK" : std::string(i % 5 + 1, '\0');
      for (size_t r = 0; r < i % 4 + 1; r++) junked.insert(junked.end(), text.begin(), text.end());
    }
  }
  const sPcm ours = Mp3dec(Save("junked.mp3", junked));
  EXPECT_EQ(ours, Mp3dec(clean));
  for (const sPcm& peer : {Ffmpeg(clean), Mpg123(clean)}) {
    EXPECT_EQ(ours.size(), peer.size());
    EXPECT_LE(Worst(ours, peer), 1);
  }
}

}  // namespace
