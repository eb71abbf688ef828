// sWaveOutStream on the SDL host: a short tone written to it comes out of SDL's audio. SDL's
// disk driver writes what it plays to a file, which the test reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/waveout_stream.h"
#include "tests/common/sdl_disk_audio.h"

namespace {

TEST(WaveOutSdl, ToneReachesTheAudioDriver) {
  sSdlDiskAudio disk("waveout-sdl");

  // 0.3 s of a 441 Hz tone at 22050 Hz, 16-bit mono, in buffers of 0.1 s.
  constexpr int kRate = 22050, kFrames = 2205, kBuffers = 3;
  std::vector<int16_t> tone(kFrames * kBuffers);
  for (size_t i = 0; i < tone.size(); i++)
    tone[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 441 * i / kRate));

  sWaveOutStream out;
  if (out.Open(kRate, 0, 1, kFrames, 4) != 0) GTEST_SKIP() << "SDL has no disk audio driver here";
  const int bytes = static_cast<int>(tone.size() * sizeof(int16_t));
  EXPECT_EQ(out.Write(tone.data(), bytes), bytes);
  EXPECT_EQ(out.Close(), 0);  // drains: every buffer has played

  const std::vector<int16_t> played = disk.TakePlayed();
  // The tone appears whole, after whatever silence the device played first.
  auto start = std::search(played.begin(), played.end(), tone.begin(), tone.begin() + 64);
  ASSERT_NE(start, played.end()) << "the tone never reached the driver";
  ASSERT_GE(played.end() - start, static_cast<ptrdiff_t>(tone.size()));
  EXPECT_TRUE(std::equal(tone.begin(), tone.end(), start));
}

}  // namespace
