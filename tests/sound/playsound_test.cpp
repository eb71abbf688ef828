// PlaySoundA from memory on the null host: what reaches the sink, in which format, and when.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/null/host_null.h"
#include "platform/machine.h"
#include "platform/mmsystem.h"
#include "tests/common/heard_audio.h"
#include "tools/bytekit/bytekit.h"

namespace {

// Plays WAVE images built in memory through PlaySoundA and compares the bytes that reach the null
// host's sink with the bytes put in. The images are put together chunk by chunk, so a test can
// change the format, reorder or drop chunks, or patch a size field. The fixture listens from
// before the first sound on a virtual clock, so an asynchronous sound moves on when Advance is
// called, and heard.Take() then gives what has arrived. The synchronous test goes back to the real
// clock.
constexpr DWORD kPlay = SND_ASYNC | SND_MEMORY;

using bytekit::PutChunk;

std::vector<uint8_t> FormatChunk(int rate, int channels, int bits,
                                 uint16_t tag = bytekit::kWavePcm) {
  return bytekit::WaveFormatChunk({tag, channels, rate, bits});
}

// Counting bytes, so that any misplaced or repeated byte shows.
std::vector<uint8_t> Pattern(size_t bytes, uint8_t seed = 0) {
  std::vector<uint8_t> data(bytes);
  // i * 7 alone repeats every 256 bytes once cut to a byte; i / 251 shifts each round. With seed
  // 0, byte 0 is 0 and byte 256 is 1792 + 1, cut to 1. Different seeds tell two sounds apart.
  for (size_t i = 0; i < bytes; i++) data[i] = static_cast<uint8_t>(i * 7 + seed + i / 251);
  return data;
}

std::vector<uint8_t> WaveImage(int rate, int channels, int bits, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> body;
  // The form type belongs to the RIFF chunk's content and is counted in its size, so it goes into
  // the body ahead of the chunks.
  body.insert(body.end(), {'W', 'A', 'V', 'E'});
  PutChunk(body, "fmt ", FormatChunk(rate, channels, bits));
  PutChunk(body, "data", data);
  std::vector<uint8_t> image;
  PutChunk(image, "RIFF", body);
  return image;
}

class PlaySound : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    NullResetAudio();
    NullClockUseVirtual(true);
    heard.Listen();
  }
  void TearDown() override {
    // Stops whatever the test left playing, so that no sound runs on into the next test.
    PlaySoundA(nullptr, nullptr, kPlay);
    NullResetAudio();
    NullClockUseVirtual(false);
    ResetMachine();
  }
  // The clock has to move before the pump, which hands over what has come due by then. At 44100
  // Hz, 16-bit stereo, 100000 microseconds are 4410 frames of 4 bytes, the 17640 bytes several
  // tests expect.
  static void Advance(int64_t microseconds) {
    NullClockAdvance(microseconds);
    NullAudioPump();
  }
  // With SND_MEMORY the string argument is the address of the image itself. No length goes with
  // it, so the sizes in the image are all PlaySoundA has to find the end, and the vector must
  // outlive the sound.
  static LPCSTR Sound(const std::vector<uint8_t>& image) {
    return reinterpret_cast<LPCSTR>(image.data());
  }

  sHeardAudio heard;
};

struct FormatCase {
  int rate, channels, bits;
};

class PlaySoundFormats : public PlaySound, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(PlaySoundFormats, PlaysThePcmAtTheRateTheHeaderGives) {
  const FormatCase& c = GetParam();
  int frameBytes = c.channels * c.bits / 8;
  std::vector<uint8_t> data = Pattern(static_cast<size_t>(c.rate) * frameBytes);  // one second
  std::vector<uint8_t> image = WaveImage(c.rate, c.channels, c.bits, data);
  ASSERT_TRUE(PlaySoundA(Sound(image), nullptr, kPlay));

  Advance(250000);
  std::vector<uint8_t> first = heard.Take();
  // Both sides round down: 11025 Hz 8-bit stereo gives 2756 whole frames in a quarter second, 5512
  // bytes, and 22050 / 4 is 5512 too.
  EXPECT_EQ(first.size(), data.size() / 4);
  EXPECT_EQ(heard.format.rate, c.rate);
  EXPECT_EQ(heard.format.channels, c.channels);
  EXPECT_EQ(heard.format.bits, c.bits);
  // Only 0.75 s is left, so a sound that looped or ran past its data would add bytes and fail the
  // comparison below.
  Advance(2000000);  // past the end
  std::vector<uint8_t> all = first;
  std::vector<uint8_t> rest = heard.Take();
  all.insert(all.end(), rest.begin(), rest.end());
  EXPECT_EQ(all, data);
}

INSTANTIATE_TEST_SUITE_P(Formats, PlaySoundFormats,
                         ::testing::Values(FormatCase{44100, 2, 16}, FormatCase{48000, 1, 16},
                                           FormatCase{22050, 1, 8}, FormatCase{11025, 2, 8}));

TEST_F(PlaySound, NullSoundStopsThePlayingOne) {
  std::vector<uint8_t> image = WaveImage(44100, 2, 16, Pattern(176400));
  ASSERT_TRUE(PlaySoundA(Sound(image), nullptr, kPlay));
  Advance(100000);
  EXPECT_EQ(heard.Take().size(), 17640u);
  EXPECT_TRUE(PlaySoundA(nullptr, nullptr, kPlay));
  // The voice is gone at once, before the clock moves again.
  EXPECT_EQ(NullAudioVoiceCount(), 0);
  Advance(500000);
  EXPECT_TRUE(heard.Take().empty());
}

TEST_F(PlaySound, NewSoundReplacesTheOldFromItsStart) {
  std::vector<uint8_t> a = Pattern(176400, 1), b = Pattern(176400, 2);
  std::vector<uint8_t> imageA = WaveImage(44100, 2, 16, a), imageB = WaveImage(44100, 2, 16, b);
  ASSERT_TRUE(PlaySoundA(Sound(imageA), nullptr, kPlay));
  Advance(100000);
  // Drops the first sound's 0.1 s, so that what is taken next can only come from after the change.
  heard.Take();
  ASSERT_TRUE(PlaySoundA(Sound(imageB), nullptr, kPlay));
  Advance(100000);
  std::vector<uint8_t> got = heard.Take();
  EXPECT_EQ(got, std::vector<uint8_t>(b.begin(), b.begin() + 17640));
  EXPECT_EQ(NullAudioVoiceCount(), 1);
}

TEST_F(PlaySound, NoStopLeavesABusySoundAlone) {
  std::vector<uint8_t> a = Pattern(176400, 1);
  std::vector<uint8_t> imageA = WaveImage(44100, 2, 16, a),
                       imageB = WaveImage(44100, 2, 16, Pattern(100));
  ASSERT_TRUE(PlaySoundA(Sound(imageA), nullptr, kPlay));
  // The refusal has to leave the first sound untouched: the bytes heard below still run from its
  // very beginning.
  EXPECT_FALSE(PlaySoundA(Sound(imageB), nullptr, kPlay | SND_NOSTOP));
  Advance(100000);
  EXPECT_EQ(heard.Take(), std::vector<uint8_t>(a.begin(), a.begin() + 17640));
}

TEST_F(PlaySound, SkipsOtherChunksAndTheirPadding) {
  std::vector<uint8_t> data = Pattern(4410 * 4);
  std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
  // The next chunk starts 8 + 3 + 1 bytes on. A walk that ignored the pad byte would look for the
  // next id one byte early and miss the format.
  PutChunk(body, "LIST", {1, 2, 3});  // odd size: one pad byte follows
  PutChunk(body, "fmt ", FormatChunk(44100, 2, 16));
  PutChunk(body, "fact", {0, 0, 0, 0});
  PutChunk(body, "data", data);
  std::vector<uint8_t> image;
  PutChunk(image, "RIFF", body);
  ASSERT_TRUE(PlaySoundA(Sound(image), nullptr, kPlay));
  Advance(1000000);
  EXPECT_EQ(heard.Take(), data);
}

TEST_F(PlaySound, DataIsCutToTheRiffSize) {
  // A data chunk that claims more than the file's size holds: only what lies inside is read.
  std::vector<uint8_t> data = Pattern(4000);
  std::vector<uint8_t> image = WaveImage(44100, 2, 16, data);
  // The image is 44 + 4000 bytes, so the field becomes 4044 - 8 - 1000 = 3036. The RIFF chunk then
  // ends at byte 3044, and 3000 bytes of data lie inside it.
  uint32_t riffSize = static_cast<uint32_t>(image.size() - 8 - 1000);
  std::memcpy(image.data() + 4, &riffSize, 4);
  uint32_t claimed = 1u << 30;
  // The data size stands at byte 40: 12 bytes of RIFF header and form type, 24 of format chunk, 4
  // of chunk id.
  std::memcpy(image.data() + 40, &claimed, 4);
  ASSERT_TRUE(PlaySoundA(Sound(image), nullptr, kPlay));
  Advance(1000000);
  EXPECT_EQ(heard.Take(), std::vector<uint8_t>(data.begin(), data.begin() + 3000));
}

struct RefusedCase {
  // Becomes part of the test's name, so it must be unique and hold no spaces or punctuation.
  const char* name;
  std::vector<uint8_t> image;
};

std::vector<RefusedCase> RefusedImages() {
  std::vector<uint8_t> data = Pattern(400);
  std::vector<RefusedCase> cases;
  // As long as a proper image, but without the RIFF id.
  cases.push_back({"AllZero", std::vector<uint8_t>(44 + 400, 0)});
  cases.push_back({"ThreeChannels", WaveImage(44100, 3, 16, data)});
  cases.push_back({"TwentyFourBits", WaveImage(44100, 2, 24, data)});
  cases.push_back({"NoRate", WaveImage(0, 2, 16, data)});
  std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
  PutChunk(body, "fmt ", FormatChunk(44100, 2, 16, 2));  // not PCM
  PutChunk(body, "data", data);
  std::vector<uint8_t> compressed;
  PutChunk(compressed, "RIFF", body);
  cases.push_back({"NotPcm", compressed});
  body = {'W', 'A', 'V', 'E'};
  PutChunk(body, "data", data);
  // Both chunks are valid here and only their order is wrong: the format is not yet known when the
  // data comes up.
  PutChunk(body, "fmt ", FormatChunk(44100, 2, 16));
  std::vector<uint8_t> dataFirst;
  PutChunk(dataFirst, "RIFF", body);
  cases.push_back({"DataBeforeFormat", dataFirst});
  body = {'W', 'A', 'V', 'E'};
  PutChunk(body, "fmt ", FormatChunk(44100, 2, 16));
  std::vector<uint8_t> noData;
  PutChunk(noData, "RIFF", body);
  cases.push_back({"NoData", noData});
  return cases;
}

class PlaySoundRefuses : public PlaySound, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(PlaySoundRefuses, ImagesItCannotPlay) {
  EXPECT_FALSE(PlaySoundA(Sound(GetParam().image), nullptr, kPlay));
  EXPECT_EQ(NullAudioVoiceCount(), 0);
  Advance(100000);
  EXPECT_TRUE(heard.Take().empty());
}

INSTANTIATE_TEST_SUITE_P(Images, PlaySoundRefuses, ::testing::ValuesIn(RefusedImages()),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(PlaySound, FileNamesAreNotServed) {
  // Without SND_MEMORY the string is a name, not an image.
  EXPECT_FALSE(PlaySoundA("kv.wav", nullptr, SND_ASYNC));
  EXPECT_EQ(NullAudioVoiceCount(), 0);
}

TEST_F(PlaySound, SynchronousPlayReturnsWhenTheSoundHasPlayed) {
  // The call blocks, so the test could not advance a virtual clock while it waits; real time has
  // to pass.
  NullClockUseVirtual(false);
  std::vector<uint8_t> data = Pattern(44100 * 4 / 10);  // 100 ms
  std::vector<uint8_t> image = WaveImage(44100, 2, 16, data);
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(PlaySoundA(Sound(image), nullptr, SND_SYNC | SND_MEMORY));
  auto took = std::chrono::steady_clock::now() - started;
  // 10 ms of slack under the sound's 100 ms; there is no upper limit, since a busy machine may
  // take longer.
  EXPECT_GE(took, std::chrono::milliseconds(90));
  EXPECT_EQ(heard.Take(), data);
}

}  // namespace
