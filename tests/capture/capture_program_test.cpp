// varnelle-capture as users run it: its command line, and the real show recorded from the
// folder the build puts the data files in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_folder.h"

extern char** environ;

namespace {

// The words of a command line, split at spaces (the tests' paths hold none).
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Runs a program found on PATH or by its path, with its output into the two files; its exit
// status, -1 when it could not run or a signal ended it.
int Spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t child;
  const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return -1;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Installed(const std::string& program) {
  return Spawn({program, "-version"}, "/dev/null", "/dev/null") == 0;
}

struct sRun {
  int status;
  std::string out, err;
};

class CaptureProgram : public testing::Test {
 protected:
  void SetUp() override { folder = FreshTestFolder("varnelle-capture-program-"); }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::string Slurp(const std::filesystem::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  sRun Run(const std::string& arguments) const {
    const std::string out = (folder / "stdout").string(), err = (folder / "stderr").string();
    std::vector<std::string> args = Words(arguments);
    args.insert(args.begin(), CAPTURE);
    const int status = Spawn(args, out, err);
    return {status, Slurp(out), Slurp(err)};
  }

  std::filesystem::path folder;
};

TEST_F(CaptureProgram, AnswersHelpAndRefusesAWrongLineInOneLine) {
  sRun help = Run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: varnelle-capture", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  sRun wrong = Run("--at 1000 --bogus");
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err, "varnelle-capture: unknown option --bogus (try --help)\n");
  EXPECT_EQ(wrong.out, "");
  EXPECT_EQ(Run("--at 1000").status, 2);
}

TEST_F(CaptureProgram, RecordsTheShowWithTheSoundUpToTheLastStill) {
  const std::filesystem::path shots = folder / "shots";
  sRun run = Run("--data " VARNELLE_RUN_DIR " --at 1000,20000 --out " + shots.string());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(shots / "001000.png"));
  EXPECT_TRUE(std::filesystem::exists(shots / "020000.png"));
  if (!std::filesystem::exists(std::filesystem::path(VARNELLE_RUN_DIR) / "kv.mp3"))
    GTEST_SKIP() << "no kv.mp3 in the run folder: the show plays no sound";
  const std::string wav = Slurp(shots / "sound.wav");
  ASSERT_GE(wav.size(), 44u);
  auto word = [&](size_t at) {
    return uint32_t(uint8_t(wav[at]) | uint8_t(wav[at + 1]) << 8 | uint8_t(wav[at + 2]) << 16 |
                    uint32_t(uint8_t(wav[at + 3])) << 24);
  };
  const uint32_t rate = word(24), block = word(32) & 0xFFFF;
  // From show time 0 to the end of the frame at 20000 ms, the 1201st at 60 per second.
  const uint64_t frames = uint64_t(20016667.0 * rate / 1e6);
  EXPECT_EQ(word(40), frames * block);
  EXPECT_EQ(wav.size(), 44 + frames * block);
}

TEST_F(CaptureProgram, TheRawFrameAtOneSecondIsTheFadesUniformGrey) {
  sRun run = Run("--data " VARNELLE_RUN_DIR " --at 1000 --raw");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.out.size(), 640u * 480u * 3u);
  const uint8_t grey = uint8_t(run.out[0]);
  EXPECT_GT(grey, 100);
  EXPECT_LT(grey, 150);
  EXPECT_EQ(run.out.find_first_not_of(char(grey)), std::string::npos);
}

TEST_F(CaptureProgram, AShowWithoutItsDataFailsWithItsMessage) {
  sRun missing = Run("--data " + (folder / "nowhere").string() + " --at 0 --raw");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err.rfind("varnelle-capture: cannot run from ", 0), 0u) << missing.err;
  std::filesystem::create_directories(folder / "empty");
  sRun empty = Run("--data " + (folder / "empty").string() + " --at 0 --raw");
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.err.find("could not open file"), std::string::npos) << empty.err;
  // And how to point at the data.
  EXPECT_NE(empty.err.find("with --data DIR\n"), std::string::npos) << empty.err;
  EXPECT_EQ(empty.out, "");
}

// The whole show as one finished video: every frame at 60 per second, and the music. (The
// scaling's arguments are checked on their own: a scaled video takes four times as long.)
TEST_F(CaptureProgram, MakesAVideoOfTheWholeShowWithItsMusic) {
  if (!Installed("ffmpeg") || !Installed("ffprobe"))
    GTEST_SKIP() << "ffmpeg and ffprobe are needed to make and read the video";
  const std::string video = (folder / "show.mp4").string();
  sRun run = Run("--data " VARNELLE_RUN_DIR " --video " + video);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string probed = (folder / "probe").string();
  ASSERT_EQ(Spawn({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                   "format=duration:stream=codec_type,codec_name,width,height,r_frame_rate,"
                   "nb_read_frames",
                   "-of", "default=noprint_wrappers=1", video},
                  probed, "/dev/null"),
            0);
  const std::string probe = Slurp(probed);
  for (const char* line : {"codec_name=h264\ncodec_type=video\n", "width=640\n", "height=480\n",
                           "r_frame_rate=60/1\n", "nb_read_frames=2160\n", "duration=36.000000\n"})
    EXPECT_NE(probe.find(line), std::string::npos) << line << " not in\n" << probe;
  if (!std::filesystem::exists(std::filesystem::path(VARNELLE_RUN_DIR) / "kv.mp3"))
    GTEST_SKIP() << "no kv.mp3 in the run folder: the show plays no sound";
  EXPECT_NE(probe.find("codec_name=aac\ncodec_type=audio\n"), std::string::npos) << probe;
}

// An encoder that gives up at once: the frames cannot be written, which is said, and no video
// is left behind.
TEST_F(CaptureProgram, AnEncoderThatFailsEndsTheRecordingWithTheReason) {
  {
    std::ofstream fake(folder / "ffmpeg");
    fake << "#!/bin/sh\nexit 3\n";
  }
  std::filesystem::permissions(folder / "ffmpeg", std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  const std::string saved = path ? path : "";
  setenv("PATH", (folder.string() + ":" + saved).c_str(), 1);
  sRun run = Run("--data " VARNELLE_RUN_DIR " --video " + (folder / "show.mp4").string());
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "varnelle-capture: cannot write the frames to ffmpeg: Broken pipe\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "show.mp4"));
}

TEST_F(CaptureProgram, AVideoIntoAMissingFolderIsRefusedBeforeTheShow) {
  const std::string video = (folder / "missing" / "show.mp4").string();
  sRun run = Run("--data " VARNELLE_RUN_DIR " --video " + video);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "varnelle-capture: cannot write " + video + ": no folder " +
                         (folder / "missing").string() + " to write in\n");
}

TEST_F(CaptureProgram, AVideoWithoutFfmpegSaysWhatToInstall) {
  // A PATH without ffmpeg on it; the program itself is named by its path.
  const char* path = std::getenv("PATH");
  const std::string saved = path ? path : "";
  setenv("PATH", folder.c_str(), 1);
  sRun run = Run("--data " VARNELLE_RUN_DIR " --video " + (folder / "show.mp4").string());
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(run.status, 1);
  // sudo only for a user who needs it.
  EXPECT_EQ(run.err, std::string("varnelle-capture: --video needs ffmpeg, which is not installed "
                                 "here (") +
                         (geteuid() == 0 ? "" : "sudo ") + "apt-get install ffmpeg)\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "show.mp4"));
}

}  // namespace
