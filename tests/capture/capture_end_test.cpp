// The tools that write files, where writing fails: a full disk (a 1 MB file system) and a
// read-only one. Each says which file it could not write and the system's reason, in one line,
// and leaves no half file: no temporary file, no cut picture, no sound file without its end.
// And varnelle-capture --video stopped by a signal at any moment: it ends by that signal and
// leaves nothing in the temporary folder and no video.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "test_folder.h"
#include "tests/common/run_program.h"
#include "tests/common/small_disk.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

int Lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

class WriteFailure : public testing::Test {
 protected:
  void SetUp() override { folder = FreshTestFolder("varnelle-write-failure-"); }
  void TearDown() override { fs::remove_all(folder); }

  // Runs the tool against a small or read-only disk at folder/disk; skips when none can be
  // mounted here.
  sSmallDiskRun Run(const std::vector<std::string>& arguments, bool readOnly = false) {
    sSmallDiskRun run = RunOnSmallDisk(arguments, folder / "disk", folder, "1m", readOnly);
    if (!run.mounted) ADD_FAILURE() << "no file system of its own could be mounted";
    return run;
  }
  // Whether this machine lets the test mount a file system of its own.
  bool CanMount() { return RunOnSmallDisk({"/bin/true"}, folder / "probe", folder, "64k").mounted; }
  fs::path Disk(const std::string& name = "") const { return folder / "disk" / name; }

  fs::path folder;
};

// One line, the tool's name first, naming a file on the disk and the reason.
void ExpectOneReasonedLine(const sSmallDiskRun& run, const std::string& tool,
                           const std::string& reason) {
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(Lines(run.err), 1) << run.err;
  EXPECT_EQ(run.err.rfind(tool + ": ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(": " + reason + "\n"), std::string::npos) << run.err;
}

bool IsWholePng(const std::string& bytes) {
  static const std::string kEnd("IEND\xAE\x42\x60\x82", 8);
  return bytes.rfind("\x89PNG", 0) == 0 && bytes.size() > 12 &&
         bytes.compare(bytes.size() - 8, 8, kEnd) == 0;
}

TEST_F(WriteFailure, MkpackOnAFullDiskLeavesNoPack) {
  if (!CanMount()) GTEST_SKIP() << "no file system of its own can be mounted here";
  const fs::path member = folder / "member.bin";
  std::ofstream(member, std::ios::binary) << std::string(3 << 20, 'm');
  sSmallDiskRun run = Run({MKPACK, Disk("k19.dat").string(), "a=" + member.string()});
  ExpectOneReasonedLine(run, "mkpack", "No space left on device");
  EXPECT_EQ(FilesIn(run.left), std::vector<std::string>{});
}

TEST_F(WriteFailure, MkpicturesOnAFullDiskTakesBackEveryPicture) {
  if (!CanMount()) GTEST_SKIP() << "no file system of its own can be mounted here";
  sSmallDiskRun run = Run({MKPICTURES, "--out", Disk().string()});
  ExpectOneReasonedLine(run, "mkpictures", "No space left on device");
  EXPECT_EQ(FilesIn(run.left), std::vector<std::string>{});
}

TEST_F(WriteFailure, TheCaptureOnAFullDiskKeepsOnlyWholePictures) {
  if (!CanMount()) GTEST_SKIP() << "no file system of its own can be mounted here";
  // Stills of every second: more than a megabyte of pictures, and the sound over 36 s.
  std::string times;
  for (int ms = 0; ms <= 35000; ms += 1000)
    times += (times.empty() ? "" : ",") + std::to_string(ms);
  sSmallDiskRun run =
      Run({CAPTURE, "--data", VARNELLE_RUN_DIR, "--at", times, "--out", Disk().string()});
  ExpectOneReasonedLine(run, "varnelle-capture", "No space left on device");
  const std::vector<std::string> left = FilesIn(run.left);
  EXPECT_LT(left.size(), 36u) << "the disk did not fill";
  for (const std::string& name : left) {
    EXPECT_NE(name, "sound.wav");
    EXPECT_TRUE(name.ends_with(".png") && IsWholePng(Slurp(run.left / name))) << name;
  }
}

TEST_F(WriteFailure, ReadOnlyFoldersAreSaidToBeReadOnly) {
  if (!CanMount()) GTEST_SKIP() << "no file system of its own can be mounted here";
  const fs::path member = folder / "member.bin";
  std::ofstream(member) << "m";
  struct sCase {
    std::vector<std::string> arguments;
    const char* tool;
  };
  const sCase cases[] = {
      {{MKPACK, Disk("k19.dat").string(), "a=" + member.string()}, "mkpack"},
      {{MKPICTURES, "--out", Disk().string()}, "mkpictures"},
      {{CAPTURE, "--data", VARNELLE_RUN_DIR, "--at", "0", "--out", Disk().string()},
       "varnelle-capture"},
  };
  for (const sCase& c : cases) {
    sSmallDiskRun run = Run(c.arguments, true);
    EXPECT_EQ(run.status, 1) << c.tool << ": " << run.err;
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_EQ(run.err.rfind(std::string(c.tool) + ": ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("Read-only file system"), std::string::npos) << run.err;
    EXPECT_EQ(FilesIn(run.left), std::vector<std::string>{}) << c.tool;
  }
  // A video is refused before the show, and told apart from a missing folder.
  sSmallDiskRun video =
      Run({CAPTURE, "--data", VARNELLE_RUN_DIR, "--video", Disk("show.mp4").string()}, true);
  EXPECT_EQ(video.status, 1);
  EXPECT_EQ(video.err, "varnelle-capture: cannot write " + Disk("show.mp4").string() +
                           ": the folder " + (folder / "disk").string() +
                           " cannot be written in (Read-only file system)\n");
}

// ---- a signal during --video ----------------------------------------------------------------

bool HasFfmpeg() { return OnPath("ffmpeg"); }

class VideoInterrupted : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!HasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    folder = FreshTestFolder("varnelle-video-signal-");
    fs::create_directories(folder / "tmp");
  }
  void TearDown() override {
    if (!folder.empty()) fs::remove_all(folder);
  }
  fs::path folder;
};

// Moments: at the start, once its parts folder is there (the show starting), while the frames
// go to the encoder.
const int kMomentsMs[] = {0, -1, 400, 1200};

TEST_P(VideoInterrupted, EndsByTheSignalAndLeavesNothingBehind) {
  const int signal = GetParam();
  for (int moment : kMomentsMs) {
    const std::string video = (folder / "show.mp4").string();
    const std::string tmp = "TMPDIR=" + (folder / "tmp").string();
    std::vector<std::string> entries = {tmp};
    for (char** e = environ; *e; e++)
      if (std::string(*e).rfind("TMPDIR=", 0) != 0) entries.emplace_back(*e);
    std::vector<char*> environment;
    for (std::string& entry : entries) environment.push_back(entry.data());
    environment.push_back(nullptr);
    std::string program = CAPTURE, data = VARNELLE_RUN_DIR;
    std::vector<std::string> args = {program, "--data", data, "--video", video};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string errors = (folder / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t child;
    ASSERT_EQ(
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environment.data()),
        0);
    posix_spawn_file_actions_destroy(&actions);
    const auto started = Clock::now();
    if (moment < 0) {
      // Until the folder of the parts appears.
      while (fs::is_empty(folder / "tmp") && Clock::now() - started < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(moment));
    }
    const auto sent = Clock::now();
    kill(child, signal);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0 && Clock::now() - sent < std::chrono::seconds(20))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (Clock::now() - sent >= std::chrono::seconds(20)) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "still running 20 s after the signal";
    }
    const std::string at = "at " + std::to_string(moment) + " ms";
    EXPECT_LT(Clock::now() - sent, std::chrono::seconds(3)) << at;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << at << ": " << status;
    EXPECT_EQ(Slurp(errors), "") << at;
    EXPECT_EQ(FilesIn(folder / "tmp"), std::vector<std::string>{}) << at;
    EXPECT_FALSE(fs::exists(video)) << at;
    fs::remove(errors);
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_TRUE(entry.path().filename() == "tmp") << "left behind: " << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, VideoInterrupted, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
