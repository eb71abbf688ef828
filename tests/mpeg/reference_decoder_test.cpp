// Streams made by other encoders (lame for Layer III at the MPEG-2 and 2.5 rates, twolame for
// Layer II in every mode) decode to the float samples of an independent decoder (mpg123) within
// 0.1 of a 16-bit step RMS. The streams are made here from a synthetic signal; without the
// tools the tests are skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <sstream>

#include "mpeg_test_support.h"
#include "tests/common/run_program.h"

namespace {

namespace fs = std::filesystem;

// Holds only if every name passes OnPath; one absent tool is enough to skip the calling test, and
// an empty list would pass.
bool HaveTools(std::initializer_list<const char*> tools) {
  return std::all_of(tools.begin(), tools.end(), OnPath);
}

// Owns a scratch folder for one test. Each Compare call writes in.wav, out.mpa and ref.f32 there
// under the same names, so a later case overwrites the earlier one's files and cases must run one
// after another.
struct ReferenceDecoder : ::testing::Test {
  fs::path folder;
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    folder = fs::temp_directory_path() / ("mpeg-reference-" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  std::string Path(const std::string& name) const { return (folder / name).string(); }

  // Encodes a sweep over a steady tone with `encode` (which reads in.wav and writes out.mpa),
  // decodes it with mpg123 and with this decoder, and returns the difference in 16-bit steps.
  sDifference Compare(int rate, int channels, const std::vector<std::string>& encode) {
    const std::vector<std::string> synth = {"sox",
                                            "-n",
                                            "-r",
                                            std::to_string(rate),
                                            "-c",
                                            std::to_string(channels),
                                            "-b",
                                            "16",
                                            Path("in.wav"),
                                            "synth",
                                            "3",
                                            "sine",
                                            "200-" + std::to_string(rate * 2 / 5),
                                            "sine",
                                            "700",
                                            "gain",
                                            "-3"};
    // Compare returns a value, so it can't use the ASSERT macros; a failed step is recorded and
    // the remaining steps still run.
    EXPECT_EQ(RunProgram(synth, {.err = "/dev/null"}), 0) << CommandLine(synth);
    EXPECT_EQ(RunProgram(encode, {.out = "/dev/null", .err = "/dev/null"}), 0)
        << CommandLine(encode);
    // DecodeFloats switches no gapless handling on, so mpg123 is told to keep encoder delay and
    // padding too; otherwise the two outputs would be shifted against each other.
    EXPECT_EQ(RunProgram({"mpg123", "-q", "--no-gapless", "-e", "f32", "-s", Path("out.mpa")},
                         {.out = Path("ref.f32"), .err = "/dev/null"}),
              0);
    std::vector<float> reference = AsFloats(ReadFileBytes((folder / "ref.f32").string()));
    // mpg123's floats have full scale at 1.0, so 0.5 becomes 16384, the 16-bit steps in which
    // CompareFloats measures.
    for (float& x : reference) x *= 32768;
    const sDecoded ours = DecodeFloats(ReadFileBytes((folder / "out.mpa").string()));
    EXPECT_EQ(ours.opened, 0);
    EXPECT_EQ(ours.rate, rate) << "the encoder kept the rate";
    const sDifference d = CompareFloats(ours.samples, reference);
    // CompareFloats stops at the shorter input and gives an RMS of 0 for an empty one, which would
    // pass the limit. At least two of the three seconds must therefore overlap: more than 32000
    // samples for 8000 Hz stereo.
    EXPECT_GT(d.compared, size_t(rate * channels * 2)) << "too little decoded";
    return d;
  }
};

TEST_F(ReferenceDecoder, LameLowRateStreamsMatchMpg123) {
  if (!HaveTools({"sox", "lame", "mpg123"})) GTEST_SKIP() << "needs sox, lame and mpg123";
  struct sCase {
    int rate, kbps;
  };
  for (const sCase c : {sCase{8000, 32}, sCase{11025, 32}, sCase{12000, 32}, sCase{16000, 48},
                        sCase{22050, 64}, sCase{24000, 64}}) {
    char khz[16];
    // lame takes the rate in kHz, so 11025 becomes "11.025" and 8000 becomes "8". Naming it stops
    // lame from picking another rate to suit the bitrate.
    std::snprintf(khz, sizeof khz, "%g", c.rate / 1000.0);
    // With -t lame writes no info tag frame, which one decoder might skip and the other play as
    // audio.
    const sDifference d = Compare(c.rate, 2,
                                  {"lame", "-t", "-b", std::to_string(c.kbps), "--resample", khz,
                                   Path("in.wav"), Path("out.mpa")});
    std::cout << "  Layer III " << c.rate << " Hz: rms " << d.rms << ", max " << d.maximum
              << " steps\n";
    // Only the RMS is bounded; the maximum is just printed.
    EXPECT_LT(d.rms, 0.1) << c.rate;
  }
}

TEST_F(ReferenceDecoder, TwolameLayer2StreamsMatchMpg123) {
  if (!HaveTools({"sox", "twolame", "mpg123"})) GTEST_SKIP() << "needs sox, twolame and mpg123";
  struct sCase {
    int rate;
    char mode;
    int kbps;
  };
  // Each of the four modes appears once at an MPEG-1 rate (32000 and up) and once at a lower
  // MPEG-2 rate.
  const sCase cases[] = {{44100, 's', 192}, {48000, 'j', 128}, {32000, 'd', 192}, {44100, 'm', 96},
                         {24000, 's', 96},  {22050, 'j', 64},  {16000, 'd', 64},  {16000, 'm', 32}};
  for (const sCase& c : cases) {
    // Dual channel ('d') still carries two channels, so only 'm' gets a mono input.
    const int channels = c.mode == 'm' ? 1 : 2;
    const sDifference d = Compare(c.rate, channels,
                                  {"twolame", "-m", std::string(1, c.mode), "-b",
                                   std::to_string(c.kbps), Path("in.wav"), Path("out.mpa")});
    std::cout << "  Layer II " << c.rate << " Hz mode " << c.mode << ": rms " << d.rms << ", max "
              << d.maximum << " steps\n";
    EXPECT_LT(d.rms, 0.1) << c.rate << " " << c.mode;
  }
}

}  // namespace
