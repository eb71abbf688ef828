// The committed kv.mp3 against what it is mixed to: decoded as the show decodes it (the
// library's defaults), it meets every target that musicmeasure prints, and it is what the
// committed generator makes, so the tune's stem the generator renders here is the tune in it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/file_stream.h"
#include "audio/mpeg.h"
#include "tools/musicgen/balance.h"
#include "tools/musicgen/figures.h"
#include "tools/musicgen/mix.h"
#include "tools/musicgen/score.h"

namespace {

const std::string kSong = std::string(VARNELLE_SOURCE_DIR) + "/assets/kv.mp3";
// Every decoded sample frame of the song, as floats per channel.
musicgen::sChannels DecodeSong(int& rate) {
  sFileStream file;
  sMpegStream mp3;
  int stereo = 0;
  musicgen::sChannels channels;
  if (file.Open(kSong.c_str(), sFileStream::kRandomRead) != 0) return channels;
  if (mp3.Open(&file, &rate, &stereo, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream) != 0)
    return channels;
  const int count = stereo ? 2 : 1;
  channels.assign(count, {});
  int16_t block[2304];
  while (int got = mp3.Read(block, sizeof block))
    for (int i = 0; i < got / 2; i++) channels[i % count].push_back(block[i] / 32768.0f);
  return channels;
}

class MusicFigures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    song = new musicgen::sChannels(DecodeSong(rate));
    piece = new musicgen::sMix(musicgen::kPieceSeconds);
    master = musicgen::ComposePiece(*piece);
  }
  static void TearDownTestSuite() {
    delete song;
    delete piece;
  }
  static const musicgen::sTrack* Track(const std::string& name) {
    for (const musicgen::sTrack& t : piece->Tracks())
      if (t.name == name) return &t;
    return nullptr;
  }
  static musicgen::sChannels* song;
  static musicgen::sMix* piece;
  static musicgen::sMasterSettings master;
  static int rate;
};
musicgen::sChannels* MusicFigures::song = nullptr;
musicgen::sMix* MusicFigures::piece = nullptr;
musicgen::sMasterSettings MusicFigures::master;
int MusicFigures::rate = 0;

TEST_F(MusicFigures, TheSongMeetsEveryTarget) {
  ASSERT_EQ(song->size(), 2u);
  ASSERT_EQ(rate, 44100);
  const musicgen::sTrack* tune = Track("tune");
  ASSERT_NE(tune, nullptr);
  std::vector<float> stem = musicgen::FoldToMono({tune->left, tune->right});
  for (float& s : stem) s *= tune->gain;
  const musicgen::sMusicFigures figures = musicgen::MeasureMusic(*song, rate, &stem);
  ASSERT_EQ(figures.sections.size(), std::size(musicgen::kSections));
  const std::vector<musicgen::sTarget> targets = musicgen::CheckTargets(figures);
  EXPECT_EQ(targets.size(), 9u);
  for (const musicgen::sTarget& t : targets)
    EXPECT_TRUE(t.met) << t.what << ": " << t.value << ", wanted " << t.wanted;
  // The tune's notes over the logos, recovered from its stem: all 24 of the score's.
  EXPECT_EQ(figures.tune.notes.size(), 24u);
}

// The generator's own rendering lies under the decoded song, sample for sample (the generator
// drops what the codec delays): a kv.mp3 encoded from another version of the score does not.
// The encoder's low-pass takes a little of the top.
TEST_F(MusicFigures, TheSongIsWhatTheGeneratorMakes) {
  ASSERT_EQ(song->size(), 2u);
  const std::vector<float> rendered = piece->Render(master);
  for (int c = 0; c < 2; c++) {
    SCOPED_TRACE(c);
    double both = 0.0, made = 0.0, heard = 0.0;
    for (size_t i = 2 * size_t(rate); i < 30 * size_t(rate); i++) {
      const double x = rendered[2 * i + c], y = (*song)[c][i];
      both += x * y;
      made += x * x;
      heard += y * y;
    }
    EXPECT_GT(both / std::sqrt(made * heard), 0.99);
    EXPECT_NEAR(10.0 * std::log10(heard / made), 0.0, 0.5);
  }
}

}  // namespace
