/*
 * Checks the two conversions of the web host: frames of several pixel formats into 32-bit RGBA,
 * and queued sound into blocks of stereo floats. The picture tests build a small frame by hand,
 * convert it and split each resulting pixel into channels for comparison. The sound tests push raw
 * sample bytes into a voice's queue and mix a few frames out of it. A voice carries its position
 * and its unfinished input from one mix to the next, so the pushes and mixes of a test depend on
 * their order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/host/web/host_web_frames.h"

namespace {

struct sRgba {
  uint8_t r, g, b, a;
  bool operator==(const sRgba&) const = default;
};

// Red is the lowest byte: 0xFF030201 gives (1, 2, 3, 255).
sRgba Unpack(uint32_t pixel) {
  return {uint8_t(pixel), uint8_t(pixel >> 8), uint8_t(pixel >> 16), uint8_t(pixel >> 24)};
}

std::ostream& operator<<(std::ostream& out, const sRgba& c) {
  // The casts make the channels print as numbers; a uint8_t would go to the stream as a character.
  return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

// ---- pictures ----

TEST(WebFrameToRgba, EightBitFramesGoThroughTheirPaletteRowByRow) {
  uint8_t palette[256][4] = {};
  palette[1][0] = 10, palette[1][1] = 20, palette[1][2] = 30, palette[1][3] = 99;
  palette[255][0] = 255, palette[255][1] = 128, palette[255][2] = 1;
  // Two rows of two pixels, with a pitch of three bytes: the third byte of a row is not shown.
  const uint8_t pixels[] = {1, 255, 7, 255, 0, 7};
  sHostFrame frame = {};
  frame.width = 2, frame.height = 2, frame.bitsPerPixel = 8, frame.pitch = 3;
  frame.pixels = pixels;
  frame.palette = &palette[0][0];
  uint32_t out[4];
  WebFrameToRgba(frame, out);
  EXPECT_EQ(Unpack(out[0]), (sRgba{10, 20, 30, 255}));  // the flags byte is no alpha
  EXPECT_EQ(Unpack(out[1]), (sRgba{255, 128, 1, 255}));
  // The second row starts at byte 3, which holds 255. Ignoring the pitch would read the hidden 7
  // at byte 2, whose palette entry is black.
  EXPECT_EQ(Unpack(out[2]), (sRgba{255, 128, 1, 255}));
  EXPECT_EQ(Unpack(out[3]), (sRgba{0, 0, 0, 255}));
}

struct sDirectCase {
  const char* name;
  int32_t bits;
  uint32_t red, green, blue;
  uint32_t pixel;
  sRgba expected;
};

// GoogleTest finds this by the argument's type and shows the case's name instead of the bytes of
// the struct.
void PrintTo(const sDirectCase& c, std::ostream* out) { *out << c.name; }

class WebFrameDirectColour : public testing::TestWithParam<sDirectCase> {};

TEST_P(WebFrameDirectColour, ScalesEachChannelToEightBits) {
  const sDirectCase& c = GetParam();
  uint8_t bytes[8] = {};
  // Lays the pixel out lowest byte first, as many bytes as the format has: 0x302010 at 24 bits
  // becomes 10 20 30.
  for (int i = 0; i < c.bits / 8; i++) bytes[i] = uint8_t(c.pixel >> (8 * i));
  sHostFrame frame = {};
  frame.width = 1, frame.height = 1, frame.bitsPerPixel = c.bits, frame.pitch = 8;
  frame.redMask = c.red, frame.greenMask = c.green, frame.blueMask = c.blue;
  frame.pixels = bytes;
  uint32_t out = 0;
  WebFrameToRgba(frame, &out);
  EXPECT_EQ(Unpack(out), c.expected);
}

// The case names become part of the test names, so they must differ from each other and keep to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, WebFrameDirectColour,
    testing::Values(
        sDirectCase{"Red565", 16, 0xF800, 0x07E0, 0x001F, 0xF800, {255, 0, 0, 255}},
        sDirectCase{"Green565", 16, 0xF800, 0x07E0, 0x001F, 0x07E0, {0, 255, 0, 255}},
        sDirectCase{"Blue565", 16, 0xF800, 0x07E0, 0x001F, 0x001F, {0, 0, 255, 255}},
        // The top bits repeat downwards: 10000 is 10000100, 100000 is 10000010.
        sDirectCase{"Middle565", 16, 0xF800, 0x07E0, 0x001F, 0x8410, {132, 130, 132, 255}},
        sDirectCase{"White555", 16, 0x7C00, 0x03E0, 0x001F, 0x7FFF, {255, 255, 255, 255}},
        sDirectCase{"TopBitIgnored555", 16, 0x7C00, 0x03E0, 0x001F, 0x8000, {0, 0, 0, 255}},
        sDirectCase{"Bytes24", 24, 0xFF0000, 0x00FF00, 0x0000FF, 0x302010, {0x30, 0x20, 0x10, 255}},
        sDirectCase{
            "Unused32", 32, 0xFF0000, 0x00FF00, 0x0000FF, 0xAB302010, {0x30, 0x20, 0x10, 255}},
        sDirectCase{
            "Swapped32", 32, 0x0000FF, 0x00FF00, 0xFF0000, 0x00302010, {0x10, 0x20, 0x30, 255}}),
    [](const testing::TestParamInfo<sDirectCase>& info) { return std::string(info.param.name); });

// ---- sound ----

int Done;
void CountDone(void*) { Done++; }

class WebVoiceTest : public testing::Test {
 protected:
  // The counter is shared by all tests in the process, so each starts it afresh.
  void SetUp() override { Done = 0; }

  // Mixes `frames` frames of the voice into a fresh block.
  static std::vector<float> Mix(sWebVoice& voice, int32_t frames, int32_t rate) {
    // Two floats a frame, zeroed first because a voice adds to what the block already holds.
    std::vector<float> out(size_t(frames) * 2, 0.0f);
    voice.MixInto(out.data(), frames, rate);
    return out;
  }
};

TEST_F(WebVoiceTest, StereoAtTheOutputRatePlaysFrameByFrameAndEndsItsChunkOnce) {
  sWebVoice voice({44100, 2, 16});
  const int16_t samples[] = {16384, -16384, 8192, -8192, 32767, -32768};
  voice.queue.Push(samples, sizeof samples, CountDone, nullptr);
  const std::vector<float> out = Mix(voice, 4, 44100);
  // One frame late: each output frame is the voice's frame before it.
  const std::vector<float> expected = {0, 0, 0.5f, -0.5f, 0.25f, -0.25f, 32767 / 32768.0f, -1};
  // Exact equality works here: samples are divided by 32768, a power of two, so 16384 is 0.5
  // without rounding.
  EXPECT_EQ(out, expected);
  EXPECT_EQ(voice.queue.Played(), int64_t(sizeof samples));
  EXPECT_EQ(voice.queue.Pending(), 0);
  EXPECT_EQ(Done, 1);
  // The queue is empty by now, and a chunk already reported must not be reported again.
  Mix(voice, 4, 44100);
  EXPECT_EQ(Done, 1);
}

TEST_F(WebVoiceTest, EightBitMonoIsCentredAndPlaysOnBothChannels) {
  sWebVoice voice({8000, 1, 8});
  const uint8_t samples[] = {128, 192, 0};
  voice.queue.Push(samples, sizeof samples, nullptr, nullptr);
  const std::vector<float> out = Mix(voice, 4, 8000);
  // 8-bit samples are unsigned around 128: 192 gives (192 - 128) / 128 = 0.5 and 0 gives -1. The
  // first pair is the one-frame delay.
  const std::vector<float> expected = {0, 0, 0, 0, 0.5f, 0.5f, -1, -1};
  EXPECT_EQ(out, expected);
}

TEST_F(WebVoiceTest, ADryQueuePlaysSilenceAndTakesNothingAhead) {
  sWebVoice voice({44100, 2, 16});
  const int16_t samples[] = {1000, 1000};
  voice.queue.Push(samples, sizeof samples, CountDone, nullptr);
  std::vector<float> out = Mix(voice, 256, 44100);
  // Only the 4 bytes that were there count as played, not the 1024 that 256 frames would take.
  EXPECT_EQ(voice.queue.Played(), 4);
  EXPECT_EQ(Done, 1);
  out = Mix(voice, 256, 44100);
  for (float sample : out) EXPECT_EQ(sample, 0.0f);
  // What comes later plays from where the voice stands, not skipped for the time it was dry.
  const int16_t more[] = {-16384, 16384};
  voice.queue.Push(more, sizeof more, nullptr, nullptr);
  out = Mix(voice, 2, 44100);
  // Index 2 is the left channel of the second output frame; the first still belongs to the silence
  // before.
  EXPECT_EQ(out[2], -0.5f);
  EXPECT_EQ(out[3], 0.5f);
}

TEST_F(WebVoiceTest, AFrameSplitBetweenChunksKeepsItsChannelsApart) {
  sWebVoice voice({44100, 2, 16});
  const int16_t samples[] = {8192, -8192, 16384, -16384};
  const auto* bytes = reinterpret_cast<const uint8_t*>(samples);
  // The first frame and half of the second; the block wants both.
  voice.queue.Push(bytes, 6, nullptr, nullptr);
  std::vector<float> out = Mix(voice, 2, 44100);
  EXPECT_EQ(out[2], 0.25f);
  EXPECT_EQ(out[3], -0.25f);
  // All 6 bytes are taken, so the voice has to keep the lone left sample until its right one
  // arrives.
  EXPECT_EQ(voice.queue.Played(), 6);
  // The rest of the second frame comes with the next chunk.
  voice.queue.Push(bytes + 6, 2, nullptr, nullptr);
  out = Mix(voice, 2, 44100);
  // Had the kept half been lost, -16384 would have landed on the left channel.
  EXPECT_EQ(out[2], 0.5f);
  EXPECT_EQ(out[3], -0.5f);
  EXPECT_EQ(voice.queue.Played(), 8);
}

TEST_F(WebVoiceTest, AVoiceAtHalfTheRateIsInterpolatedAndTakesHalfAsMuch) {
  sWebVoice voice({22050, 1, 16});
  std::vector<int16_t> samples(100);
  for (size_t i = 0; i < samples.size(); i++) samples[i] = int16_t(i * 100);
  voice.queue.Push(samples.data(), int32_t(samples.size() * 2), nullptr, nullptr);
  const std::vector<float> out = Mix(voice, 100, 44100);
  // 100 output frames at twice the voice's rate use 50 of its frames of 2 bytes, so half the
  // queued 200 bytes remain.
  EXPECT_EQ(voice.queue.Played(), 50 * 2);
  // Every other output frame lies halfway between two voice frames.
  for (int i = 2; i < 100; i++) {
    // Output frame 5 is at voice frame 1.5, between 100 and 200, so it must be 150 / 32768.
    const float at = (i - 2) / 2.0f;  // the voice frame, counting the one-frame delay
    EXPECT_NEAR(out[2 * i], at * 100 / 32768, 1e-6) << "frame " << i;
    EXPECT_EQ(out[2 * i], out[2 * i + 1]);
  }
}

TEST_F(WebVoiceTest, VoicesAddUp) {
  sWebVoice a({44100, 1, 16}), b({44100, 1, 16});
  const int16_t quarter[] = {8192, 8192};
  a.queue.Push(quarter, sizeof quarter, nullptr, nullptr);
  b.queue.Push(quarter, sizeof quarter, nullptr, nullptr);
  // One block for both voices, where Mix would start a new one for each: 0.25 + 0.25 = 0.5.
  std::vector<float> out(4, 0.0f);
  a.MixInto(out.data(), 2, 44100);
  b.MixInto(out.data(), 2, 44100);
  EXPECT_EQ(out[2], 0.5f);
  EXPECT_EQ(out[3], 0.5f);
}

}  // namespace
