// What the input tests share: a stand-in window for the cooperative levels, a clean machine,
// and a way to run a call that may end its thread.
#pragma once

#include <gtest/gtest.h>

#include "framework/system.h"
#include "platform/host_null.h"
#include "platform/machine.h"

// A plain window of the stand-in, set as the application's window while it lives.
class TestWindow {
 public:
  TestWindow() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = kClass;
    RegisterClassA(&windowClass);
    window = CreateWindowExA(0, kClass, "input test", 0, 0, 0, 320, 200, nullptr, nullptr,
                             nullptr, nullptr);
    WindowHandle = window;
  }
  ~TestWindow() {
    WindowHandle = nullptr;
    DestroyWindow(window);
    UnregisterClassA(kClass, nullptr);
  }
  HWND window;

 private:
  static constexpr const char* kClass = "InputTest";
};

// A fresh machine, the focus on the window, an empty driver table and a virtual clock.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    NullResetInput();
    ClearDrivers();
    NullClockUseVirtual(true);
    PendingMessage[0] = 0;
  }
  void TearDown() override {
    DestroyDrivers();
    ClearDrivers();
    ReleaseInput();
    NullClockUseVirtual(false);
    NullResetInput();
    ResetMachine();
    PendingMessage[0] = 0;
  }
  static void AdvanceMs(int64_t ms) { NullClockAdvance(ms * 1000); }

  TestWindow window;
};

// Runs routine(argument) on a worker thread and returns the thread's exit code: 0 when the
// routine returned, kFatalExitCode when it ended through Fatal.
inline DWORD RunOnWorker(void (*routine)(void*), void* argument) {
  struct sCall {
    void (*routine)(void*);
    void* argument;
  } call{routine, argument};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID parameter) -> DWORD {
        auto* c = static_cast<sCall*>(parameter);
        c->routine(c->argument);
        return 0;
      },
      &call, 0, nullptr);
  if (!thread) return 0xFFFFFFFFu;
  WaitForSingleObject(thread, INFINITE);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  return code;
}
