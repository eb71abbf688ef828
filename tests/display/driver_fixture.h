// The display driver on the null host: graphics started for a window of its own, a driver
// made, and everything checked to be gone again at the end.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/system/errors.h"
#include "framework/system/graphics.h"
#include "framework/system/registry.h"
#include "framework/system/shell.h"
#include "framework/system/windriver.h"
#include "platform/ddraw_census.h"
#include "platform/host/null/host_null.h"
#include "platform/machine.h"
#include "tests/common/debug_text.h"
#include "tests/common/worker.h"

class DriverTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    ResetShell();
    NullResetVideo();
    ClearDrivers();
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "DisplayTest";
    RegisterClassA(&windowClass);
    WindowHandle =
        CreateWindowExA(0, "DisplayTest", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(WindowHandle, nullptr);
  }

  void TearDown() override {
    delete driver;
    driver = nullptr;
    ReleaseGraphics();
    ClearDrivers();
    const sDirectDrawCensus census = DirectDrawCensus();
    EXPECT_EQ(census.directDraws, 0);
    EXPECT_EQ(census.surfaces, 0);
    EXPECT_EQ(census.palettes, 0);
    EXPECT_EQ(census.devices + census.viewports + census.materials, 0);
    DestroyWindow(WindowHandle);
    UnregisterClassA("DisplayTest", nullptr);
    ResetShell();
    ResetMachine();
    unsetenv("VARNELLE_DEBUG");
  }

  // Graphics and the driver, on the machine as the test left it.
  void Start() {
    ClearDrivers();
    StartGraphics();
    driver = new sWinDriver;
  }

  // After a Fatal, which released the graphics: a fresh start.
  void Restart() {
    delete driver;
    driver = nullptr;
    ReleaseGraphics();
    Start();
  }

  // Start, then the mode of that size and kind with the given back buffers.
  void StartMode(int32_t width, int32_t height, int32_t kind, int32_t backBuffers = 2) {
    Start();
    SetMode(width, height, kind, backBuffers);
  }

  sDisplayMode SetMode(int32_t width, int32_t height, int32_t kind, int32_t backBuffers = 2,
                       bool zBuffer = false, bool direct3D = false) {
    sDisplayMode mode;
    mode.Init(width, height, kind);
    mode.backBuffers = backBuffers;
    mode.zBuffer = zBuffer;
    mode.direct3D = direct3D;
    driver->SetDisplayMode(mode);
    return mode;
  }

  // The pixel of the back buffer, read through the lock.
  uint32_t BackPixel(int32_t x, int32_t y) {
    sBitmap screen;
    driver->LockBitmap(screen);
    const uint32_t value = screen.GetPixel(x, y, 0);
    driver->UnlockBitmap();
    return value;
  }

  // Every pixel of the back buffer that is not 0, row by row.
  std::vector<std::pair<int32_t, int32_t>> LitPixels() {
    sBitmap screen;
    driver->LockBitmap(screen);
    std::vector<std::pair<int32_t, int32_t>> lit;
    for (int32_t y = 0; y < screen.height; y++)
      for (int32_t x = 0; x < screen.width; x++)
        if (screen.GetPixel(x, y, 0)) lit.push_back({x, y});
    driver->UnlockBitmap();
    return lit;
  }

  void ClearBack() {
    driver->ClearClip();
    driver->FillRect(0, 0, 0, driver->currentMode.width, driver->currentMode.height);
  }

  sWinDriver* driver = nullptr;
};

using Pixels = std::vector<std::pair<int32_t, int32_t>>;
