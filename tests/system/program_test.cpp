// The real program on the SDL host: it opens its window on the display the tests run on and
// ends cleanly when the window is closed, whatever the show is doing at that moment;
// without a display it ends at once and says what to run instead; and a recording of its sound
// through SDL's disk driver keeps everything played, across a restart of the show.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/file_stream.h"
#include "audio/mpeg.h"
#include "tests/common/own_display.h"
#include "tests/common/run_program.h"
#include "tests/common/x_close.h"

extern char** environ;

namespace {

const std::string kRunDir = VARNELLE_RUN_DIR;

struct sRun {
  int status = -1;
  std::string errors;
  std::chrono::milliseconds took{};
};

// The environment of this process, changed: "NAME" takes the variable out, "NAME=value" sets it.
class sEnvironment {
 public:
  explicit sEnvironment(const std::vector<std::string>& changes) {
    for (char** e = environ; *e; e++) {
      bool changed = false;
      for (const std::string& change : changes) {
        const std::string name = change.substr(0, change.find('='));
        changed |= std::strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=';
      }
      if (!changed) entries.emplace_back(*e);
    }
    for (const std::string& change : changes)
      if (change.find('=') != std::string::npos) entries.push_back(change);
    for (std::string& entry : entries) pointers.push_back(entry.data());
    pointers.push_back(nullptr);
  }
  char** Get() { return pointers.data(); }

 private:
  std::vector<std::string> entries;
  std::vector<char*> pointers;
};

// Asks the program's window on ClosingDisplay to close, as the window manager's close button
// does; waits for the window first (a slow start, as under a sanitizer, may not have shown it yet).
std::string ClosingDisplay;  // the display the program runs on

bool CloseTheWindow(pid_t program) {
  const char* display = ClosingDisplay.c_str();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!CloseWindowOf(display, program, "Varnelle")) {
    if (std::chrono::steady_clock::now() > limit || kill(program, 0) != 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Starts the program, closes it after closeAfter unless it has ended, and waits for it: with
// closeWindow(pid) when given (a SIGTERM if that fails), else with a SIGTERM. While it runs,
// during(pid) may act on it.
sRun RunProgram(std::chrono::milliseconds closeAfter, const std::vector<std::string>& changes = {},
                void (*during)(pid_t) = nullptr, bool (*closeWindow)(pid_t) = nullptr) {
  sRun run;
  std::string program = kRunDir + "/varnelle";
  int pipe[2];
  if (pipe2(pipe, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, kRunDir.c_str());
  setenv("VARNELLE_NO_MESSAGEBOX", "1", 1);
  setenv("VARNELLE_WINDOWED", "1", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  sEnvironment environment(changes);
  char* arguments[] = {program.data(), nullptr};
  const auto started = std::chrono::steady_clock::now();
  pid_t child;
  int failed =
      posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environment.Get());
  posix_spawn_file_actions_destroy(&actions);
  close(pipe[1]);
  if (failed) {
    close(pipe[0]);
    return run;
  }
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t got; (got = read(pipe[0], buffer, sizeof buffer)) > 0;)
      run.errors.append(buffer, static_cast<size_t>(got));
  });
  if (during) during(child);

  auto deadline = started + closeAfter;
  int status;
  pid_t done = 0;
  while ((done = waitpid(child, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (done == 0) {
    if (!closeWindow || !closeWindow(child)) kill(child, SIGTERM);
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((done = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0) {  // hung: record it and do not leave it behind
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      run.errors += "(hung after the close)";
      status = -1;
    }
  }
  run.took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  reader.join();
  close(pipe[0]);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  return run;
}

bool Built() { return access((kRunDir + "/varnelle").c_str(), X_OK) == 0; }

bool HasDisplay() { return std::getenv("DISPLAY") && *std::getenv("DISPLAY"); }

class Program : public testing::Test {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no display to open the window on";
    if (!Built()) GTEST_SKIP() << "varnelle is not built";
  }
};

TEST_F(Program, ClosingTheWindowEndsTheProcessCleanly) {
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  // A display of its own: its windows take no other test's keyboard focus.
  sOwnDisplay display;
  ASSERT_FALSE(display.name.empty()) << "Xvfb did not start";
  ClosingDisplay = display.name;
  for (int closeAfterMs : {1500, 4000}) {
    sRun run = RunProgram(std::chrono::milliseconds(closeAfterMs), {"DISPLAY=" + display.name},
                          nullptr, CloseTheWindow);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors.find("Sanitizer"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("runtime error"), std::string::npos) << run.errors;
  }
}

TEST(ProgramWithoutDisplay, EndsAtOnceAndSaysWhatToRunInstead) {
  if (!Built()) GTEST_SKIP() << "varnelle is not built";
  sRun run =
      RunProgram(std::chrono::seconds(20), {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
  EXPECT_EQ(run.status, 1) << run.errors;
  EXPECT_LT(run.took, std::chrono::seconds(5));
  EXPECT_NE(run.errors.find("there is no display"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("xvfb-run ./scripts/demo"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("varnelle-capture"), std::string::npos) << run.errors;
}

// The music as the program decodes it, 16-bit stereo.
std::vector<int16_t> DecodedMusic() {
  sFileStream file;
  sMpegStream mp3;
  std::vector<int16_t> pcm;
  if (file.Open((kRunDir + "/kv.mp3").c_str(), sFileStream::kRandomRead) != 0) return pcm;
  if (mp3.Open(&file, nullptr, nullptr, 1, 0, 0) != 0) return pcm;
  int16_t block[2304];
  while (int got = mp3.Read(block, sizeof block)) pcm.insert(pcm.end(), block, block + got / 2);
  return pcm;
}

// From `at` on, how many samples of what was played follow the music from its start.
size_t Matching(const std::vector<int16_t>& played, size_t at, const std::vector<int16_t>& music) {
  size_t n = 0;
  while (at + n < played.size() && n < music.size() && played[at + n] == music[n]) n++;
  return n;
}

// Where the music starts again in what was played, from `from` on; npos when it does not.
size_t MusicStart(const std::vector<int16_t>& played, size_t from,
                  const std::vector<int16_t>& music) {
  constexpr size_t kMark = 44100;  // a stretch half a second in, past the fade from silence
  auto mark = std::search(played.begin() + from, played.end(), music.begin() + kMark,
                          music.begin() + kMark + 256);
  if (mark == played.end() || size_t(mark - played.begin()) < from + kMark)
    return std::string::npos;
  return size_t(mark - played.begin()) - kMark;
}

int TypistStatus = -1;
std::string TypistDisplay;

// Restarts the show with r after about seven seconds (the music is decoded in the first of them),
// ends it with Escape three seconds later.
void RestartThenEnd(pid_t program) {
  const std::string pid = std::to_string(program);
  const char* arguments[] = {"xdotool", "search",    "--sync", "--onlyvisible", "--all",
                             "--pid",   pid.c_str(), "--name", "^Varnelle$",    "windowfocus",
                             "--sync",  "sleep",     "7",      "key",           "r",
                             "sleep",   "3",         "key",    "Escape",        nullptr};
  sEnvironment environment({"DISPLAY=" + TypistDisplay});
  pid_t typist;
  TypistStatus = -1;
  if (posix_spawnp(&typist, "xdotool", nullptr, nullptr, const_cast<char* const*>(arguments),
                   environment.Get()) != 0)
    return;
  int status;
  waitpid(typist, &status, 0);
  TypistStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Program, ADiskRecordingAcrossARestartHoldsAllTheSoundPlayed) {
  if (!OnPath("xdotool") || !OnPath("Xvfb")) GTEST_SKIP() << "xdotool or Xvfb is not installed";
  const std::vector<int16_t> music = DecodedMusic();
  ASSERT_GT(music.size(), 44100u * 2 * 10) << "kv.mp3 did not decode";
  sOwnDisplay display;
  ASSERT_FALSE(display.name.empty()) << "Xvfb did not start";
  TypistDisplay = display.name;
  // SDL's disk driver in place of a sound card writes what it plays to the file; the program's
  // end writes out what it still holds.
  const std::string file = testing::TempDir() + "varnelle-restart-" + std::to_string(getpid());
  sRun run =
      RunProgram(std::chrono::seconds(40),
                 {"DISPLAY=" + display.name, "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + file},
                 RestartThenEnd);
  ASSERT_EQ(TypistStatus, 0) << "xdotool could not type into the window";
  EXPECT_EQ(run.status, 0) << run.errors;
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> raw{std::istreambuf_iterator<char>(in), {}};
  std::remove(file.c_str());
  std::vector<int16_t> played(raw.size() / 2);
  std::memcpy(played.data(), raw.data(), played.size() * 2);

  // The first run of the music up to the restart, then the music again from its start.
  const size_t first = MusicStart(played, 0, music);
  ASSERT_NE(first, std::string::npos) << "the first run of the music is missing";
  const size_t heard = Matching(played, first, music);
  EXPECT_GT(heard, 44100u * 2 * 1) << "less than a second of the first run";
  const size_t second = MusicStart(played, first + heard, music);
  ASSERT_NE(second, std::string::npos) << "the music did not start again after the restart";
  EXPECT_LT(second - (first + heard), 44100u * 2 / 5) << "a gap between the two runs";
  const size_t again = Matching(played, second, music);
  EXPECT_GT(again, 44100u * 2 * 2) << "less than two seconds of the second run";
  // Then Escape stopped it, and the device played silence until the program had ended.
  EXPECT_TRUE(std::all_of(played.begin() + (second + again), played.end(), [](int16_t s) {
    return s == 0;
  })) << "music after the second run broke off";
}

}  // namespace
