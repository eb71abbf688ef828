// varnelle-capture as users run it: its command line, and the real show recorded from the
// folder the build puts the data files in.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "test_folder.h"

namespace {

struct sRun {
  int status;
  std::string out, err;
};

class CaptureProgram : public testing::Test {
 protected:
  void SetUp() override {
    folder = FreshTestFolder("varnelle-capture-program-");
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::string Slurp(const std::filesystem::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  sRun Run(const std::string& arguments) const {
    const std::string out = (folder / "stdout").string(), err = (folder / "stderr").string();
    const std::string command = std::string(CAPTURE) + " " + arguments + " >" + out + " 2>" + err;
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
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
  EXPECT_EQ(empty.out, "");
}

}  // namespace
