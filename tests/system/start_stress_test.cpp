// The program's start on the SDL host, under keys and closes that come before, while and after
// its window appears. Each run is a child process (this test binary again) that starts the shell
// with a small show: a display mode, then frames flipped until Escape or space. A typist thread
// in the child presses Escape and closes the program at a moment chosen by the run's number;
// every run must end, cleanly, within a bound: a close or Escape with status 0, a SIGTERM by
// that signal. A run that hangs is stopped and named. A close that comes while the drivers
// start is no failure of theirs: the input devices cannot take a window that is gone, and the
// program ends as asked.
//
// VARNELLE_STRESS_RUNS sets the number of runs (default 24); each run takes a fraction of a
// second, so a few hundred make a proper stress.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/system.h"
#include "platform/host/sdl/host_sdl_internal.h"
#include "tests/common/own_display.h"
#include "tests/common/run_program.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kRunVariable = "VARNELLE_STRESS_RUN";
constexpr auto kRunLimit = std::chrono::seconds(20);  // a run that takes longer has hung
constexpr int kParallelRuns = 4;
constexpr int32_t kEscape = 27, kSpace = 32;  // key event codes

// When the typist acts, in ms after the child starts: before the window exists (SDL is not up,
// the key is lost like a key pressed before the program ran), while it is made and shown, and
// while frames are flipped.
const int kDelays[] = {0, 2, 5, 10, 20, 35, 50, 80, 120, 180, 250, 400, 600, 900};

enum class eClose { kSignal, kQuitEvent, kNone };

struct sPlan {
  int delayMs;
  bool escape;   // press Escape at the delay, and again until the show ends
  eClose close;  // or close the program a little later
};

sPlan PlanOf(int run) {
  const int delays = sizeof kDelays / sizeof kDelays[0];
  const int kind = (run / delays) % 4;
  sPlan plan{kDelays[run % delays], kind != 1, eClose::kNone};
  if (kind == 1 || kind == 2) plan.close = eClose::kSignal;
  if (kind == 3) plan.close = eClose::kQuitEvent;
  return plan;
}

// A key pressed before SDL runs goes to no window of ours: it is lost.
void PushKey(SDL_Scancode code, bool down) {
  if (!SdlEventsStarted()) return;
  SDL_Event event = {};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = code;
  SDL_PushEvent(&event);
}

// A show reduced to what the start and the frame cycle need.
void FlipUntilEscape() {
  auto* display = static_cast<sDisplay*>(GetDriver(kDriverDisplay, -1));
  auto* keyboard = static_cast<sKeyboard*>(GetDriver(kDriverKeyboard, -1));
  sDisplayMode mode;
  mode.Init(640, 480, kIndex8);
  if (!display || !display->FindMode(mode)) return;
  display->SetDisplayMode(mode);
  const auto until = Clock::now() + std::chrono::seconds(8);
  while (Clock::now() < until) {
    display->BeginFrame(nullptr);
    display->FillRect(0, 0, 0, 640, 480);
    display->Flip();
    const int32_t key = keyboard ? keyboard->GetKey() : 0;
    if (key == kEscape || key == kSpace) return;
  }
  // The keys may all have been lost: the runs share one display, and while another window has
  // the focus the keyboard hears nothing. A show stuck in Flip never gets here.
}

[[noreturn]] void RunChild(int run) {
  const sPlan plan = PlanOf(run);
  std::thread typist([plan] {
    std::this_thread::sleep_for(std::chrono::milliseconds(plan.delayMs));
    if (plan.escape) {
      PushKey(SDL_SCANCODE_ESCAPE, true);
      PushKey(SDL_SCANCODE_ESCAPE, false);
    }
    if (plan.close == eClose::kNone) {
      // The first press may come before the window, or before the keyboard is acquired; the
      // later ones find the show running, which must then end.
      for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        PushKey(SDL_SCANCODE_ESCAPE, true);
        PushKey(SDL_SCANCODE_ESCAPE, false);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(plan.delayMs / 2));
    // The program turns SIGTERM into a close once its events run; before that the signal ends
    // the process itself, with the same status. Only the test's own Escape would be lost.
    while (!SdlEventsStarted()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (plan.close == eClose::kSignal) {
      kill(getpid(), SIGTERM);
    } else {
      SDL_Event quit = {};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
  });
  typist.detach();
  Application = FlipUntilEscape;
  static char commandLine[] = "";
  ExitProcess(WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT));
}

// The child's side: only when the parent asks for it.
TEST(StartStress, OneRun) {
  const char* run = std::getenv(kRunVariable);
  if (!run) GTEST_SKIP() << "run by StartStress.EveryRunEndsCleanly";
  RunChild(std::atoi(run));
}

struct sChild {
  int run;
  pid_t pid;
  Clock::time_point started;
};

TEST(StartStress, EveryRunEndsCleanly) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  // A display of its own where there can be one: the runs' windows then take the keyboard
  // focus from no other test.
  std::unique_ptr<sOwnDisplay> own;
  if (OnPath("Xvfb")) {
    own = std::make_unique<sOwnDisplay>();
    if (!own->name.empty()) setenv("DISPLAY", own->name.c_str(), 1);
  }
  const char* count = std::getenv("VARNELLE_STRESS_RUNS");
  const int runs = count ? std::atoi(count) : 24;
  setenv("VARNELLE_WINDOWED", "1", 1);
  setenv("VARNELLE_NO_MESSAGEBOX", "1", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 0);

  std::string self = "/proc/self/exe";
  std::vector<char> resolved(4096);
  const ssize_t length = readlink(self.c_str(), resolved.data(), resolved.size() - 1);
  ASSERT_GT(length, 0);
  self.assign(resolved.data(), static_cast<size_t>(length));
  std::string filter = "--gtest_filter=StartStress.OneRun";

  std::vector<sChild> children;
  int next = 0, ended = 0;
  std::vector<std::string> failures;
  while (ended < runs) {
    while (next < runs && static_cast<int>(children.size()) < kParallelRuns) {
      const std::string variable = std::string(kRunVariable) + "=" + std::to_string(next);
      std::vector<char*> environment;
      for (char** entry = environ; *entry; entry++)
        if (std::string(*entry).rfind(std::string(kRunVariable) + "=", 0) != 0)
          environment.push_back(*entry);
      environment.push_back(const_cast<char*>(variable.c_str()));
      environment.push_back(nullptr);
      char* arguments[] = {self.data(), filter.data(), nullptr};
      pid_t pid;
      ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, arguments, environment.data()),
                0);
      children.push_back({next++, pid, Clock::now()});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (auto it = children.begin(); it != children.end();) {
      int status;
      pid_t done = waitpid(it->pid, &status, WNOHANG);
      const bool late = done == 0 && Clock::now() - it->started > kRunLimit;
      if (done == 0 && !late) {
        ++it;
        continue;
      }
      const sPlan plan = PlanOf(it->run);
      const std::string name = "run " + std::to_string(it->run) + " (at " +
                               std::to_string(plan.delayMs) + " ms, escape " +
                               std::to_string(plan.escape) + ", close " +
                               std::to_string(static_cast<int>(plan.close)) + ")";
      if (late) {
        kill(it->pid, SIGKILL);
        waitpid(it->pid, &status, 0);
        failures.push_back(name + " hung");
      } else if (plan.close == eClose::kSignal
                     ? !(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
                     : !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        failures.push_back(name + " ended with status " + std::to_string(status));
      }
      ended++;
      it = children.erase(it);
    }
  }
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << runs << " runs failed";
}

}  // namespace
