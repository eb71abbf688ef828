// The show's music: the decoded WAVE image, its three failure messages with the line that says
// what is wrong, and its playback from memory on the null host.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "audio/file_stream.h"
#include "audio/mpeg.h"
#include "kv/music.h"
#include "platform/host/host.h"
#include "platform/host/null/host_null.h"
#include "platform/machine.h"
#include "tests/common/heard_audio.h"
#include "tools/musicgen/hits.h"

extern char** environ;

namespace {

const std::string kSong = std::string(VARNELLE_SOURCE_DIR) + "/assets/kv.mp3";
// One second of a 440 Hz sine, made with
//   sox -n -r 48000 -c 1 -b 16 tone.wav synth 1.0 sine 440 fade 0.01 1.0 0.05 vol 0.5
//   lame -t -m m -b 64 tone.wav tone_48k_mono.mp3
const std::string kShortMono48k =
    std::string(VARNELLE_SOURCE_DIR) + "/tests/sound/fixtures/tone_48k_mono.mp3";

uint32_t Read32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The whole decoded PCM of a file, read as a plain user of the library would.
std::vector<uint8_t> DecodeAll(const std::string& name) {
  sFileStream file;
  sMpegStream mp3;
  std::vector<uint8_t> pcm;
  if (file.Open(name.c_str(), sFileStream::kRandomRead) != 0) return pcm;
  if (mp3.Open(&file, nullptr, nullptr, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream) != 0)
    return pcm;
  uint8_t block[4608];
  while (int got = mp3.Read(block, sizeof block)) pcm.insert(pcm.end(), block, block + got);
  return pcm;
}

std::string DecodeAndCapture(const std::string& name) {
  testing::internal::CaptureStdout();
  DecodeMusic(name.c_str());
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

bool ImageIsEmpty() {
  for (uint8_t b : MusicImage)
    if (b) return false;
  return true;
}

class Music : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    ResetMusic();
    NullResetAudio();
    NullClockUseVirtual(true);
    heard.Listen();
  }
  void TearDown() override {
    ResetMusic();
    NullResetAudio();
    NullClockUseVirtual(false);
    ResetMachine();
  }
  static void Advance(int64_t microseconds) {
    NullClockAdvance(microseconds);
    NullAudioPump();
  }
  static const uint8_t* Pcm() { return MusicImage + kMusicHeaderBytes; }

  sHeardAudio heard;
};

TEST_F(Music, TheSongFillsTheWholeAreaBehindTheHeader) {
  EXPECT_EQ(DecodeAndCapture(kSong), "");
  const uint8_t* h = MusicImage;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h), 4), "RIFF");
  EXPECT_EQ(Read32(h + 4), 5884452u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 8), 8), "WAVEfmt ");
  EXPECT_EQ(Read32(h + 16), 16u);
  EXPECT_EQ(Read16(h + 20), 1);  // PCM
  EXPECT_EQ(Read16(h + 22), 2);
  EXPECT_EQ(Read32(h + 24), 44100u);
  EXPECT_EQ(Read32(h + 28), 176400u);
  EXPECT_EQ(Read16(h + 32), 4);
  EXPECT_EQ(Read16(h + 34), 16);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 36), 4), "data");
  EXPECT_EQ(Read32(h + 40), 5884416u);

  // The pieces lie end to end from the decoder's first byte; the song is longer than the area,
  // and what does not fit is cut.
  std::vector<uint8_t> all = DecodeAll(kSong);
  ASSERT_GT(all.size(), static_cast<size_t>(kMusicDataBytes));
  EXPECT_EQ(std::memcmp(Pcm(), all.data(), kMusicDataBytes), 0);
}

// The music is made against the show's clock: its hits fall where the first page, the cubes and
// the closing picture appear. An encoder delay left in the file, or a decoder that drops or adds
// a frame at the start, moves them off their frames.
TEST_F(Music, TheHitsLandOnTheFramesOfTheirScenes) {
  ASSERT_EQ(DecodeAndCapture(kSong), "");
  std::vector<std::vector<float>> channels(2, std::vector<float>(kMusicDataBytes / 4));
  for (size_t i = 0; i < channels[0].size(); i++)
    for (int c = 0; c < 2; c++)
      channels[c][i] = static_cast<int16_t>(Read16(Pcm() + 4 * i + 2 * c)) / 32768.0f;
  for (double scene : {2.0, 17.3, 24.0})
    EXPECT_NEAR(musicgen::FindHit(channels, 44100, scene), scene, 0.02)
        << "the hit at " << scene * 1000 << " ms";
}

TEST_F(Music, HeaderCarriesTheDecodedFormatAndTheRestStaysSilent) {
  EXPECT_EQ(DecodeAndCapture(kShortMono48k), "");
  const uint8_t* h = MusicImage;
  EXPECT_EQ(Read32(h + 4), 5884452u);
  EXPECT_EQ(Read16(h + 22), 1);
  EXPECT_EQ(Read32(h + 24), 48000u);
  EXPECT_EQ(Read32(h + 28), 96000u);
  EXPECT_EQ(Read16(h + 32), 2);
  EXPECT_EQ(Read16(h + 34), 16);
  EXPECT_EQ(Read32(h + 40), 5884416u);

  std::vector<uint8_t> all = DecodeAll(kShortMono48k);
  ASSERT_GT(all.size(), 48000u);  // about a second of mono
  ASSERT_LT(all.size(), static_cast<size_t>(kMusicDataBytes));
  EXPECT_EQ(std::memcmp(Pcm(), all.data(), all.size()), 0);
  size_t firstNonZero = kMusicDataBytes;
  for (size_t i = all.size(); i < static_cast<size_t>(kMusicDataBytes); i++)
    if (Pcm()[i]) {
      firstNonZero = i;
      break;
    }
  EXPECT_EQ(firstNonZero, static_cast<size_t>(kMusicDataBytes)) << "silence after the end";
}

struct FailureCase {
  const char* name;
  const char* message;
};

class MusicFailures : public Music, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(MusicFailures, PrintTheirMessageAndLeaveTheImageEmpty) {
  const FailureCase& c = GetParam();
  std::string file = kShortMono48k;
  // Named for this process: the cases run side by side, and each removes its file at the end.
  std::string junk = testing::TempDir() + "not_mpeg_audio_" + std::to_string(getpid()) + ".txt";
  if (std::string(c.name) == "MissingFile") file = testing::TempDir() + "no_such_music.mp3";
  if (std::string(c.name) == "NotMpegAudio") {
    FILE* f = std::fopen(junk.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 400; i++) std::fputs("This is a text, not a song. ", f);
    std::fclose(f);
    file = junk;
  }
  if (std::string(c.name) == "NoSoundDevice") Machine().waveOutOpenFails = true;

  EXPECT_EQ(DecodeAndCapture(file), c.message);
  EXPECT_TRUE(ImageIsEmpty());
  std::remove(junk.c_str());

  // The show then runs silent: the empty image plays as nothing.
  EXPECT_EQ(StartMusic(), 0);
  EXPECT_EQ(MusicPlaying, 1);
  EXPECT_EQ(NullAudioVoiceCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MusicFailures,
    ::testing::Values(FailureCase{"MissingFile", "Could not open input file\n"},
                      FailureCase{"NotMpegAudio", "Could not open audio mpeg\n"},
                      FailureCase{"NoSoundDevice", "Could not create output stream\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A kv.mp3 that is missing or bad: the fixed message on standard output, as before, and one
// line on standard error that names the file and its folder, says what is wrong, and that the
// show plays without music (from where the music ends, for a cut file).
struct TroubleCase {
  const char* name;
  const char* output;
  const char* problem;  // what standard error says between the place and the end
  const char* end;
};

class MusicTroubles : public Music, public ::testing::WithParamInterface<TroubleCase> {
 protected:
  void SetUp() override {
    Music::SetUp();
    folder = std::filesystem::temp_directory_path() /
             ("varnelle-music-" + std::to_string(getpid()) + "-" + GetParam().name);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    Music::TearDown();
  }
  // Writes kv.mp3 with these bytes into the folder.
  std::string Song(const std::vector<char>& bytes) {
    const std::string song = (folder / "kv.mp3").string();
    std::ofstream(song, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return song;
  }
  std::filesystem::path folder;
};

std::vector<char> FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<char> RandomBytes() {
  std::mt19937 random(15);
  std::vector<char> bytes(100000);
  for (char& b : bytes) b = static_cast<char>(random());
  return bytes;
}

// The first third of the show's song.
std::vector<char> CutSong() {
  std::vector<char> bytes = FileBytes(kSong);
  bytes.resize(bytes.size() / 3);
  return bytes;
}

TEST_P(MusicTroubles, SayWhatIsWrongAndThatTheShowPlaysWithoutMusic) {
  const TroubleCase& c = GetParam();
  const std::string which = c.name;
  std::string song = (folder / "kv.mp3").string();
  if (which == "Empty") song = Song({});
  if (which == "Random") song = Song(RandomBytes());
  if (which == "Cut") song = Song(CutSong());
  if (which == "NoSoundDevice") {
    song = Song(FileBytes(kShortMono48k));
    Machine().waveOutOpenFails = true;
  }

  testing::internal::CaptureStderr();
  EXPECT_EQ(DecodeAndCapture(song), c.output);
  const std::string errors = testing::internal::GetCapturedStderr();
  const std::string start =
      which == "NoSoundDevice" ? "Varnelle: " : "Varnelle: kv.mp3 in " + folder.string() + ": ";
  EXPECT_EQ(errors.substr(0, start.size() + std::strlen(c.problem)), start + c.problem) << errors;
  const std::string end = std::string(c.end) + "\n";
  ASSERT_GE(errors.size(), end.size());
  EXPECT_EQ(errors.substr(errors.size() - end.size()), end) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_EQ(ImageIsEmpty(), which != "Cut");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MusicTroubles,
    ::testing::Values(
        TroubleCase{"Missing", "Could not open input file\n", "there is no such file",
                    "; the show plays without music."},
        TroubleCase{"Empty", "Could not open audio mpeg\n", "the file is empty",
                    "; the show plays without music."},
        TroubleCase{"Random", "Could not open audio mpeg\n",
                    "it holds no MPEG audio that can be decoded",
                    "; the show plays without music."},
        TroubleCase{"Cut", "", "the music ends after 11.",
                    ", not 33.4 s (is it cut short?); the show plays without music from there."},
        TroubleCase{"NoSoundDevice", "Could not create output stream\n",
                    "no sound output could be opened", "; the show plays without music."}),
    [](const ::testing::TestParamInfo<TroubleCase>& info) { return std::string(info.param.name); });

// The whole show, recorded on the null host, with each bad kv.mp3: it says why it has no music
// and plays on to the end, status 0.
TEST_P(MusicTroubles, TheRecordedShowPlaysOnWithoutMusic) {
  const TroubleCase& c = GetParam();
  const std::string which = c.name;
  if (which == "NoSoundDevice") GTEST_SKIP() << "the recorder needs no sound device";
  const std::string recorder = std::string(VARNELLE_RUN_DIR) + "/varnelle-capture";
  if (access(recorder.c_str(), X_OK) != 0) GTEST_SKIP() << "varnelle-capture is not built";
  std::filesystem::copy_file(std::string(VARNELLE_RUN_DIR) + "/k19.dat", folder / "k19.dat");
  if (which == "Empty") Song({});
  if (which == "Random") Song(RandomBytes());
  if (which == "Cut") Song(CutSong());

  int pipe[2];
  ASSERT_EQ(pipe2(pipe, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 2);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const std::string data = folder.string(), out = (folder / "out").string();
  const char* arguments[] = {recorder.c_str(), "--at",  "500",       "--data",
                             data.c_str(),     "--out", out.c_str(), nullptr};
  pid_t child;
  ASSERT_EQ(posix_spawn(&child, recorder.c_str(), &actions, nullptr,
                        const_cast<char* const*>(arguments), environ),
            0);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe[1]);
  std::string errors;
  char buffer[4096];
  for (ssize_t got; (got = read(pipe[0], buffer, sizeof buffer)) > 0;) errors.append(buffer, got);
  close(pipe[0]);
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << errors;
  const size_t line = errors.find("Varnelle: kv.mp3 in " + data + ": " + c.problem);
  ASSERT_NE(line, std::string::npos) << errors;
  EXPECT_TRUE(errors.substr(line, errors.find('\n', line) - line).ends_with(c.end)) << errors;
  EXPECT_TRUE(std::filesystem::exists(folder / "out" / "000500.png"));
  // The sound over the recording, from show time 0 to the end of the frame at 500 ms: silence
  // when no music played at all (a cut file plays what it holds).
  std::ifstream wav(folder / "out" / "sound.wav", std::ios::binary);
  const std::vector<char> sound{std::istreambuf_iterator<char>(wav), {}};
  ASSERT_GT(sound.size(), 44u + 44100 * 4 / 2) << "no sound.wav of half a second";
  EXPECT_LT(sound.size(), 44u + 44100 * 4 * 6 / 10);
  if (which != "Cut")
    EXPECT_TRUE(std::all_of(sound.begin() + 44, sound.end(), [](char b) { return b == 0; }));
}

TEST_F(Music, StartMusicOnEveryFrameStartsItOnce) {
  ASSERT_EQ(DecodeAndCapture(kShortMono48k), "");
  EXPECT_EQ(MusicPlaying, 0);
  std::vector<uint8_t> played;
  for (int frame = 0; frame < 6; frame++) {
    EXPECT_EQ(StartMusic(), 0);
    Advance(50000);
    std::vector<uint8_t> got = heard.Take();
    played.insert(played.end(), got.begin(), got.end());
  }
  EXPECT_EQ(MusicPlaying, 1);
  EXPECT_EQ(NullAudioVoiceCount(), 1);
  ASSERT_EQ(played.size(), 6u * 4800);  // 300 ms of 48 kHz mono, without a restart
  EXPECT_EQ(std::memcmp(played.data(), Pcm(), played.size()), 0);
}

TEST_F(Music, StopThenStartPlaysFromTheBeginning) {
  ASSERT_EQ(DecodeAndCapture(kShortMono48k), "");
  StartMusic();
  Advance(200000);
  heard.Take();
  StopMusic();
  EXPECT_EQ(MusicPlaying, 0);
  Advance(100000);
  EXPECT_TRUE(heard.Take().empty()) << "stopped";
  StartMusic();
  Advance(100000);
  std::vector<uint8_t> again = heard.Take();
  ASSERT_EQ(again.size(), 9600u);
  EXPECT_EQ(std::memcmp(again.data(), Pcm(), again.size()), 0);
}

}  // namespace
