// A plain window of the stand-in, set as the application's window while it lives: what the
// cooperative levels of the input devices and the profiler's screen need.
#pragma once

#include "framework/system.h"

class TestWindow {
 public:
  TestWindow() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = kClass;
    RegisterClassA(&windowClass);
    window = CreateWindowExA(0, kClass, "test window", 0, 0, 0, 320, 200, nullptr, nullptr, nullptr,
                             nullptr);
    WindowHandle = window;
  }
  ~TestWindow() {
    WindowHandle = nullptr;
    DestroyWindow(window);
    UnregisterClassA(kClass, nullptr);
  }
  HWND window;

 private:
  static constexpr const char* kClass = "TestWindow";
};
