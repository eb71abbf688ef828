// PlaySoundA on the SDL host: an image played from memory comes out of SDL's audio. SDL's disk
// driver writes what it plays to a file, which the test reads back. The device is opened once
// per run: sounds that follow each other, in any format, all reach the one file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/mmsystem.h"
#include "tests/common/sdl_disk_audio.h"
#include "tools/bytekit/bytekit.h"

namespace {

// A WAVE image of 16-bit PCM behind a 44-byte header.
std::vector<uint8_t> WaveImage(const std::vector<int16_t>& pcm, int rate, int channels) {
  const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
  std::vector<uint8_t> image =
      bytekit::WaveHeader({bytekit::kWavePcm, channels, rate, 16}, dataBytes);
  image.resize(image.size() + dataBytes);
  std::memcpy(&image[image.size() - dataBytes], pcm.data(), dataBytes);
  return image;
}

// frames of a stereo chord (left, right in Hz) that swells from nothing.
std::vector<int16_t> Chord(int rate, int frames, double left, double right) {
  std::vector<int16_t> pcm(frames * 2);
  for (int i = 0; i < frames; i++) {
    const double swell = 9000.0 * i / frames;
    pcm[2 * i] = static_cast<int16_t>(swell * std::sin(2 * M_PI * left * i / rate));
    pcm[2 * i + 1] = static_cast<int16_t>(swell * std::sin(2 * M_PI * right * i / rate));
  }
  return pcm;
}

bool Play(const std::vector<uint8_t>& image) {
  return PlaySoundA(reinterpret_cast<LPCSTR>(image.data()), nullptr, SND_SYNC | SND_MEMORY);
}

// Where the sound starts in what was played, found by a stretch from its middle; end() if not.
std::vector<int16_t>::const_iterator Find(const std::vector<int16_t>& played,
                                          const std::vector<int16_t>& pcm,
                                          std::vector<int16_t>::const_iterator from) {
  auto start = std::search(from, played.end(), pcm.begin() + 200, pcm.begin() + 264);
  return start == played.end() ? start : start - 200;
}

TEST(PlaySoundSdl, ImageFromMemoryReachesTheAudioDriver) {
  sSdlDiskAudio disk("playsound-sdl");
  const std::vector<int16_t> pcm = Chord(44100, 44100 / 4, 440, 660);

  if (!Play(WaveImage(pcm, 44100, 2))) GTEST_SKIP() << "SDL has no disk audio driver here";
  PlaySoundA(nullptr, nullptr, SND_ASYNC | SND_MEMORY);

  const std::vector<int16_t> played = disk.TakePlayed();
  // The sound appears whole, after whatever silence the device played first.
  auto start = Find(played, pcm, played.begin());
  ASSERT_NE(start, played.end()) << "the sound never reached the driver";
  ASSERT_GE(played.end() - start, static_cast<ptrdiff_t>(pcm.size()));
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), start));
}

TEST(PlaySoundSdl, SoundsOneAfterAnotherAllReachTheOneDevice) {
  sSdlDiskAudio disk("playsound-sdl-twice");
  const std::vector<int16_t> first = Chord(44100, 44100 / 5, 440, 660);
  const std::vector<int16_t> second = Chord(44100, 44100 / 5, 550, 330);

  if (!Play(WaveImage(first, 44100, 2))) GTEST_SKIP() << "SDL has no disk audio driver here";
  PlaySoundA(nullptr, nullptr, SND_ASYNC | SND_MEMORY);  // stops it: the voice goes
  ASSERT_TRUE(Play(WaveImage(second, 44100, 2)));
  ASSERT_TRUE(Play(WaveImage(first, 44100, 2)));  // a new sound stops the last one

  const std::vector<int16_t> played = disk.TakePlayed();
  auto a = Find(played, first, played.begin());
  ASSERT_NE(a, played.end()) << "the first sound was lost";
  ASSERT_GE(played.end() - a, static_cast<ptrdiff_t>(first.size()));
  EXPECT_TRUE(std::equal(first.begin(), first.end(), a));
  auto b = Find(played, second, a + first.size());
  ASSERT_NE(b, played.end()) << "the second sound is not behind the first";
  EXPECT_TRUE(std::equal(second.begin(), second.end(), b));
  auto c = Find(played, first, b + second.size());
  ASSERT_NE(c, played.end()) << "the third sound is not behind the second";
  EXPECT_TRUE(std::equal(first.begin(), first.end(), c));
}

// The device keeps the format of the first sound; a later one in another format is converted.
TEST(PlaySoundSdl, ASoundInAnotherFormatIsConvertedToTheDevices) {
  sSdlDiskAudio disk("playsound-sdl-convert");
  std::vector<int16_t> click(2205, 0);  // 0.1 s of silence at 22050 Hz, mono
  std::vector<uint8_t> first = WaveImage(click, 22050, 1);
  if (!Play(first)) GTEST_SKIP() << "SDL has no disk audio driver here";

  // 0.5 s of 1 kHz at 44.1 kHz stereo, the same on both sides, at full strength throughout.
  constexpr int kRate = 44100, kFrames = kRate / 2;
  std::vector<int16_t> tone(kFrames * 2);
  for (int i = 0; i < kFrames; i++)
    tone[2 * i] = tone[2 * i + 1] =
        static_cast<int16_t>(10000 * std::sin(2 * M_PI * 1000.0 * i / kRate));
  const std::vector<uint8_t> image = WaveImage(tone, kRate, 2);
  ASSERT_TRUE(PlaySoundA(reinterpret_cast<LPCSTR>(image.data()), nullptr, SND_ASYNC | SND_MEMORY));
  std::this_thread::sleep_for(std::chrono::milliseconds(900));  // played, and then idle a while
  PlaySoundA(nullptr, nullptr, SND_ASYNC | SND_MEMORY);

  // The file is 22050 Hz mono: the tone is 0.5 s of it with about 1000 rises through zero, and
  // after it, while the sound is over but not yet stopped, silence.
  const std::vector<int16_t> played = disk.TakePlayed();
  auto loud = [](int16_t s) { return std::abs(s) > 5000; };
  auto begin = std::find_if(played.begin(), played.end(), loud);
  ASSERT_NE(begin, played.end()) << "the converted tone never reached the driver";
  auto end = std::find_if(played.rbegin(), played.rend(), loud).base();
  const double seconds = static_cast<double>(end - begin) / 22050;
  EXPECT_NEAR(seconds, 0.5, 0.01);
  int rises = 0;
  for (auto s = begin; s + 1 < end; ++s) rises += *s < 0 && s[1] >= 0;
  EXPECT_NEAR(rises, 500, 5);
  const auto after = end + 64;  // the last rounds of the tone
  ASSERT_GT(played.end() - after, 22050 / 5);
  EXPECT_TRUE(std::all_of(after, after + 22050 / 5, [](int16_t s) { return s == 0; }));
}

}  // namespace
