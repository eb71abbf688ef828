// PlaySoundA on the SDL host: an image played from memory comes out of SDL's audio. SDL's disk
// driver writes what it plays to a file, which the test reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/mmsystem.h"
#include "tests/common/sdl_disk_audio.h"

namespace {

TEST(PlaySoundSdl, ImageFromMemoryReachesTheAudioDriver) {
  sSdlDiskAudio disk("playsound-sdl");

  // 0.25 s of a rising two-tone chord, 44.1 kHz 16-bit stereo, behind a 44-byte header.
  constexpr int kRate = 44100, kFrames = kRate / 4;
  std::vector<int16_t> pcm(kFrames * 2);
  for (int i = 0; i < kFrames; i++) {
    pcm[2 * i] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 440 * i / kRate) * i / kFrames);
    pcm[2 * i + 1] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 660 * i / kRate) * i / kFrames);
  }
  const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
  std::vector<uint8_t> image(44 + dataBytes);
  auto put = [&](size_t at, uint32_t value, int bytes) {
    for (int b = 0; b < bytes; b++) image[at + b] = static_cast<uint8_t>(value >> (8 * b));
  };
  std::memcpy(&image[0], "RIFF", 4);
  put(4, 36 + dataBytes, 4);
  std::memcpy(&image[8], "WAVEfmt ", 8);
  put(16, 16, 4);
  put(20, 1, 2);
  put(22, 2, 2);
  put(24, kRate, 4);
  put(28, kRate * 4, 4);
  put(32, 4, 2);
  put(34, 16, 2);
  std::memcpy(&image[36], "data", 4);
  put(40, dataBytes, 4);
  std::memcpy(&image[44], pcm.data(), dataBytes);

  if (!PlaySoundA(reinterpret_cast<LPCSTR>(image.data()), nullptr, SND_SYNC | SND_MEMORY))
    GTEST_SKIP() << "SDL has no disk audio driver here";
  PlaySoundA(nullptr, nullptr, SND_ASYNC | SND_MEMORY);

  const std::vector<int16_t> played = disk.TakePlayed();
  // The sound appears whole, after whatever silence the device played first.
  auto start = std::search(played.begin(), played.end(), pcm.begin() + 200, pcm.begin() + 264);
  ASSERT_NE(start, played.end()) << "the sound never reached the driver";
  start -= 200;
  ASSERT_GE(played.end() - start, static_cast<ptrdiff_t>(pcm.size()));
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), start));
}

}  // namespace
