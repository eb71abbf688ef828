// Keys typed into the real window on the SDL host arrive as the expected key event codes: the
// whole road from the X server through SDL and DirectInput to sKeyboard::GetKey. xdotool types
// on the keyboard layout of the display (the scan codes are positions, so the US key labelled
// Y gives the German z).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "framework/system.h"
#include "tests/common/run_program.h"

extern char** environ;

namespace {

const int32_t kReleased = kKeyReleased;
const std::vector<int32_t> kExpected = {
    'm',
    kReleased | 'm',  // m
    0x50012,
    0x4004D,
    kReleased | 0x4004D,
    kReleased | 0x10012,  // Shift+M
    'z',
    kReleased | 'z',  // the key labelled Y
    0x10000035,
    kReleased | 0x10000035,  // keypad 5
    27,
};

std::vector<int32_t> Received;
int TypistStatus = -1;

// Types the keys with xdotool and reads them until Escape comes or the typist has been done
// for a while. Returns false when xdotool could not be started.
bool TypeOnce(sKeyboard* keyboard) {
  // Other programs may show windows of the same name on this display: ours is the one of this
  // process. The pause lets the keyboard be acquired again once the window has the focus.
  const std::string pid = std::to_string(getpid());
  const char* arguments[] = {
      "xdotool",    "search",      "--sync", "--all",    "--pid",  pid.c_str(), "--name",
      "^Varnelle$", "windowfocus", "--sync", "sleep",    "0.5",    "key",       "m",
      "keydown",    "Shift_L",     "key",    "m",        "keyup",  "Shift_L",   "key",
      "--delay",    "40",          "y",      "KP_Begin", "Escape", nullptr};
  pid_t typist;
  if (posix_spawnp(&typist, "xdotool", nullptr, nullptr, const_cast<char* const*>(arguments),
                   environ) != 0)
    return false;

  Received.clear();
  bool typing = true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    int status;
    if (typing && waitpid(typist, &status, WNOHANG) == typist) {
      typing = false;
      TypistStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    }
    const int32_t key = keyboard->GetKey();
    if (key == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    if (key & kKeyRepeat) continue;  // a slow machine may hold a key long enough
    Received.push_back(key);
    if (key == 27) break;
  }
  if (typing) {
    int status;
    waitpid(typist, &status, 0);
    TypistStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return true;
}

// Runs on the main thread once the drivers exist. Another program's window on the same display
// may take the focus away now and then; the keys are then typed again.
void TypeAndRead() {
  auto* keyboard = static_cast<sKeyboard*>(GetDriver(kDriverKeyboard, -1));
  if (!keyboard) return;
  for (int attempt = 0; attempt < 3; attempt++)
    if (!TypeOnce(keyboard) || (TypistStatus == 0 && Received == kExpected)) return;
}

TEST(WindowKeys, TypedKeysArriveAsKeyEventCodes) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  setenv("VARNELLE_WINDOWED", "1", 1);
  setenv("VARNELLE_NO_MESSAGEBOX", "1", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 0);

  Application = TypeAndRead;
  static char commandLine[] = "";
  const int status = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT);
  Application = nullptr;

  ASSERT_EQ(TypistStatus, 0) << "xdotool could not type into the window";
  EXPECT_EQ(status, 0) << PendingMessage;
  EXPECT_EQ(Received, kExpected);
}

}  // namespace
