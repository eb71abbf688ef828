// What the show's tests share: the demo's screen on the null host (640 x 480, 8 bits, two back
// buffers) drawn by the real display driver, the pictures of the built "k19.dat", and a way to
// check a call that ends its thread with an assertion.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/file.h"
#include "framework/system.h"
#include "kv/cubes.h"
#include "kv/music.h"
#include "kv/palette.h"
#include "platform/host/null/host_null.h"
#include "platform/machine.h"
#include "tests/common/test_window.h"
#include "tests/common/thread_end.h"

inline const std::string kBuiltPack = std::string(VARNELLE_RUN_DIR) + "/k19.dat";

// A path in the temporary folder of this process alone: CTest runs the cases side by side.
inline std::string TempPath(const std::string& name) {
  return testing::TempDir() + "show-" + std::to_string(getpid()) + "-" + name;
}

// The call must end its thread with this assertion.
inline void ExpectAssertion(std::function<void()> call, int line, const char* file) {
  const sThreadEnd end = ThreadEndOf(std::move(call));
  EXPECT_EQ(end.exitCode, kFatalExitCode);
  EXPECT_EQ(end.pending, AssertionText(line, file));
}

// The rectangle of an actor that covers one: (x0, y0) to (x1, y1).
template <typename Actor>
void Place(Actor& actor, float x0, float y0, float x1, float y1) {
  actor.x0 = x0;
  actor.y0 = y0;
  actor.x1 = x1;
  actor.y1 = y1;
}

// Messages the show posted and did not live to read, so that the next test starts with none.
inline void DropLeftMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {}
}

// Puts back everything the show keeps for the process.
inline void ResetShowGlobals() {
  ResetShowPalette();
  ResetEnvTexture();
  ResetPackFile();
  ResetMusic();
  Profiler = sProfiler{};
  PendingMessage[0] = 0;
}

// The display driver in the demo's mode; actors draw into its back buffer.
class StageTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    NullResetVideo();
    ClearDrivers();
    ResetShowGlobals();
    window = new TestWindow;
    StartGraphics();
    display = new sWinDriver;
    sDisplayMode mode;
    mode.Init(640, 480, kIndex8);
    ASSERT_TRUE(display->FindMode(mode));
    display->SetDisplayMode(mode);
    display->BeginFrame(nullptr);
  }

  void TearDown() override {
    display->FreeImages();
    delete display;
    ReleaseGraphics();
    ClearDrivers();
    delete window;
    DropLeftMessages();
    ResetShowGlobals();
    ResetMachine();
  }

  // Pictures come from the built pack from here on; skips the test when there is none.
  bool OpenPictures() {
    if (FILE* f = std::fopen(kBuiltPack.c_str(), "rb")) {
      std::fclose(f);
      OpenPackFile(kBuiltPack.c_str());
      return true;
    }
    return false;
  }

  void Clear(uint8_t value) { display->FillRect(value, 0, 0, 640, 480); }

  uint8_t Pixel(int32_t x, int32_t y) {
    sBitmap screen;
    display->LockBitmap(screen);
    const uint8_t value = *screen.PixelAddress(x, y, 0);
    display->UnlockBitmap();
    return value;
  }

  // The back buffer, 640 bytes a row.
  std::vector<uint8_t> Screen() {
    sBitmap screen;
    display->LockBitmap(screen);
    std::vector<uint8_t> pixels(640 * 480);
    for (int32_t y = 0; y < 480; y++)
      std::memcpy(&pixels[size_t(y) * 640], screen.PixelAddress(0, y, 0), 640);
    display->UnlockBitmap();
    return pixels;
  }

  TestWindow* window = nullptr;
  sWinDriver* display = nullptr;
};
