// What the input tests share: a stand-in window for the cooperative levels, a clean machine,
// and a way to run a call that may end its thread.
#pragma once

#include <gtest/gtest.h>

#include "framework/system.h"
#include "platform/host/null/host_null.h"
#include "platform/machine.h"
#include "tests/common/test_window.h"
#include "tests/common/worker.h"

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
