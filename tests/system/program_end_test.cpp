// The real program on the SDL host, ended from outside at any moment. A quit signal (SIGTERM,
// SIGINT, SIGHUP), from the moment the program starts on, ends it by that signal and nothing
// else: no message, no assertion, whatever it was doing (loading its libraries, opening its
// window and devices, decoding the music, showing frames). A display that goes away under it
// (the X server killed, or its window killed from outside) ends it at once with one line and
// status 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/own_display.h"
#include "tests/common/run_program.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kRunDir = VARNELLE_RUN_DIR;
// Far more than the program takes (a few tenths of a second), but a hang is caught.
constexpr auto kEndLimit = std::chrono::seconds(3);
constexpr auto kHung = std::chrono::seconds(20);

bool Built() { return access((kRunDir + "/varnelle").c_str(), X_OK) == 0; }

// One run of the program, its standard error into a file of its own.
class sDemo {
 public:
  sDemo(const std::string& display, bool windowed, const std::string& errors) : errors(errors) {
    std::vector<std::string> entries;
    for (char** e = environ; *e; e++) {
      const std::string entry = *e;
      if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("VARNELLE_WINDOWED=", 0) != 0)
        entries.push_back(entry);
    }
    entries.push_back("DISPLAY=" + display);
    entries.push_back("VARNELLE_NO_MESSAGEBOX=1");
    if (windowed) entries.push_back("VARNELLE_WINDOWED=1");
    if (!std::getenv("SDL_AUDIODRIVER")) entries.push_back("SDL_AUDIODRIVER=dummy");
    std::vector<char*> environment;
    for (std::string& entry : entries) environment.push_back(entry.data());
    environment.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, kRunDir.c_str());
    std::string program = kRunDir + "/varnelle";
    char* arguments[] = {program.data(), nullptr};
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environment.data()) != 0)
      pid = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~sDemo() {
    if (pid > 0 && !ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    std::remove(errors.c_str());
  }

  // Whether it has ended; once it has, status holds waitpid's status.
  bool Ended() {
    if (!ended && pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      endedAt = Clock::now();
    }
    return ended;
  }
  // Waits until it has ended, at most limit: false when it has not.
  bool WaitEnd(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!Ended() && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return Ended();
  }
  std::string Errors() const {
    std::ifstream in(errors);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  pid_t pid = 0;
  int status = 0;
  Clock::time_point endedAt;

 private:
  std::string errors;
  bool ended = false;
};

std::string Described(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

class DemoEnd : public testing::Test {
 protected:
  void SetUp() override {
    if (!Built()) GTEST_SKIP() << "varnelle is not built";
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  }
};

// Moments from the start of the process: its libraries still loading, SDL starting, the window
// being made and shown, the devices opened, the music decoded, the first frames.
const int kDelaysMs[] = {0, 10, 25, 50, 100, 200};
constexpr int kRunsPerDelay = 10;
constexpr int kParallelRuns = 4;
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

TEST_F(DemoEnd, AQuitSignalAtAnyMomentEndsItByThatSignalAndNothingElse) {
  sOwnDisplay display;
  ASSERT_FALSE(display.name.empty()) << "Xvfb did not start";
  struct sPlan {
    int delayMs, signal;
  };
  std::vector<sPlan> plans;
  for (int delay : kDelaysMs)
    for (int i = 0; i < kRunsPerDelay; i++) plans.push_back({delay, kSignals[i % 3]});

  for (size_t first = 0; first < plans.size(); first += kParallelRuns) {
    std::vector<std::unique_ptr<sDemo>> runs;
    std::vector<std::thread> senders;
    std::vector<Clock::time_point> sent(kParallelRuns);
    const size_t count = std::min(plans.size() - first, size_t(kParallelRuns));
    for (size_t i = 0; i < count; i++) {
      const std::string errors = testing::TempDir() + "varnelle-end-" + std::to_string(getpid()) +
                                 "-" + std::to_string(first + i);
      runs.push_back(std::make_unique<sDemo>(display.name, (first + i) % 2 == 0, errors));
      ASSERT_GT(runs.back()->pid, 0) << "varnelle did not start";
      // Each run's signal at its own moment after its own start.
      senders.emplace_back([&, i, pid = runs.back()->pid, plan = plans[first + i]] {
        std::this_thread::sleep_for(std::chrono::milliseconds(plan.delayMs));
        sent[i] = Clock::now();
        kill(pid, plan.signal);
      });
    }
    for (std::thread& sender : senders) sender.join();
    for (size_t i = 0; i < count; i++) {
      sDemo& run = *runs[i];
      const sPlan& plan = plans[first + i];
      const std::string name = "signal " + std::to_string(plan.signal) + " at " +
                               std::to_string(plan.delayMs) + " ms (run " +
                               std::to_string(first + i) + ")";
      if (!run.WaitEnd(kHung)) {
        ADD_FAILURE() << name << ": still running after 20 s";
        continue;
      }
      EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == plan.signal)
          << name << ": ended with " << Described(run.status) << "\n"
          << run.Errors();
      EXPECT_LT(run.endedAt - sent[i], kEndLimit) << name;
      // Nothing to say: no assertion, no fatal message, no sanitizer's report.
      EXPECT_EQ(run.Errors(), "") << name;
    }
  }
}

enum class eLoss { kWindowKilled, kServerKilled };

struct sLossCase {
  const char* name;
  eLoss loss;
  bool windowed;
};

class DisplayLoss : public DemoEnd, public testing::WithParamInterface<sLossCase> {};

// Runs a tool to its end, at most limit; its exit status, or -1.
int RunTool(const std::vector<std::string>& arguments, const std::string& display,
            std::chrono::seconds limit) {
  std::vector<std::string> entries = {"DISPLAY=" + display};
  for (char** e = environ; *e; e++)
    if (std::string(*e).rfind("DISPLAY=", 0) != 0) entries.emplace_back(*e);
  std::vector<char*> environment, argv;
  for (std::string& entry : entries) environment.push_back(entry.data());
  environment.push_back(nullptr);
  std::vector<std::string> copies = arguments;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t tool;
  const int failed =
      posix_spawnp(&tool, argv[0], &actions, nullptr, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return -1;
  int status = 0;
  const auto deadline = Clock::now() + limit;
  while (waitpid(tool, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(tool, SIGKILL);
      waitpid(tool, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_P(DisplayLoss, EndsItAtOnceWithOneLineAndStatus1) {
  const sLossCase& c = GetParam();
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  sOwnDisplay display;
  ASSERT_FALSE(display.name.empty()) << "Xvfb did not start";
  sDemo run(display.name, c.windowed,
            testing::TempDir() + "varnelle-loss-" + std::to_string(getpid()) + "-" + c.name);
  ASSERT_GT(run.pid, 0);
  const std::string pid = std::to_string(run.pid);
  // The show is running: its window is up and it has had time to draw.
  ASSERT_EQ(RunTool({"xdotool", "search", "--sync", "--onlyvisible", "--pid", pid, "--name",
                     "^Varnelle$", "sleep", "1.5"},
                    display.name, std::chrono::seconds(20)),
            0)
      << "the window did not appear";
  ASSERT_FALSE(run.Ended()) << Described(run.status) << "\n" << run.Errors();
  const auto lost = Clock::now();
  if (c.loss == eLoss::kWindowKilled)
    ASSERT_EQ(RunTool({"xdotool", "search", "--onlyvisible", "--pid", pid, "--name", "^Varnelle$",
                       "windowkill"},
                      display.name, std::chrono::seconds(10)),
              0);
  else
    display.Kill(SIGKILL);
  ASSERT_TRUE(run.WaitEnd(kHung)) << "still running 20 s after the display went";
  EXPECT_LT(run.endedAt - lost, kEndLimit);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << Described(run.status);
  EXPECT_EQ(run.Errors(), "varnelle: the display connection was lost.\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayLoss,
    testing::Values(sLossCase{"WindowKilledFullScreen", eLoss::kWindowKilled, false},
                    sLossCase{"WindowKilledWindowed", eLoss::kWindowKilled, true},
                    sLossCase{"ServerKilledFullScreen", eLoss::kServerKilled, false},
                    sLossCase{"ServerKilledWindowed", eLoss::kServerKilled, true}),
    [](const testing::TestParamInfo<sLossCase>& info) { return std::string(info.param.name); });

}  // namespace
